/*
 * Tests S_Exec, which runs a file through the shell and reports failures, and FindProgram, which
 * decides which file a program name stands for. Settings are made with SetVerb, SetProgram,
 * SetParameters and SetShowCmd before Run. RecordingExec overrides the shell calls and Report, so
 * tests see exactly what reaches the shell, while RealShellExec keeps the real shell and only
 * captures the report. Run treats a shell result above 32 as success, retries the exact verb
 * properties through the extended call, and otherwise reports FailureMessage for the code. The
 * FindProgram tests create uniquely named files in system folders and delete them afterwards.
 */
#include "launch/s_exec.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <optional>
#include <string>
#include <vector>

#include "current_folder.h"
#include "temp_tree.h"
#include "util/system.h"

namespace {

using testing_support::TempTree;

// Gives a wide string in printable, escaped form for failure messages.
std::string Narrow(const std::wstring& w) { return testing::PrintToString(w); }

// Keeps null apart from an empty string, so a test can check that a pointer was absent.
std::optional<std::wstring> Copy(const wchar_t* s) {
  if (!s) return std::nullopt;
  return std::wstring(s);
}

// Adds one trailing backslash unless the text is empty or already ends in one; for example,
// C:\Windows becomes C:\Windows\.
std::wstring WithSeparator(std::wstring folder) {
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  return folder;
}

// Records what would reach the shell, answers with chosen results and keeps the reports.
class RecordingExec : public S_Exec {
 public:
  struct Call {
    HWND owner;
    std::optional<std::wstring> verb, file, parameters, directory;
    int show;
  };
  struct ExCall {
    DWORD size;
    ULONG mask;
    HWND owner;
    std::optional<std::wstring> verb, file, parameters, directory;
    int show;
  };

  // Returned by CallShellExecute. The default 42 is above 32, so it counts as success.
  INT_PTR shellResult = 42;
  // Returned by CallShellExecuteEx, which Run reaches only on the properties retry.
  bool shellExResult = true;
  std::vector<Call> calls;
  std::vector<ExCall> exCalls;
  std::vector<std::wstring> reports;

 protected:
  INT_PTR CallShellExecute(HWND owner, const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                           const wchar_t* directory, int show) override {
    calls.push_back({owner, Copy(verb), Copy(file), Copy(parameters), Copy(directory), show});
    return shellResult;
  }
  bool CallShellExecuteEx(SHELLEXECUTEINFOW& info) override {
    exCalls.push_back({info.cbSize, info.fMask, info.hwnd, Copy(info.lpVerb), Copy(info.lpFile),
                       Copy(info.lpParameters), Copy(info.lpDirectory), info.nShow});
    return shellExResult;
  }
  // Records the message instead of showing it to a user.
  int Report(const std::wstring& message) override {
    reports.push_back(message);
    return 1;
  }
};

// The real shell, with only the report kept instead of shown.
class RealShellExec : public S_Exec {
 public:
  std::vector<std::wstring> reports;

 protected:
  int Report(const std::wstring& message) override {
    reports.push_back(message);
    return 1;
  }
};

// With only parameters set, they become the shell's file argument and no parameters are passed.
// The directory stays null and the show command defaults to SW_SHOWNORMAL.
TEST(S_ExecRun, OpeningAnEntryPassesItsPathAsTheFileAndNoParameters) {
  RecordingExec exec;
  exec.SetVerb(L"open");
  exec.SetParameters(L"C:\\Users\\me\\Desktop\\Tool.lnk");
  EXPECT_TRUE(exec.Run());
  ASSERT_EQ(exec.calls.size(), 1u);
  const auto& call = exec.calls[0];
  EXPECT_EQ(call.verb, L"open");
  EXPECT_EQ(call.file, L"C:\\Users\\me\\Desktop\\Tool.lnk");
  EXPECT_EQ(call.parameters, std::nullopt) << "the path must not be passed twice";
  EXPECT_EQ(call.directory, std::nullopt);
  EXPECT_EQ(call.show, SW_SHOWNORMAL);
  EXPECT_EQ(call.owner, nullptr) << "no main window in a test";
  EXPECT_TRUE(exec.reports.empty());
  EXPECT_TRUE(exec.exCalls.empty());
}

// The program exists in a temporary tree, so FindProgram keeps its full path unchanged.
TEST(S_ExecRun, WithAProgramTheProgramIsTheFileAndTheParametersGoAlong) {
  TempTree t;
  const std::wstring program = t.File(L"tool.cmd");
  RecordingExec exec;
  exec.SetShowCmd(SW_HIDE);
  exec.SetProgram(program);
  exec.SetParameters(L"/q \"a b\"");
  EXPECT_TRUE(exec.Run());
  ASSERT_EQ(exec.calls.size(), 1u);
  const auto& call = exec.calls[0];
  EXPECT_EQ(call.verb, std::nullopt) << "an unset verb means the shell's default";
  EXPECT_EQ(call.file, program);
  EXPECT_EQ(call.parameters, L"/q \"a b\"");
  EXPECT_EQ(call.directory, std::nullopt);
  EXPECT_EQ(call.show, SW_HIDE);
}

// A web address is not a file and passes FindProgram unchanged.
TEST(S_ExecRun, AProgramWithoutParametersPassesNullParameters) {
  RecordingExec exec;
  exec.SetVerb(L"open");
  exec.SetProgram(L"https://example.invalid/download");
  EXPECT_TRUE(exec.Run());
  ASSERT_EQ(exec.calls.size(), 1u);
  EXPECT_EQ(exec.calls[0].file, L"https://example.invalid/download") << "a web address is kept as given";
  EXPECT_EQ(exec.calls[0].parameters, std::nullopt);
}

// notepad.exe is a bare name found in the Windows folder, so its full path reaches the shell.
TEST(S_ExecRun, SetProgramLooksUpANameThatIsNotAPath) {
  RecordingExec exec;
  exec.SetProgram(L"notepad.exe");
  exec.Run();
  ASSERT_EQ(exec.calls.size(), 1u);
  EXPECT_EQ(exec.calls[0].file, WithSeparator(GetSpecialFolder(CSIDL_WINDOWS)) + L"notepad.exe");
}

// Explore always runs the Windows folder's explorer.exe with the folder as its parameters. A
// result of 2 makes it fail and report once.
TEST(S_ExecRun, ExploreRunsTheExplorerWithTheFolderAsParameters) {
  RecordingExec exec;
  EXPECT_TRUE(exec.Explore(L"C:\\Some Folder"));
  ASSERT_EQ(exec.calls.size(), 1u);
  EXPECT_EQ(exec.calls[0].file, WithSeparator(GetSpecialFolder(CSIDL_WINDOWS)) + L"explorer.exe");
  EXPECT_EQ(exec.calls[0].parameters, L"C:\\Some Folder");

  exec.shellResult = 2;
  EXPECT_FALSE(exec.Explore(L"C:\\Gone")) << "Explore gives Run's result";
  EXPECT_EQ(exec.reports.size(), 1u);
}

// 33 is the smallest result that passes. After a success, even the properties verb makes no
// extended call.
TEST(S_ExecRun, AResultAboveThirtyTwoIsSuccessWithoutAReport) {
  for (INT_PTR result : {33, 42, 0x7fff}) {
    RecordingExec exec;
    exec.shellResult = result;
    exec.SetVerb(L"properties");  // even for this verb no second try is made after success
    exec.SetParameters(L"C:\\x.txt");
    EXPECT_TRUE(exec.Run()) << result;
    EXPECT_TRUE(exec.reports.empty()) << result;
    EXPECT_TRUE(exec.exCalls.empty()) << result;
  }
}

// For properties failing with no association, Run retries once through the extended call. It
// returns the retry's result and reports nothing, even when the retry fails.
TEST(S_ExecRun, PropertiesRetriesThroughTheExtendedCallAndNeverReports) {
  for (bool exResult : {true, false}) {
    RecordingExec exec;
    exec.shellResult = SE_ERR_NOASSOC;
    exec.shellExResult = exResult;
    exec.SetShowCmd(SW_HIDE);
    exec.SetVerb(L"properties");
    exec.SetParameters(L"C:\\Users\\me\\Desktop\\Tool.lnk");
    EXPECT_EQ(exec.Run(), exResult);
    ASSERT_EQ(exec.calls.size(), 1u);
    ASSERT_EQ(exec.exCalls.size(), 1u);
    const auto& ex = exec.exCalls[0];
    // The size field is checked against a fixed byte count, so any change in how Run fills it
    // shows up here.
    EXPECT_EQ(ex.size, 112u);
    EXPECT_EQ(ex.mask, static_cast<ULONG>(SEE_MASK_INVOKEIDLIST));
    EXPECT_EQ(ex.owner, nullptr);
    EXPECT_EQ(ex.verb, L"properties");
    EXPECT_EQ(ex.file, L"C:\\Users\\me\\Desktop\\Tool.lnk");
    EXPECT_EQ(ex.parameters, std::nullopt);
    EXPECT_EQ(ex.directory, std::nullopt);
    // SW_HIDE was set, yet the retry still uses SW_SHOWNORMAL.
    EXPECT_EQ(ex.show, SW_SHOWNORMAL) << "the sheet always opens normally, whatever the show command";
    EXPECT_TRUE(exec.reports.empty());
  }
}

// Only the exact text properties triggers the retry. A capital letter, a trailing space or a
// prefix does not, so each of these fails and reports once.
TEST(S_ExecRun, OnlyTheExactVerbPropertiesIsRetried) {
  for (const wchar_t* verb : {L"Properties", L"properties ", L"prop", L"open"}) {
    RecordingExec exec;
    exec.shellResult = SE_ERR_NOASSOC;
    exec.SetVerb(verb);
    exec.SetParameters(L"C:\\x.txt");
    EXPECT_FALSE(exec.Run()) << Narrow(verb);
    EXPECT_TRUE(exec.exCalls.empty()) << Narrow(verb);
    EXPECT_EQ(exec.reports.size(), 1u) << Narrow(verb);
  }
}

// With no program set, the File line is empty and the entry's path appears on the Paramaters line,
// because the report shows the settings as given.
TEST(S_ExecRun, ADeletedShortcutReportsFileNotFoundWithItsPathOnTheParametersLine) {
  RecordingExec exec;
  exec.shellResult = SE_ERR_FNF;
  exec.SetVerb(L"open");
  exec.SetParameters(L"C:\\Users\\me\\Desktop\\Gone.lnk");
  EXPECT_FALSE(exec.Run());
  ASSERT_EQ(exec.reports.size(), 1u);
  EXPECT_EQ(exec.reports[0],
            L"The specified file was not found.\nOperation=\"open\"\nFile=\"\"\n"
            L"Paramaters=\"C:\\Users\\me\\Desktop\\Gone.lnk\"");
}

struct CodeText {
  INT_PTR code;
  const wchar_t* text;
};

// Codes paired with the text their reports begin with. Codes missing from this table take the
// unknown-code form tested below.
const CodeText kShellErrors[] = {
    {0, L"The operating system is out of memory or resources."},
    {2, L"The specified file was not found."},
    {3, L"The specified path was not found."},
    {5, L"The operating system denied access to the specified file."},
    {8, L"There was not enough memory to complete the operation."},
    {11, L"The .EXE file is invalid (non-Win32 .EXE or error in .EXE image)."},
    {26, L"A sharing violation occurred."},
    {27, L"The filename association is incomplete or invalid."},
    {28, L"The DDE transaction could not be completed because the request timed out."},
    {29, L"The DDE transaction failed."},
    {30, L"The DDE transaction could not be completed because other DDE transactions were being processed."},
    {31, L"There is no application associated with the given file name extension."},
    {32, L"The specified dynamic-link library was not found."},
};

// The report is the code's text, then the Operation, File and Paramaters lines with the verb,
// program and parameters in quotes. FailureMessage gives the same text without running anything.
TEST(S_ExecFailure, EveryKnownCodeHasItsTextFollowedByTheThreeQuotedLines) {
  TempTree t;
  const std::wstring program = t.File(L"run.bat");
  for (const auto& c : kShellErrors) {
    RecordingExec exec;
    exec.shellResult = c.code;
    exec.SetVerb(L"edit");
    exec.SetProgram(program);
    exec.SetParameters(L"-x");
    EXPECT_FALSE(exec.Run()) << c.code;
    ASSERT_EQ(exec.reports.size(), 1u) << c.code;
    const std::wstring expected =
        std::wstring(c.text) + L"\nOperation=\"edit\"\nFile=\"" + program + L"\"\nParamaters=\"-x\"";
    EXPECT_EQ(exec.reports[0], expected) << c.code;
    EXPECT_EQ(exec.FailureMessage(c.code), expected) << c.code;
  }
}

// An unknown code gives Error, then the program and the parameters each on its own line, then the
// three quoted lines. With no verb set, Operation is empty. The value -1 shows that negative codes
// take this form too.
TEST(S_ExecFailure, AnUnknownCodeNamesTheProgramAndParametersTwice) {
  TempTree t;
  const std::wstring program = t.File(L"run.bat");
  for (INT_PTR code : {1, 4, 12, 25, -1}) {
    RecordingExec exec;
    exec.shellResult = code;
    exec.SetProgram(program);
    exec.SetParameters(L"a b");
    EXPECT_FALSE(exec.Run()) << code;
    ASSERT_EQ(exec.reports.size(), 1u) << code;
    EXPECT_EQ(exec.reports[0], L"Error\n" + program + L"\na b\nOperation=\"\"\nFile=\"" + program +
                                   L"\"\nParamaters=\"a b\"")
        << code;
  }
}

// A fresh S_Exec has no verb, program or parameters, so each shows as empty. Code 4 takes the
// unknown form, and code 3 the known one.
TEST(S_ExecFailure, UnsetTextsShowAsEmptyQuotes) {
  S_Exec exec;
  EXPECT_EQ(exec.FailureMessage(4), L"Error\n\n\nOperation=\"\"\nFile=\"\"\nParamaters=\"\"");
  EXPECT_EQ(exec.FailureMessage(3), L"The specified path was not found.\nOperation=\"\"\nFile=\"\"\nParamaters=\"\"");
}

// Through the real shell, a missing .lnk passed as parameters fails with the file-not-found text.
TEST(S_ExecRealShell, AMissingEntryIsReportedWithTheShellsCode) {
  TempTree t;
  const std::wstring missing = t.Path(L"Deleted Shortcut.lnk");
  RealShellExec exec;
  exec.SetVerb(L"open");
  exec.SetParameters(missing);
  EXPECT_FALSE(exec.Run());
  ASSERT_EQ(exec.reports.size(), 1u);
  const std::wstring tail = L"\nOperation=\"open\"\nFile=\"\"\nParamaters=\"" + missing + L"\"";
  EXPECT_EQ(exec.reports[0], std::wstring(L"The specified file was not found.") + tail) << Narrow(exec.reports[0]);
}

// ---- FindProgram ----

// A file made for the test in a system folder, removed again afterwards.
class ScratchFile {
 public:
  // Creates or truncates the file and closes it at once. If creation fails, for example for lack
  // of rights in a system folder, made_ stays false and the destructor deletes nothing.
  explicit ScratchFile(std::wstring path) : path_(std::move(path)) {
    HANDLE h = ::CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    made_ = h != INVALID_HANDLE_VALUE;
    if (made_) ::CloseHandle(h);
  }
  ~ScratchFile() {
    if (made_) ::DeleteFileW(path_.c_str());
  }
  // Copying is deleted, so the file is removed only once.
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  [[nodiscard]] bool Made() const { return made_; }
  [[nodiscard]] const std::wstring& Path() const { return path_; }

 private:
  std::wstring path_;
  bool made_ = false;
};

// The process id and tick count make a collision with another run unlikely; for example,
// kelpa-sys-4321-987654.exe.
std::wstring UniqueName(const wchar_t* stem, const wchar_t* extension) {
  return std::wstring(stem) + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(::GetTickCount()) +
         extension;
}

// A bare name resolves to the Windows folder only when it ends in .exe, in any letter case. Other
// names, web addresses, missing names and the empty string come back unchanged.
TEST(FindProgram, FindsNamesInTheSystemFoldersOnlyForExeFiles) {
  const std::wstring windows = WithSeparator(GetSpecialFolder(CSIDL_WINDOWS));
  ASSERT_NE(windows, L"");
  struct Case {
    const wchar_t* name;
    std::wstring expected;
  } cases[] = {
      {L"notepad.exe", windows + L"notepad.exe"},
      {L"NOTEPAD.EXE", windows + L"NOTEPAD.EXE"},  // the extension is compared without regard to case
      {L"win.ini", L"win.ini"},  // in the Windows folder, but not a program
      {L"https://example.invalid/x", L"https://example.invalid/x"},
      {L"no-such-program-kelpa.exe", L"no-such-program-kelpa.exe"},
      {L"", L""},
  };
  // The win.ini case proves the .exe rule only if that file really is in the Windows folder.
  ASSERT_EQ(::GetFileAttributesW((windows + L"win.ini").c_str()) == INVALID_FILE_ATTRIBUTES, false)
      << "the prefix should have win.ini";
  for (const auto& c : cases) EXPECT_EQ(FindProgram(c.name), c.expected) << Narrow(c.name);
}

// A path names one file: when it is missing, a system program of the same name must not
// be started in its place.
TEST(FindProgram, AMissingPathStaysMissingWhateverItsFileName) {
  // A missing file named with a folder, a drive or an address comes back unchanged. This includes
  // forward slashes and the drive-relative C:notepad.exe.
  TempTree t;
  for (const std::wstring& path :
       {std::wstring(L"D:\\Tools\\cmd.exe"), t.Path(L"Tools\\cmd.exe"), t.Path(L"notepad.exe"),
        std::wstring(L"any\\folder\\notepad.exe"), std::wstring(L"C:notepad.exe"),
        std::wstring(L"https://example.invalid/notepad.exe"), std::wstring(L"Tools/notepad.exe")})
    EXPECT_EQ(FindProgram(path), path) << Narrow(path);
}

TEST(S_ExecRun, AMissingProgramPathIsRunAsGivenAndReportedAsNotFound) {
  TempTree t;
  const std::wstring missing = t.Path(L"notepad.exe");
  {
    RecordingExec exec;
    exec.shellResult = SE_ERR_FNF;
    exec.SetProgram(missing);
    EXPECT_FALSE(exec.Run());
    ASSERT_EQ(exec.calls.size(), 1u);
    EXPECT_EQ(exec.calls[0].file, missing);
  }
  // With the real shell, only once it is sure that no system program would start instead.
  ASSERT_EQ(FindProgram(missing), missing);
  RealShellExec exec;
  exec.SetVerb(L"open");
  exec.SetProgram(missing);
  EXPECT_FALSE(exec.Run());
  ASSERT_EQ(exec.reports.size(), 1u);
  EXPECT_EQ(exec.reports[0],
            L"The specified file was not found.\nOperation=\"open\"\nFile=\"" + missing + L"\"\nParamaters=\"\"");
}

// A bare name is never taken from the current folder, and one found nowhere else never reaches
// the shell, which would look for it there first.
TEST(S_ExecRun, ABareNameInTheCurrentFolderIsNeitherTakenNorHandedToTheShell) {
  TempTree t;
  const std::wstring name = UniqueName(L"kelpa-planted-", L".exe");
  // The files begin with MZ so they look like programs in the current folder.
  t.File(name, "MZ");
  t.File(L"explorer.exe", "MZ");
  testing_support::CurrentFolder current(t.Root());
  ASSERT_TRUE(current.ok());
  // Found nowhere else, the name comes back bare. Run then refuses to hand it to the shell and
  // reports file not found instead.
  EXPECT_EQ(FindProgram(name), name);
  RecordingExec exec;
  exec.SetProgram(name);
  EXPECT_FALSE(exec.Run());
  EXPECT_TRUE(exec.calls.empty()) << "the shell was handed a bare name";
  ASSERT_EQ(exec.reports.size(), 1u);
  EXPECT_EQ(exec.reports[0].substr(0, 32), L"The specified file was not found");
  // The explorer planted here is not the one that opens a folder.
  RecordingExec explore;
  // Explore still uses the Windows folder's explorer.exe, not the one planted in the current
  // folder.
  EXPECT_TRUE(explore.Explore(L"C:\\Some Folder"));
  ASSERT_EQ(explore.calls.size(), 1u);
  EXPECT_EQ(explore.calls[0].file, WithSeparator(GetSpecialFolder(CSIDL_WINDOWS)) + L"explorer.exe");
}

// A name present only in the system folder is found there, once a check confirms the Windows
// folder lacks it.
TEST(FindProgram, ASystemProgramOnlyInTheSystemFolderIsFoundThere) {
  const std::wstring windows = WithSeparator(GetSpecialFolder(CSIDL_WINDOWS));
  const std::wstring system = WithSeparator(GetSpecialFolder(CSIDL_SYSTEM));
  ScratchFile only(system + UniqueName(L"kelpa-sys-", L".exe"));
  ASSERT_TRUE(only.Made());
  const std::wstring name = only.Path().substr(system.size());
  ASSERT_EQ(::GetFileAttributesW((windows + name).c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(FindProgram(name), only.Path());
}

TEST(FindProgram, AnExistingPathComesBackAsIs) {
  TempTree t;
  const std::wstring tool = t.File(L"bin\\tool.exe");
  const std::wstring doc = t.File(L"readme.txt");
  EXPECT_EQ(FindProgram(tool), tool);
  EXPECT_EQ(FindProgram(doc), doc);
}

// The program files folder is searched first and for any file, even one inside a sub-folder. Once
// the shadow is deleted, the copy in the Windows folder is found again.
TEST(FindProgram, ANameInTheProgramFilesFolderWinsOverTheSystemFolders) {
  const std::wstring programFiles = WithSeparator(GetSpecialFolder(CSIDL_PROGRAM_FILES));
  ASSERT_NE(programFiles, L"");
  {
    ScratchFile tool(programFiles + UniqueName(L"kelpa-tool-", L".exe"));
    ASSERT_TRUE(tool.Made());
    EXPECT_EQ(FindProgram(tool.Path().substr(programFiles.size())), tool.Path());
  }
  {
    // Not only programs: any file there is found, and a name with a sub-folder too.
    const std::wstring folder = programFiles + UniqueName(L"kelpa-dir-", L"");
    // The folder is removed at the end of the block, after the file inside it has been deleted.
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    {
      ScratchFile doc(folder + L"\\notes.txt");
      ASSERT_TRUE(doc.Made());
      EXPECT_EQ(FindProgram(doc.Path().substr(programFiles.size())), doc.Path());
    }
    ::RemoveDirectoryW(folder.c_str());
  }
  // A name of the test's own in the Windows folder, shadowed while the same name lies in the
  // program files folder. Unique names: a run killed half-way leaves nothing a later run meets.
  const std::wstring windows = WithSeparator(GetSpecialFolder(CSIDL_WINDOWS));
  ScratchFile inWindows(windows + UniqueName(L"kelpa-sys-", L".exe"));
  ASSERT_TRUE(inWindows.Made());
  const std::wstring name = inWindows.Path().substr(windows.size());
  {
    ScratchFile shadow(programFiles + name);
    ASSERT_TRUE(shadow.Made());
    EXPECT_EQ(FindProgram(name), shadow.Path());
  }
  EXPECT_EQ(FindProgram(name), inWindows.Path());
}

}  // namespace
