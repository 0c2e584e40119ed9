// The resolving launcher: how loosely named targets become files, how parameters are quoted,
// what a failed run reports, and the guard's report through the "Message Box" program.
#include "launch/shell_exec.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "current_folder.h"
#include "private_key.h"
#include "temp_tree.h"

namespace {

using testing_support::TempTree;

// Folders, registry and calls of a fixture; what was run is recorded.
class FakeExec : public ShellExec {
 public:
  std::wstring system, windows, program, programFiles;
  HKEY appPaths = nullptr;
  std::wstring appSetting;  // [App] of "ORBA" for every name; empty: the default
  INT_PTR shellResult = 2;
  DWORD shellError = 0;
  bool processStarts = false;
  int searchProgramFiles = 0;
  std::vector<std::wstring> shellFiles, shellParameters, applications, commandLines, reports;
  std::vector<bool> verbGiven;

  int Report(const std::wstring& message) override {
    reports.push_back(message);
    return 1;
  }

 protected:
  std::wstring SystemFolder() override { return system; }
  std::wstring WindowsFolder() override { return windows; }
  std::wstring ProgramFolder() override { return program; }
  std::wstring ProgramFilesFolder() override { return programFiles; }
  HKEY AppPathsRoot() override { return appPaths; }
  int SearchProgramFilesSetting() override { return searchProgramFiles; }
  std::wstring AppSetting(const std::wstring&, const std::wstring& def) override {
    return appSetting.empty() ? def : appSetting;
  }
  INT_PTR CallShellExecute(HWND, const wchar_t* verb, const wchar_t* file, const wchar_t* parameters, const wchar_t*,
                           int, DWORD& error) override {
    verbGiven.push_back(verb != nullptr);
    shellFiles.push_back(file ? file : L"<null>");
    shellParameters.push_back(parameters ? parameters : L"<null>");
    error = shellError;
    return shellResult;
  }
  bool CallCreateProcess(const std::wstring& application, std::wstring commandLine, const wchar_t*) override {
    applications.push_back(application);
    commandLines.push_back(commandLine);
    return processStarts;
  }
};

// A private registry key standing for HKEY_LOCAL_MACHINE's application paths.
class AppPathsKey : public testing_support::PrivateKey {
 public:
  HKEY get() const { return Get(); }
  void AppPath(const std::wstring& name, const std::wstring& value, const std::wstring& folder = L"") {
    HKEY sub = nullptr;
    std::wstring path = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + name;
    ASSERT_EQ(::RegCreateKeyExW(Get(), path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_SUCCESS);
    ::RegSetValueExW(sub, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    if (!folder.empty())
      ::RegSetValueExW(sub, L"path", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                       static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(sub);
  }
};

class ShellExecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    exec.system = tree.Path(L"sys");
    exec.windows = tree.Path(L"win");
    exec.program = tree.Path(L"prog");
    exec.programFiles = tree.Path(L"pf");
    for (const auto* f : {L"cur", L"sys", L"win", L"prog", L"pf"}) tree.Folder(f);
    exec.appPaths = key.get();
  }
  TempTree tree;
  AppPathsKey key;
  FakeExec exec;
};

TEST_F(ShellExecTest, ResolvesQuotedPathsEmptyFilesAndWhiteSpace) {
  const std::wstring file = tree.File(L"docs\\with space\\report.txt", "text");
  EXPECT_TRUE(exec.SetProgram(L"\"" + file + L"\""));
  EXPECT_EQ(exec.GetProgram(), file);
  EXPECT_TRUE(exec.SetProgram(L"  \"" + file + L"\"\t"));
  EXPECT_EQ(exec.GetProgram(), file);
  // An empty file exists but is not usable: it is set as named, and the result says so.
  const std::wstring empty = tree.File(L"docs\\empty.exe", "");
  EXPECT_FALSE(exec.SetProgram(empty));
  EXPECT_EQ(exec.GetProgram(), empty);
  // Not found at all: the caller's text, unchanged.
  EXPECT_FALSE(exec.SetProgram(L" \"" + tree.Path(L"nowhere\\gone.exe") + L"\" "));
  EXPECT_EQ(exec.GetProgram(), L" \"" + tree.Path(L"nowhere\\gone.exe") + L"\" ");
  // No-resolve takes the text as it is.
  exec.SetNoResolve(1);
  EXPECT_FALSE(exec.SetProgram(L"\"" + file + L"\""));
  EXPECT_EQ(exec.GetProgram(), L"\"" + file + L"\"");
}

using testing_support::CurrentFolder;

// The program's folder before the Windows folder before the system folder; registered
// application paths before all of them. The process's current folder ("cur") never counts.
TEST_F(ShellExecTest, BareProgramNamesFollowTheFolderOrderAndNeverComeFromTheCurrentFolder) {
  tree.Folder(L"cur");
  CurrentFolder cd(tree.Path(L"cur"));
  ASSERT_TRUE(cd.ok());
  struct Case {
    std::vector<std::wstring> holders;
    std::wstring name, expected;  // expected empty: nothing found
  } const cases[] = {
      {{L"cur", L"sys", L"win", L"prog"}, L"tool1.exe", L"prog"},
      {{L"cur", L"sys", L"win"}, L"tool2.exe", L"win"},
      {{L"cur", L"sys"}, L"tool3.exe", L"sys"},
      {{L"cur"}, L"tool4.exe", L""},
      {{L"cur"}, L"  \"tool5.exe\" ", L""},
      {{L"cur"}, L"notes.txt", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    std::wstring file = c.name;
    for (wchar_t q : {L' ', L'"'}) file.erase(std::remove(file.begin(), file.end(), q), file.end());
    for (const auto& folder : c.holders) tree.File(folder + L"\\" + file, "MZ");
    EXPECT_EQ(exec.SetProgram(c.name), !c.expected.empty());
    if (c.expected.empty())
      EXPECT_EQ(exec.GetProgram(), c.name) << "the caller's text, not the current folder's file";
    else
      EXPECT_EQ(exec.GetProgram(), tree.Path(c.expected + L"\\" + file));
  }
  // The guard's message program planted in the current folder is not started.
  tree.File(L"cur\\KelpaMsgBox.exe", "MZ");
  EXPECT_FALSE(ReportSwitchFailure(L"message", exec));
  EXPECT_TRUE(exec.shellFiles.empty());
  EXPECT_TRUE(exec.commandLines.empty());
}

TEST_F(ShellExecTest, RegisteredApplicationPathsComeFirst) {
  const std::wstring registered = tree.File(L"elsewhere\\viewer.exe", "MZ");
  tree.File(L"prog\\viewer.exe", "MZ");
  key.AppPath(L"viewer.exe", registered);
  EXPECT_TRUE(exec.SetProgram(L"viewer.exe"));
  EXPECT_EQ(exec.GetProgram(), registered);

  // A default value that names nothing usable: the "path" value's folder and the given text.
  const std::wstring inFolder = tree.File(L"apps\\editor.exe", "MZ");
  key.AppPath(L"editor.exe", tree.Path(L"missing\\editor.exe"), tree.Path(L"apps"));
  EXPECT_TRUE(exec.LookupAppPath(L"editor.exe"));
  EXPECT_EQ(exec.FoundPath(), inFolder);
  EXPECT_TRUE(exec.reports.empty());

  EXPECT_FALSE(exec.LookupAppPath(L"unregistered.exe"));
}

TEST_F(ShellExecTest, ProgramFilesAreSearchedOnlyWhenTheSettingAsksForIt) {
  const std::wstring deep = tree.File(L"pf\\Vendor\\deep.exe", "MZ");
  // Off: the candidate is the program's folder and the text, which is not usable.
  EXPECT_FALSE(exec.SetProgram(L"deep.exe"));
  EXPECT_EQ(exec.FoundPath(), tree.Path(L"prog\\deep.exe"));
  exec.searchProgramFiles = 1;
  EXPECT_TRUE(exec.SetProgram(L"deep.exe"));
  EXPECT_EQ(exec.GetProgram(), deep);
}

TEST_F(ShellExecTest, DocumentsAreLookedForNearTheirNamedFolder) {
  // A document that moved to a sibling folder is found near where it was named.
  const std::wstring moved = tree.File(L"work\\b\\notes.txt", "text");
  tree.Folder(L"work\\a");
  EXPECT_TRUE(exec.SetProgram(tree.Path(L"work\\a\\notes.txt")));
  EXPECT_EQ(exec.GetProgram(), moved);
}

TEST_F(ShellExecTest, TheTableNamesTheProgramAndItsQuotingAndTheProfileOverridesIt) {
  // Every name the program knows, with its program file and whether parameters go unquoted.
  const struct {
    const wchar_t* name;
    const wchar_t* program;
    int noQuote;
  } known[] = {
      {L"Word", L"WINWORD.EXE", 0},         {L"Excel", L"EXCEL.EXE", 0},
      {L"PowerPoint", L"POWERPNT.EXE", 0},  {L"Access", L"MSACCESS.EXE", 0},
      {L"Outlook", L"OUTLOOK.EXE", 0},      {L"Paint", L"mspaint.exe", 0},
      {L"Image Viewer", L"KelpaView.exe", 0}, {L"Renderer", L"KelpaRender.exe", 0},
      {L"Tool Settings", L"KelpaTool.exe", 0}, {L"Message Box", L"KelpaMsgBox.exe", 1},
  };
  for (const auto& k : known) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(k.name)));
    EXPECT_EQ(exec.ProgramForName(k.name, KnownAppTable), k.program);
    EXPECT_EQ(exec.NoQuote(), k.noQuote);
  }
  EXPECT_EQ(exec.ProgramForName(L"Message Box", KnownAppTable), L"KelpaMsgBox.exe");
  EXPECT_EQ(exec.NoQuote(), 1);
  // Case-sensitive, and an unknown name leaves the flag alone.
  EXPECT_EQ(exec.ProgramForName(L"message box", KnownAppTable), L"");
  EXPECT_EQ(exec.NoQuote(), 1);
  exec.appSetting = L"C:\\Tools\\show.exe";
  EXPECT_EQ(exec.ProgramForName(L"Excel", KnownAppTable), L"C:\\Tools\\show.exe");
  EXPECT_EQ(exec.NoQuote(), 0);
}

TEST_F(ShellExecTest, ParametersAreQuotedUnlessTheyStartWithAQuoteOrQuotingIsOff) {
  const std::wstring doc = tree.File(L"a.txt", "text");
  // Before a program, the text is the program.
  EXPECT_TRUE(exec.SetParameters(doc));
  EXPECT_EQ(exec.GetProgram(), doc);
  struct Case {
    int noQuote;
    std::wstring text, expected;
  } const cases[] = {
      {0, L"two words", L"\"two words\""},
      {0, L"\"already\" quoted", L"\"already\" quoted"},
      {0, L"", L"\"\""},
      {1, L"line one\nline two", L"line one\nline two"},
      // Quoted as one argument: a folder's trailing backslash and the text's own quotes survive.
      {0, L"C:\\Tools\\", L"\"C:\\Tools\\\\\""},
      {0, L"a \"b\" c", L"\"a \\\"b\\\" c\""},
      {0, L"x\\\"y", L"\"x\\\\\\\"y\""},
      {0, L"\\\\server\\share\\a b", L"\"\\\\server\\share\\a b\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    exec.SetNoQuote(c.noQuote);
    EXPECT_TRUE(exec.SetParameters(c.text));
    EXPECT_EQ(exec.GetParameters(), c.expected);
    if (c.noQuote || (!c.text.empty() && c.text.front() == L'"')) continue;
    // The system's own command-line parser reads the text back as it was given.
    int count = 0;
    LPWSTR* args = ::CommandLineToArgvW((L"prog.exe " + exec.GetParameters()).c_str(), &count);
    ASSERT_NE(args, nullptr);
    EXPECT_EQ(count, 2);
    if (count == 2) {
      EXPECT_EQ(std::wstring(args[1]), c.text);
    }
    ::LocalFree(args);
  }
}

TEST_F(ShellExecTest, AFailedRunFallsBackToTheProcessAndReportsOnlyWhenThatFailsToo) {
  const std::wstring program = tree.File(L"with space\\run.exe", "MZ");
  ASSERT_TRUE(exec.SetProgram(program));
  exec.SetParameters(L"arg");
  exec.shellResult = 31;
  EXPECT_FALSE(exec.Run());
  ASSERT_EQ(exec.reports.size(), 1u);
  EXPECT_EQ(exec.reports[0], L"指定されたファイル拡張子に関連付けされたプログラムがありません\nFile=\"" + program +
                                 L"\"\nParamaters=\"\"arg\"\"");
  // The program goes quoted, so that no shorter path at its front can be taken for it, and is
  // named as the application, so that no other file is searched for.
  ASSERT_EQ(exec.commandLines.size(), 1u);
  EXPECT_EQ(exec.commandLines[0], L"\"" + program + L"\" \"arg\"");
  EXPECT_EQ(exec.applications[0], program);
  EXPECT_FALSE(exec.verbGiven[0]);

  exec.processStarts = true;
  EXPECT_TRUE(exec.Run());
  EXPECT_EQ(exec.reports.size(), 1u);

  exec.shellResult = 42;
  EXPECT_TRUE(exec.Run());
  EXPECT_EQ(exec.commandLines.size(), 2u);

  EXPECT_EQ(exec.FailureMessage(17).substr(0, 6), L"Error(");
}

// The direct start only where the shell could not hand over a file it found; a refusal, a
// Cancel or a missing file stands, and only a full path is ever started directly.
TEST_F(ShellExecTest, TheProcessFallBackRunsOnlyWhereItCanCureTheShellsFailure) {
  const std::wstring program = tree.File(L"run.exe", "MZ");
  const std::wstring com = tree.File(L"run.com", "MZ"), other = tree.File(L"run.txt", "MZ");
  struct Case {
    const char* what;
    std::wstring program;  // as SetProgram is given it (no-resolve)
    INT_PTR code;
    DWORD error;
    bool fallsBack;
  } const cases[] = {
      {"no association", program, SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION, true},
      {"broken association", program, SE_ERR_ASSOCINCOMPLETE, 0, true},
      {"DDE failed", program, SE_ERR_DDEFAIL, 0, true},
      {"DDE timed out", program, SE_ERR_DDETIMEOUT, 0, true},
      {"DDE busy", program, SE_ERR_DDEBUSY, 0, true},
      {"quoted full path", L"\"" + program + L"\"", SE_ERR_NOASSOC, 0, true},
      {"user cancelled", program, SE_ERR_ACCESSDENIED, ERROR_CANCELLED, false},
      {"cancel with an association code", program, SE_ERR_NOASSOC, ERROR_CANCELLED, false},
      {"access denied", program, SE_ERR_ACCESSDENIED, ERROR_ACCESS_DENIED, false},
      {"file not found", program, SE_ERR_FNF, ERROR_FILE_NOT_FOUND, false},
      {"path not found", program, SE_ERR_PNF, ERROR_PATH_NOT_FOUND, false},
      {"out of memory", program, 0, ERROR_NOT_ENOUGH_MEMORY, false},
      {"bad program file", program, 11, ERROR_BAD_EXE_FORMAT, false},
      // A program file under another name, which the shell would not run, is not run either.
      {"no association, a .txt", other, SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION, false},
      {"no association, a .com", com, SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION, true},
      // Not even the shell gets these: it would search the current folder for them.
      {"empty program", L"", SE_ERR_NOASSOC, 0, false},
      {"bare name", L"run.exe", SE_ERR_NOASSOC, 0, false},
      {"relative path", L"sub\\run.exe", SE_ERR_NOASSOC, 0, false},
      {"full path to nothing", tree.Path(L"gone.exe"), SE_ERR_NOASSOC, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeExec fake;
    fake.SetNoResolve(1);
    fake.SetProgram(c.program);
    fake.SetParameters(L"C:\\x.exe");
    fake.shellResult = c.code;
    fake.shellError = c.error;
    fake.processStarts = true;
    EXPECT_EQ(fake.Run(), c.fallsBack);
    std::wstring file = c.program;
    if (file.size() >= 2 && file.front() == L'"') file = file.substr(1, file.size() - 2);
    const bool exists = file.find(L'\\') != std::wstring::npos && ::GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES;
    ASSERT_EQ(fake.shellFiles.size(), exists ? 1u : 0u);
    if (c.fallsBack) {
      ASSERT_EQ(fake.applications.size(), 1u);
      EXPECT_EQ(fake.applications[0], file);
      EXPECT_EQ(fake.commandLines[0], L"\"" + file + L"\" \"C:\\x.exe\"");
      EXPECT_TRUE(fake.reports.empty());
    } else {
      EXPECT_TRUE(fake.commandLines.empty()) << "the shell's failure was overridden";
      ASSERT_EQ(fake.reports.size(), 1u);
      EXPECT_NE(fake.reports[0].find(L"\nFile=\"" + c.program + L"\""), std::wstring::npos);
    }
  }
}

TEST_F(ShellExecTest, TheGuardReportGoesUnquotedToTheMessageProgram) {
  const std::wstring recorder = tree.File(L"tools dir\\recorder.exe", "MZ");
  const std::wstring message = L"first line\nsecond  line";
  struct Case {
    std::wstring setting;
    bool runs;
  } const cases[] = {
      {recorder, true},
      {L"  \"" + recorder + L"\"  ", true},
      {tree.Path(L"tools dir\\missing.exe"), false},
      {tree.Path(L"tools dir"), false},
      {L"", false},  // the table's program, which this fixture does not have
  };
  for (const auto& c : cases) {
    FakeExec fake;
    fake.system = fake.windows = fake.program = tree.Path(L"prog");
    fake.appPaths = key.get();
    fake.appSetting = c.setting;
    fake.shellResult = 42;
    EXPECT_EQ(ReportSwitchFailure(message, fake), c.runs) << testing::PrintToString(c.setting);
    if (c.runs) {
      ASSERT_EQ(fake.shellFiles.size(), 1u);
      EXPECT_EQ(fake.shellFiles[0], recorder);
      EXPECT_EQ(fake.shellParameters[0], message);
      EXPECT_TRUE(fake.reports.empty());
    } else {
      EXPECT_TRUE(fake.shellFiles.empty()) << "nothing is started";
      EXPECT_TRUE(fake.commandLines.empty());
      ASSERT_EQ(fake.reports.size(), 1u);
      EXPECT_EQ(fake.reports[0], message);
    }
  }
}

TEST_F(ShellExecTest, AMessageProgramThatCannotStartLeavesTheMessageInTheReport) {
  const std::wstring recorder = tree.File(L"recorder.exe", "MZ");
  exec.appSetting = recorder;
  exec.shellResult = 2;
  EXPECT_FALSE(ReportSwitchFailure(L"message", exec));
  ASSERT_EQ(exec.reports.size(), 2u);
  EXPECT_EQ(exec.reports[0].substr(0, 15), L"ファイルが見つかりませんでした");
  EXPECT_EQ(exec.reports[1], L"message");
}

}  // namespace
