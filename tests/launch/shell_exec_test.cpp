// The resolving launcher: how loosely named targets become files, how parameters are quoted,
// what a failed run reports, and the guard's report through the "Message Box" program.
#include "launch/shell_exec.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "private_key.h"
#include "temp_tree.h"

namespace {

using testing_support::TempTree;

// Folders, registry and calls of a fixture; what was run is recorded.
class FakeExec : public ShellExec {
 public:
  std::wstring current, system, windows, program, programFiles;
  HKEY appPaths = nullptr;
  std::wstring appSetting;  // [App] of "ORBA" for every name; empty: the default
  INT_PTR shellResult = 2;
  bool processStarts = false;
  int searchProgramFiles = 0;
  std::vector<std::wstring> shellFiles, shellParameters, commandLines, reports;
  std::vector<bool> verbGiven;

  int Report(const std::wstring& message) override {
    reports.push_back(message);
    return 1;
  }

 protected:
  std::wstring CurrentFolder() override { return current; }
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
                           int) override {
    verbGiven.push_back(verb != nullptr);
    shellFiles.push_back(file ? file : L"<null>");
    shellParameters.push_back(parameters ? parameters : L"<null>");
    return shellResult;
  }
  bool CallCreateProcess(std::wstring commandLine, const wchar_t*) override {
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
    exec.current = tree.Path(L"cur");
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

// The program's folder before the Windows folder before the system folder before the
// current folder; registered application paths before all of them.
TEST_F(ShellExecTest, BareProgramNamesFollowTheFolderOrder) {
  struct Case {
    std::vector<std::wstring> holders;
    std::wstring expected;
  } const cases[] = {
      {{L"cur", L"sys", L"win", L"prog"}, L"prog"},
      {{L"cur", L"sys", L"win"}, L"win"},
      {{L"cur", L"sys"}, L"sys"},
      {{L"cur"}, L"cur"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::wstring name = L"tool" + std::to_wstring(n++) + L".exe";
    for (const auto& folder : c.holders) tree.File(folder + L"\\" + name, "MZ");
    EXPECT_TRUE(exec.SetProgram(name)) << n;
    EXPECT_EQ(exec.GetProgram(), tree.Path(c.expected + L"\\" + name)) << n;
  }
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
  };
  for (const auto& c : cases) {
    exec.SetNoQuote(c.noQuote);
    EXPECT_TRUE(exec.SetParameters(c.text));
    EXPECT_EQ(exec.GetParameters(), c.expected);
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
  // The program goes quoted, so that no shorter path at its front can be taken for it.
  ASSERT_EQ(exec.commandLines.size(), 1u);
  EXPECT_EQ(exec.commandLines[0], L"\"" + program + L"\" \"arg\"");
  EXPECT_FALSE(exec.verbGiven[0]);

  exec.processStarts = true;
  EXPECT_TRUE(exec.Run());
  EXPECT_EQ(exec.reports.size(), 1u);

  exec.shellResult = 42;
  EXPECT_TRUE(exec.Run());
  EXPECT_EQ(exec.commandLines.size(), 2u);

  EXPECT_EQ(exec.FailureMessage(17).substr(0, 6), L"Error(");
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
    fake.current = fake.system = fake.windows = fake.program = tree.Path(L"prog");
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
