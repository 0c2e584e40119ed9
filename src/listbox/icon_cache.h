// Where the recorded pictures of files live: a disk cache below the temporary folder
// ("Cache.tmp\CachMF"), and the day's work folder for paths that do not exist.
#pragma once

#include <windows.h>

#include <functional>
#include <initializer_list>
#include <string>

// A recorder of one enhanced-metafile file.
class E_MetaF {
 public:
  E_MetaF() = default;
  virtual ~E_MetaF();
  E_MetaF(const E_MetaF&) = delete;
  E_MetaF& operator=(const E_MetaF&) = delete;

  virtual bool SetFileName(const std::wstring& path);
  virtual std::wstring GetFileName() const { return file_; }
  // The recording context, starting the recording when none is open; null on failure.
  virtual HDC GetDC();
  // Opens a recording (path null: the stored name, or a timed name in the day's folder).
  virtual bool Create(const wchar_t* path);
  // Ends the recording, which writes the file.
  virtual bool Close();

 private:
  HDC dc_ = nullptr;
  std::wstring file_;
};

// The metafile that holds (or will hold) the picture of path; never empty.
[[nodiscard]] std::wstring GetMetafilePath(const std::wstring& path);
// Records the picture of source into a 512 x 512 metafile file.
bool RecordIconMetafile(const std::wstring& source, const std::wstring& metafile);

[[nodiscard]] std::wstring GetCachePath(const std::wstring& path);
// temporary folder + root + levels (empty ones left out), created, with a trailing
// backslash; temporary folder + root without one when it cannot be created.
[[nodiscard]] std::wstring GetCacheFolder(const std::wstring& root, std::initializer_list<std::wstring> levels);
// The long form of the system's temporary folder, with its trailing backslash.
[[nodiscard]] std::wstring GetCacheBase();

// Column width: characters, wide ones (code 128 and above, but half-width katakana) twice.
[[nodiscard]] int ColumnWidth(const std::wstring& text);
[[nodiscard]] std::wstring ShortenCacheKey(const std::wstring& path);
[[nodiscard]] std::wstring FitToColumns(const std::wstring& text);
[[nodiscard]] std::wstring FlattenPath(const std::wstring& text);
// A path on a mapped network drive with the drive replaced by its network name.
[[nodiscard]] std::wstring ToNetworkPath(const std::wstring& text);
// The network name of a drive ("X:"), empty for a local one; tests put their own in place.
using NetworkNameSource = std::function<std::wstring(const std::wstring& drive)>;
NetworkNameSource SetNetworkNameSource(NetworkNameSource source);
[[nodiscard]] bool IsImageExtension(const std::wstring& extension);
// The upper-case extension of the path's file name as a cache level ("???" -> "___").
[[nodiscard]] std::wstring CacheExtension(const std::wstring& path);
// The work folder's folder for today (YYYYMMDD), created, with a trailing backslash.
[[nodiscard]] std::wstring GetDailyFolder();
