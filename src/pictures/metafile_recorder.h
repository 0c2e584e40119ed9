// Recording pictures into enhanced-metafile files.
#pragma once

#include <windows.h>

#include <string>

#include "pictures/icon_image.h"
#include "win/handles.h"

// E_MetaF: the enhanced-metafile (.emf) recorder; the list's pictures are kept in such files.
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
  win::MetafileRecording dc_;
  std::wstring file_;
};

// What became of a recording's file: none was needed (nothing to draw), it was put in place,
// or it could not be made (its folder may be gone).
enum class RecordedFile { kNothing, kPlaced, kNoFile };
// Records the picture of source into a 512 x 512 metafile file. A failure is not reported:
// the entry keeps its missing or old file and a later fill asks again.
RecordedFile RecordPictureFile(const std::wstring& source, const std::wstring& metafile);
// The same, for callers that keep no cache of their own (MetafileCache::Record keeps one
// true); always true.
bool RecordIconMetafile(const std::wstring& source, const std::wstring& metafile);

// While one lives, the thread records pictures one after another: it keeps the shell folder it
// bound last, and a recording context that answers the display's sizes for every recording's
// header. The thread's COM must outlive it.
class RecordingReuse {
 public:
  RecordingReuse();
  ~RecordingReuse();
  RecordingReuse(const RecordingReuse&) = delete;
  RecordingReuse& operator=(const RecordingReuse&) = delete;

 private:
  ShellFolderReuse folders_;
  bool owner_;  // the outermost on its thread
};
