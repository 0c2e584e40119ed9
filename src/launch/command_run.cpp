#include "launch/command_lookup.h"

#include <windows.h>

#include <vector>

#include "launch/s_exec.h"
#include "util/delete_at_exit.h"
#include "util/encoded_file.h"
#include "util/file_system.h"
#include "util/progress.h"
#include "util/replace_all.h"
#include "util/strings.h"
#include "util/text_file.h"
#include "util/work_folder.h"

namespace {

// The files of lookups live until the program ends.
DelFF_E& LookupFiles() {
  static DelFF_E files;
  return files;
}

int64_t FileSize(const std::wstring& path) { return F_Stat(path).GetSize(); }

}  // namespace

bool RunBatch(const std::wstring& commandLine) {
  // The command processor reads a batch file in code page 932: a character that does not fit
  // would turn a path on the line into another path.
  if (!FitsShiftJis(commandLine)) return false;
  const std::wstring path = BatchFilePath(commandLine);
  // A file that cannot be written is still started by name: the shell then says what is wrong.
  WriteShiftJisText(path, JoinLines({commandLine}));
  S_Exec exec;
  exec.SetProgram(path);
  exec.SetShowCmd(SW_HIDE);
  exec.Run();
  return true;
}

std::wstring get_which(const std::wstring& text) {
  const std::wstring command = TrimSpace(text);
  if (command.empty()) return command;
  const std::wstring name = FileNamePart(command);
  if (command != name && FileExists(command)) return command;

  const std::wstring day = GetDailyFolder();
  const std::wstring output = QuoteArgument(JoinFolder(day, name + L".chk"));
  const std::wstring errors = QuoteArgument(JoinFolder(day, name + L".err"));
  const std::wstring commandLine = L"where " + QuoteArgument(name) + L" > " + output + L" 2> " + errors;
  const std::wstring outputPath = UnquoteArgument(output), errorPath = UnquoteArgument(errors);
  // Output left over from an earlier lookup of the same day must not answer this one.
  ::DeleteFileW(outputPath.c_str());
  ::DeleteFileW(errorPath.c_str());
  if (!RunBatch(commandLine)) return {};
  LookupFiles().AddPath(outputPath);
  LookupFiles().AddPath(errorPath);
  LookupFiles().AddPath(day);

  MessageMFC progress(L"get_which ...", 100);
  for (int round = 0; round < 100; ++round) {
    if (FileSize(outputPath) > 0 || FileSize(errorPath) > 0) break;
    ::Sleep(100);
    progress.Step();
  }
  const std::vector<std::wstring> lines = ReadTextLines(outputPath);
  return lines.empty() ? std::wstring() : TrimSpace(lines.front());
}
