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

Started Start(const std::wstring& program, const std::wstring& arguments, const std::wstring& folder, HANDLE out) {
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
  started.job = win::Handle(::CreateJobObjectW(nullptr, nullptr));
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
Started StartBatch(const std::wstring& commandLine) {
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
  return Start(processor, L"/d /v:off /c \"\".\\" + name + L"\"\"", FolderPart(path), nullptr);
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

bool RunBatch(const std::wstring& commandLine) { return static_cast<bool>(StartBatch(commandLine).process); }

std::wstring get_which(const std::wstring& text) {
  const std::wstring command = TrimSpace(text);
  if (command.empty()) return command;
  const std::wstring name = FileNamePart(command);
  if (command != name && FileExists(command)) return command;
  for (wchar_t c : name)
    if (IsBatchSign(c)) return {};

  const std::wstring day = GetDailyFolder();
  const std::wstring outputPath = JoinFolder(day, name + L".chk"), errorPath = JoinFolder(day, name + L".err");
  const std::wstring commandLine =
      L"where " + QuoteArgument(name) + L" > " + QuoteForBatch(outputPath) + L" 2> " + QuoteForBatch(errorPath);
  // Output left over from an earlier lookup of the same day must not answer this one.
  ::DeleteFileW(outputPath.c_str());
  ::DeleteFileW(errorPath.c_str());
  Started started = StartBatch(commandLine);
  if (!started.process) return {};
  LookupFiles().AddPath(outputPath);
  LookupFiles().AddPath(errorPath);
  LookupFiles().AddPath(day);
  // Read only once "where" has ended, so no half-written line is taken.
  if (!Finish(started, CommandLimit()).finished) return {};
  const std::vector<std::wstring> lines = ReadTextLines(outputPath);
  return lines.empty() ? std::wstring() : TrimSpace(lines.front());
}
