#include "launch/command_lookup.h"

#include <windows.h>

#include <string_view>
#include <vector>

#include "util/delete_at_exit.h"
#include "util/encoded_file.h"
#include "util/file_system.h"
#include "util/replace_all.h"
#include "util/stop_signal.h"
#include "util/strings.h"
#include "util/text_encoding.h"
#include "util/text_file.h"
#include "util/work_folder.h"
#include "win/handles.h"

namespace {

// The files of lookups live until the program ends.
DelFF_E& LookupFiles() {
  static DelFF_E files;
  return files;
}

DWORD& CommandLimit() {
  static DWORD limit = 10000;
  return limit;
}

std::wstring InSystemFolder(const wchar_t* name) {
  wchar_t folder[MAX_PATH]{};
  const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  return JoinFolder(folder, name);
}

// An inheritable copy of a handle for a child's standard stream; empty for none.
win::Handle Inheritable(HANDLE handle) {
  HANDLE copy = nullptr;
  if (!handle || handle == INVALID_HANDLE_VALUE ||
      !::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
    return win::Handle();
  return win::Handle(copy);
}

// A started command: its process and the job that holds it and everything it starts.
struct Started {
  win::Handle job;
  win::Handle process;
};

// held: the command is waited for, and ended with everything it started when it passes its
// bound; otherwise it runs on its own and outlives the caller.
Started Start(const std::wstring& program, const std::wstring& arguments, const std::wstring& folder, HANDLE out,
              bool held = true) {
  Started started;
  std::wstring line = L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  win::Handle output = Inheritable(out);
  win::Handle nothing(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
  win::Handle input = Inheritable(nothing.get());
  if (output) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.get();
    startup.hStdOutput = output.get();
    startup.hStdError = output.get();
  }
  PROCESS_INFORMATION info{};
  if (held) started.job = win::Handle(::CreateJobObjectW(nullptr, nullptr));
  if (started.job) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    ::SetInformationJobObject(started.job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
  }
  if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, output ? TRUE : FALSE,
                        CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, folder.empty() ? nullptr : folder.c_str(), &startup,
                        &info))
    return Started{};
  started.process = win::Handle(info.hProcess);
  if (!started.job || !::AssignProcessToJobObject(started.job.get(), info.hProcess)) started.job = win::Handle();
  ::ResumeThread(info.hThread);
  ::CloseHandle(info.hThread);
  return started;
}

// Waits for the command within its bound; one that passes it is ended with all it started.
CommandResult Finish(Started& started, DWORD limitMs) {
  CommandResult result;
  result.started = true;
  const WaitResult waited = WaitWatchingStop(started.process.get(), limitMs);
  if (waited != WaitResult::Signalled) {
    if (started.job) ::TerminateJobObject(started.job.get(), 1);
    ::TerminateProcess(started.process.get(), 1);
    ::WaitForSingleObject(started.process.get(), 1000);
    return result;
  }
  result.finished = true;
  ::GetExitCodeProcess(started.process.get(), &result.exitCode);
  return result;
}

bool IsBatchSign(wchar_t c) { return std::wstring_view(L"&|<>^%\"()!").find(c) != std::wstring_view::npos; }

// The command processor runs the batch file in its own folder, never through an association
// and never found in anyone's current folder; AutoRun commands are left out.
Started StartBatch(const std::wstring& commandLine, bool held) {
  // The command processor reads a batch file in code page 932: a character that does not fit
  // would turn a path on the line into another path.
  if (!FitsShiftJis(commandLine)) return {};
  // The name goes on the processor's own line, where "%" cannot be escaped: its signs become "_".
  std::wstring name = FileNamePart(BatchFilePath(commandLine));
  for (wchar_t& c : name)
    if (IsBatchSign(c) || c == L'\'') c = L'_';
  const std::wstring path = JoinFolder(CommandWorkFolder(), name);
  if (!WriteShiftJisText(path, JoinLines({commandLine}))) return {};
  const std::wstring processor = InSystemFolder(L"cmd.exe");
  if (processor.empty()) return {};
  return Start(processor, L"/d /v:off /c \"\".\\" + name + L"\"\"", FolderPart(path), nullptr, held);
}

// "where.exe" as the command processor would find it on the search path, but never in the
// current folder; the System folder's when the path names none.
std::wstring WhereProgram() {
  std::wstring path(32767, L'\0');
  path.resize(::GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size())));
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(L';', start);
    if (end == std::wstring::npos) end = path.size();
    std::wstring folder = TrimSpace(path.substr(start, end - start));
    if (folder.size() > 1 && folder.front() == L'"' && folder.back() == L'"') folder = folder.substr(1, folder.size() - 2);
    // Only full paths: a relative entry ("." or none) would mean the current folder.
    const bool full = folder.rfind(L"\\\\", 0) == 0 || (folder.size() >= 3 && folder[1] == L':' && IsSeparator(folder[2]));
    if (full) {
      const std::wstring candidate = JoinFolder(folder, L"where.exe");
      const DWORD attributes = ::GetFileAttributesW(candidate.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return candidate;
    }
    start = end + 1;
  }
  return InSystemFolder(L"where.exe");
}

// The first line of what "where" wrote, read in the code pages a console program writes in:
// the one that names an existing file wins (the OEM code page's, else the ANSI one's).
std::wstring FirstFoundLine(const std::string& bytes) {
  const std::string first = bytes.substr(0, bytes.find_first_of("\r\n"));
  std::wstring fallback;
  for (const UINT codePage : {::GetOEMCP(), ::GetACP(), static_cast<UINT>(CP_UTF8)}) {
    const int n = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, first.data(), static_cast<int>(first.size()), nullptr, 0);
    if (n <= 0) continue;
    std::wstring line(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, first.data(), static_cast<int>(first.size()), line.data(), n);
    line = TrimSpace(line);
    if (FileExists(line)) return line;
    if (fallback.empty()) fallback = line;
  }
  return fallback;
}

}  // namespace

std::wstring QuoteForBatch(const std::wstring& path) { return L"\"" + ReplaceAll(path, L"%", L"%%") + L"\""; }

DWORD SetCommandLimitMs(DWORD limit) {
  const DWORD old = CommandLimit();
  CommandLimit() = limit;
  return old;
}

CommandResult RunHidden(const std::wstring& program, const std::wstring& arguments, const std::wstring& folder,
                        HANDLE out) {
  Started started = Start(program, arguments, folder, out);
  if (!started.process) return {};
  return Finish(started, CommandLimit());
}

std::wstring CommandProcessorPath() { return InSystemFolder(L"cmd.exe"); }

bool RunBatch(const std::wstring& commandLine) { return static_cast<bool>(StartBatch(commandLine, false).process); }

std::wstring get_which(const std::wstring& text) {
  const std::wstring command = TrimSpace(text);
  if (command.empty()) return command;
  const std::wstring name = FileNamePart(command);
  if (command != name && FileExists(command)) return command;
  for (wchar_t c : name)
    if (IsBatchSign(c)) return {};

  // "where" runs directly, its output into a file of the day that this program opens by its
  // wide name: no batch file, no command processor, so no code page and no signs in the path
  // can change what is run or where its answer goes.
  const std::wstring where = WhereProgram();
  if (where.empty()) return {};
  const std::wstring day = GetDailyFolder();
  const std::wstring outputPath = JoinFolder(day, name + L".chk");
  LookupFiles().AddPath(outputPath);
  LookupFiles().AddPath(day);
  CommandResult result;
  {
    win::FileHandle out(::CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) return {};
    result = RunHidden(where, QuoteArgument(name), day, out.get());
  }
  // Read only once "where" has ended and its file is closed, so no half-written line is taken;
  // an error says nothing was found.
  if (!result.finished || result.exitCode != 0) return {};
  std::string bytes;
  StampWhenRead stamp;
  if (!ReadFileOnce(outputPath, bytes, stamp, 1 << 20)) return {};
  return FirstFoundLine(bytes);
}
