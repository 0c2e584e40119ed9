// The launcher's five shell folders pointed at a fresh tree of the test's own, so that an
// end-to-end case knows every folder and file the program can see: they are the ones the
// case names. The shell's previous settings come back afterwards.
#pragma once

#include "file_bytes.h"
#include "temp_tree.h"

#include <windows.h>

#include <string>
#include <vector>

namespace e2e {

class ShellFolders {
 public:
  // Short, so that the lists show the paths unshortened (but for the Quick Launch root).
  static constexpr const wchar_t* kRoot = L"C:\\ke2e\\";

  ShellFolders();
  ~ShellFolders();
  ShellFolders(const ShellFolders&) = delete;
  ShellFolders& operator=(const ShellFolders&) = delete;

  [[nodiscard]] bool Ok() const { return ok_; }
  // The roots, each with its trailing backslash.
  static std::wstring QuickLaunch() { return std::wstring(kRoot) + L"ad\\Microsoft\\Internet Explorer\\Quick Launch\\"; }
  static std::wstring UserDesktop() { return std::wstring(kRoot) + L"ud\\"; }
  static std::wstring CommonDesktop() { return std::wstring(kRoot) + L"cd\\"; }
  static std::wstring UserPrograms() { return std::wstring(kRoot) + L"up\\"; }
  static std::wstring CommonPrograms() { return std::wstring(kRoot) + L"cp\\"; }

  // Makes the folder (relative to kRoot) and its parents; returns its path with a backslash.
  std::wstring Folder(const std::wstring& relative) const;
  // Makes an empty file (relative to kRoot); returns its path.
  std::wstring File(const std::wstring& relative) const;

 private:
  struct Saved {
    HKEY root;
    std::wstring name;
    DWORD type = 0;
    std::vector<BYTE> data;
    bool existed = false;
  };
  bool ok_ = false;
  std::vector<Saved> saved_;
};

// The user's temporary folder in its long form, with a backslash, as the system names it.
std::wstring TempFolder();
// The folder of the program's hourly trace files: %TEMP%\Fennic.tmp\_trace_ (no backslash).
std::wstring TraceFolder();
// Removes a plain file standing where the trace folder belongs, as one case plants and a
// run killed inside it would leave; every case that reads traces starts with this.
void RemovePlainFileAtTraceFolder();
// The day's folder of the program's text records: %TEMP%\Fennic.tmp\Kelpa\YYYYMMDD\.
std::wstring DaysRecordFolder();
// The local time of day in seconds.
int SecondsOfDay();
// Names of the files in a folder that end in the extension (with its dot).
using testing_support::FilesIn;
// The bytes of a file ("<missing>" when it cannot be read).
using testing_support::ReadBytes;
// A UTF-16 little-endian file with one byte-order mark holding the lines, each followed by CR LF.
std::string RecordOf(const std::vector<std::wstring>& lines);

}  // namespace e2e
