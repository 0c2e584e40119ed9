#include "diag/trace.h"

#include <windows.h>

#include <io.h>
#include <share.h>

#include <cstdio>
#include <map>
#include <mutex>

#include "util/delete_at_exit.h"
#include "util/environment.h"
#include "util/file_system.h"
#include "util/folder_listing.h"
#include "util/lock_markers.h"
#include "util/strings.h"
#include "util/system.h"
#include "util/text_encoding.h"
#include "util/work_folder.h"
#include "win/seams.h"
#include "win/window.h"

namespace {

constexpr wchar_t kTimeFormat[] = L"%Y/%m/%d %H:%M:%S";
constexpr int kKeepDays = 10;
constexpr int64_t kSecondsPerDay = 86400;

// The first write of a run purges old files; a fresh process starts with it set.
bool& FirstWrite() {
  static bool first = true;
  static seams::ProcessState reset([] {
    FirstWrite() = true;
    OldTraceFiles().Clear();
  });
  return first;
}

// The program's name for its boxes: the program file's name without extension.
std::wstring ApplicationName() { return FileTitle(get_arv()); }

// Whether the code runs inside a library module rather than the program file.
bool InLibraryModule() {
  HMODULE module = nullptr;
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&InLibraryModule), &module))
    return false;
  wchar_t path[MAX_PATH]{};
  ::GetModuleFileNameW(module, path, MAX_PATH);
  return ToLowerCase(FileExtension(path)) == L"dll";
}

std::wstring HeaderLine(int64_t now) {
  const std::wstring facts = GetUserLoginName() + L"\r\n" + GetTempFolder() + L"\r\n" + GetCurrentDir() + L"\r\n" +
                             get_arv() + L"\r\n";
  return FormatTime(now, kTimeFormat) + L"\t" + FlattenBreaks(facts) + L"\r\n";
}

bool WriteBytes(FILE* file, const std::string& bytes) {
  return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

const wchar_t* ResultLabel(int result) {
  switch (result) {
    case IDOK: return L"[OK]    \t";
    case IDCANCEL: return L"[CANCEL]\t";
    case IDABORT: return L"[Abort] \t";
    case IDRETRY: return L"[Retry] \t";
    case IDIGNORE: return L"[Innore]\t";
    case IDYES: return L"[Yes]   \t";
    case IDNO: return L"[No]    \t";
    default: return L"Bug...  \t";
  }
}

// The files marked at the first write go at exit only while they are still as old as when
// they were marked: the folder is shared, and a program of the tool set (or another copy of
// this one) may have written to one of them since.
class MarkedFiles : public DelFF_E {
 public:
  ~MarkedFiles() override { KeepWrittenSince(); }  // the base's end then deletes the rest
  bool DeleteAll() override {
    KeepWrittenSince();
    return DelFF_E::DeleteAll();
  }
  bool Clear() override {
    old_before_.clear();
    return DelFF_E::Clear();
  }
  // Old when modified before the moment given.
  void Mark(const std::wstring& path, int64_t oldBefore) {
    AddPath(path);
    old_before_[path] = oldBefore;
  }

 private:
  void KeepWrittenSince() {
    for (const auto& [path, oldBefore] : old_before_) {
      F_Stat status(path);
      if (!status.Failed() && status.GetModifyTime() > oldBefore) KeepPath(path);
    }
    old_before_.clear();
  }
  std::map<std::wstring, int64_t> old_before_;
};

MarkedFiles& MarkedTraceFiles() {
  static MarkedFiles files;
  return files;
}

// Opened for appending with read and write shared: a log viewer or another writer of the same
// hour's file must not hold a line up. Nothing is waited for.
FILE* OpenSharedForAppend(const std::wstring& path) { return ::_wfsopen(path.c_str(), L"ab", _SH_DENYNO); }

}  // namespace

DelFF_E& OldTraceFiles() { return MarkedTraceFiles(); }

std::wstring FlattenBreaks(const std::wstring& text) {
  std::wstring flat = text;
  for (auto& c : flat)
    if (c == L'\r' || c == L'\n') c = L'\t';
  return flat;
}

bool PurgeOldFiles(const std::wstring& path, int days, const std::wstring& keep) {
  const std::wstring pattern = FileTitle(path) + L"*." + FileExtension(path);
  const int64_t now = seams::WallTime();
  bool none = true;
  for (const auto& candidate : FilterByPattern(ListFolderOf(FolderPart(path)), pattern)) {
    if (!keep.empty() && EqualsNoCase(NormalizeSlashes(candidate), NormalizeSlashes(keep))) continue;
    F_Attribute attributes(candidate);
    if (attributes.IsInvalid() || attributes.HasAttributes(FILE_ATTRIBUTE_READONLY)) continue;
    F_Stat status(candidate);
    if (status.Failed() || now - status.GetModifyTime() < days * kSecondsPerDay) continue;
    MarkedTraceFiles().Mark(candidate, now - days * kSecondsPerDay);
    none = false;
  }
  return none;
}

bool TraceAppend(const std::string& bytes) {
  const int64_t now = seams::WallTime();
  const std::wstring folder = JoinFolder(GetNamedWorkFolder(L"_trace_"), L"");
  const std::wstring hourly = folder + L"WC\\";
  const std::wstring path = hourly + FormatTime(now, L"%m%d_%H") + L".txt";
  bool& first = FirstWrite();
  // The file this run writes to is never marked, even when a year-old one has its name.
  if (first) PurgeOldFiles(folder + L".txt", kKeepDays, path);
  if (!IsFolder(hourly)) MakeFolder(hourly);
  if (first) PurgeOldFiles(hourly + L".txt", kKeepDays, path);
  first = false;
  // A later hour's file may have been marked at the first write.
  OldTraceFiles().KeepPath(path);

  // A folder that could not be made cannot hold the file: nothing to wait for.
  if (!IsFolder(hourly)) return false;
  FILE* file = OpenSharedForAppend(path);
  if (!file) return false;
  bool written = true;
  if (::_filelengthi64(::_fileno(file)) == 0) written = WriteBytes(file, "\xFF\xFE" + Utf16LeBytes(HeaderLine(now)));
  written = written && WriteBytes(file, bytes);
  return std::fclose(file) == 0 && written;
}

bool TraceLine(const std::wstring& text) {
  const std::wstring line = FormatTime(seams::WallTime(), kTimeFormat) + L"\t" + FileNamePart(get_arv()) + L"\t" +
                            FlattenBreaks(text) + L"\r\n";
  return TraceAppend(Utf16LeBytes(line));
}

bool Trace(const std::wstring& text) {
  MutexS lock;
  LockHolder<MutexS> hold(lock);
  if (InLibraryModule()) return false;
  // The marker excludes nothing, and worker threads report their failures here too: the log's
  // own state (the first write's purge, the marked files) takes a real lock, never destroyed so
  // that a thread left running after the close may still write.
  static std::recursive_mutex& writing = *new std::recursive_mutex;
  std::lock_guard<std::recursive_mutex> exclusive(writing);
  return TraceLine(text);
}

std::wstring MessageBoxRecord(int result, const std::wstring& message) {
  return std::wstring(L"---- ") + L"OK              " + L"Button1  " + ResultLabel(result) + L"\r\n" + message + L"\r\n";
}

int MessageBoxLog(const std::wstring& text) {
  int result = 1;
  // A box owned by a window nobody can see yet (start-up still in the dialog's preparation)
  // would hold the start up until someone found and answered it: the log alone then.
  HWND main = win::MainWindowHandle();
  if (main && ::IsWindowVisible(main))
    result = ::MessageBoxW(main, text.c_str(), ApplicationName().c_str(), MB_OK);
  Trace(MessageBoxRecord(result, text));
  return result;
}
