/*
 * Tests how an entry path becomes a shell request and how that request is then carried out.
 * ActionsFor tells which actions an entry offers. PlanEntryAction turns an action and a path into
 * a ShellRequest, reading shortcuts and testing existence through injected callbacks (FakeDisk)
 * or, without them, the real disk. EntryLauncher::Run executes a request through overridable shell
 * calls, which RecordingLauncher captures instead of reaching the shell. ShellRequestRunner runs a
 * request on a thread of its own and posts a failed outcome to a window, where TakeOutcome
 * recovers it from the message.
 */
#include "launch/entry_actions.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "launch/shortcut.h"
#include "scoped_override.h"
#include "temp_tree.h"
#include "util/system.h"
#include "win/handles.h"
#include "win/window.h"

namespace {

using testing_support::TempTree;
using Kind = ShellRequest::Kind;

// Each case gives the three EntryActions flags in declaration order. A trailing separator marks a
// folder, which offers only the middle flag whatever its name. The .lnk test ignores case, so
// TOOL.LNK offers the third flag just as Tool.lnk does. An empty path offers nothing.
TEST(EntryActions, WhatEachKindOfEntryOffers) {
  struct Case {
    const wchar_t* path;
    EntryActions offered;
  } const cases[] = {
      {L"C:\\Apps\\Tool.exe", {true, true, false}},
      {L"C:\\Apps\\Tool.lnk", {true, true, true}},
      {L"C:\\Apps\\TOOL.LNK", {true, true, true}},
      {L"C:\\Apps\\notes.txt", {true, true, false}},
      {L"C:\\Users\\u\\Desktop\\", {false, true, false}},
      {L"C:\\Links.lnk\\", {false, true, false}},  // a folder, whatever its name
      {L"", {false, false, false}},
  };
  // The path is printed as a std::wstring so that a failing case names it readably.
  for (const auto& c : cases) EXPECT_EQ(ActionsFor(c.path), c.offered) << testing::PrintToString(std::wstring(c.path));
}

// A disk of the case's own: which files exist and what each shortcut names.
struct FakeDisk {
  // Paths that count as existing. The lookup is exact, so letter case and separators must match
  // the text that PlanEntryAction asks about.
  std::set<std::wstring> files;
  // Maps a shortcut to what it names. A .lnk that is listed in files but absent here reads as
  // unreadable, as Broken.lnk does.
  std::map<std::wstring, ShortcutTarget> links;
  // The returned lambdas capture this, so the FakeDisk must outlive every call made through them.
  // Here both live within the test that owns the disk.
  ShortcutReader Reader() const {
    return [this](const std::wstring& lnk) -> std::optional<ShortcutTarget> {
      auto it = links.find(lnk);
      if (it == links.end()) return std::nullopt;
      return it->second;
    };
  }
  ExistsTest Exists() const {
    return [this](const std::wstring& path) { return files.count(path) > 0; };
  }
};

// Builds a ShellRequest field by field. The defaults are empty parameters, an empty directory and
// SW_SHOWNORMAL, so a case names only what differs.
ShellRequest Request(Kind kind, std::wstring verb, std::wstring file, std::wstring parameters = L"",
                     std::wstring directory = L"", int show = SW_SHOWNORMAL) {
  ShellRequest r;
  r.kind = kind;
  r.verb = std::move(verb);
  r.file = std::move(file);
  r.parameters = std::move(parameters);
  r.directory = std::move(directory);
  r.show = show;
  return r;
}

// Tool.lnk carries arguments, a folder and a show state, which only the elevated run takes over.
// Gone.lnk names a target missing from the disk. Broken.lnk exists but has no link entry, so
// reading it fails. An expected ShellRequest{} means the action does not apply to that entry.
TEST(PlanEntryAction, WhatEachActionHandsToTheShell) {
  FakeDisk disk;
  disk.files = {L"C:\\Apps\\Tool.exe", L"C:\\Menu\\Tool.lnk", L"C:\\Menu\\Gone.lnk", L"C:\\Menu\\Broken.lnk",
                L"C:\\Menu\\Docs", L"C:\\"};
  // Fields in order: target path, arguments, working folder, show state.
  disk.links[L"C:\\Menu\\Tool.lnk"] = {L"C:\\Apps\\Tool.exe", L"/fast \"a b\"", L"C:\\Work", SW_SHOWMAXIMIZED};
  disk.links[L"C:\\Menu\\Gone.lnk"] = {L"C:\\Old\\Gone.exe", L"-x", L"", SW_SHOWNORMAL};
  using A = EntryAction;
  struct Case {
    const char* what;
    EntryAction action;
    const wchar_t* path;
    ShellRequest expected;
  } const cases[] = {
      {"a program runs elevated as it is", A::kRunAsAdministrator, L"C:\\Apps\\Tool.exe",
       Request(Kind::kRun, L"runas", L"C:\\Apps\\Tool.exe")},
      {"a shortcut runs its target elevated, as the link starts it", A::kRunAsAdministrator, L"C:\\Menu\\Tool.lnk",
       Request(Kind::kRun, L"runas", L"C:\\Apps\\Tool.exe", L"/fast \"a b\"", L"C:\\Work", SW_SHOWMAXIMIZED)},
      {"a shortcut whose target is gone starts nothing", A::kRunAsAdministrator, L"C:\\Menu\\Gone.lnk",
       Request(Kind::kNotFound, L"runas", L"C:\\Old\\Gone.exe", L"-x")},
      {"a shortcut that cannot be read starts nothing", A::kRunAsAdministrator, L"C:\\Menu\\Broken.lnk",
       Request(Kind::kNotFound, L"runas", L"C:\\Menu\\Broken.lnk")},
      {"a program removed since the list was built", A::kRunAsAdministrator, L"C:\\Apps\\Removed.exe",
       Request(Kind::kNotFound, L"runas", L"C:\\Apps\\Removed.exe")},
      {"a folder is not run", A::kRunAsAdministrator, L"C:\\Menu\\Docs\\", ShellRequest{}},
      {"the location of a program", A::kOpenLocation, L"C:\\Apps\\Tool.exe",
       Request(Kind::kShowInFolder, L"open", L"C:\\Apps\\Tool.exe")},
      {"the location of a shortcut is its own folder", A::kOpenLocation, L"C:\\Menu\\Tool.lnk",
       Request(Kind::kShowInFolder, L"open", L"C:\\Menu\\Tool.lnk")},
      {"a folder entry is shown without its separator", A::kOpenLocation, L"C:\\Menu\\Docs\\",
       Request(Kind::kShowInFolder, L"open", L"C:\\Menu\\Docs")},
      {"a drive keeps its root", A::kOpenLocation, L"C:\\", Request(Kind::kShowInFolder, L"open", L"C:\\")},
      {"the location of a removed entry", A::kOpenLocation, L"C:\\Apps\\Removed.exe",
       Request(Kind::kNotFound, L"open", L"C:\\Apps\\Removed.exe")},
      {"the location of a shortcut's target", A::kOpenTargetLocation, L"C:\\Menu\\Tool.lnk",
       Request(Kind::kShowInFolder, L"open", L"C:\\Apps\\Tool.exe")},
      {"the location of a target that is gone", A::kOpenTargetLocation, L"C:\\Menu\\Gone.lnk",
       Request(Kind::kNotFound, L"open", L"C:\\Old\\Gone.exe")},
      {"a program has no target", A::kOpenTargetLocation, L"C:\\Apps\\Tool.exe", ShellRequest{}},
  };
  // Each case builds fresh reader and exists callbacks over the same disk, and the what text names
  // a failing case.
  for (const auto& c : cases)
    EXPECT_EQ(PlanEntryAction(c.action, c.path, disk.Reader(), disk.Exists()), c.expected) << c.what;
}

// Uses the real shell-link code, so COM must be initialised on this thread first. The target is
// compared ordinally without regard to case, so only letter case may differ from the program path.
TEST(ReadShortcut, GivesTheTargetAndArgumentsOfALinkAndNothingForOtherFiles) {
  win::CoInit com;
  ASSERT_TRUE(com.ok());
  TempTree t;
  const std::wstring program = t.File(L"apps\\Tool.exe");
  const std::wstring lnk = t.Path(L"Tool.lnk");
  ASSERT_TRUE(CreateShortcut(lnk, program, L"-n 1"));
  const std::optional<ShortcutTarget> target = ReadShortcut(lnk);
  ASSERT_TRUE(target.has_value());
  EXPECT_EQ(::CompareStringOrdinal(target->path.c_str(), -1, program.c_str(), -1, TRUE), CSTR_EQUAL)
      << testing::PrintToString(target->path);
  EXPECT_EQ(target->arguments, L"-n 1");
  // A file that is not a link and a file that does not exist both read as nullopt.
  EXPECT_EQ(ReadShortcut(program), std::nullopt) << "not a shortcut";
  EXPECT_EQ(ReadShortcut(t.Path(L"Missing.lnk")), std::nullopt);
}

TEST(PlanEntryAction, OnTheDiskAShortcutWhoseTargetWasRemovedStartsNothing) {
  win::CoInit com;
  ASSERT_TRUE(com.ok());
  TempTree t;
  const std::wstring program = t.File(L"apps\\Tool.exe");
  const std::wstring lnk = t.Path(L"Tool.lnk");
  ASSERT_TRUE(CreateShortcut(lnk, program));
  // Without a reader and an exists test, PlanEntryAction reads the real disk.
  const ShellRequest before = PlanEntryAction(EntryAction::kRunAsAdministrator, lnk);
  EXPECT_EQ(before.kind, Kind::kRun);
  EXPECT_EQ(before.verb, L"runas");
  EXPECT_EQ(::CompareStringOrdinal(before.file.c_str(), -1, program.c_str(), -1, TRUE), CSTR_EQUAL);
  ASSERT_TRUE(::DeleteFileW(program.c_str()));
  // Once the target is deleted, the plan becomes kNotFound but still names the target file.
  const ShellRequest after = PlanEntryAction(EntryAction::kRunAsAdministrator, lnk);
  EXPECT_EQ(after.kind, Kind::kNotFound);
  EXPECT_EQ(::CompareStringOrdinal(after.file.c_str(), -1, program.c_str(), -1, TRUE), CSTR_EQUAL);
  EXPECT_EQ(PlanEntryAction(EntryAction::kOpenTargetLocation, lnk).kind, Kind::kNotFound);
  // The shortcut file itself remains, so its own location can still be shown.
  EXPECT_EQ(PlanEntryAction(EntryAction::kOpenLocation, lnk).kind, Kind::kShowInFolder);
}

// Keeps what would reach the shell and answers as told.
class RecordingLauncher : public EntryLauncher {
 public:
  // One captured SHELLEXECUTEINFOW. The strings are copied, so they outlive the call.
  struct Call {
    ULONG mask;
    HWND owner;
    std::wstring verb, file, parameters, directory;
    int show;
  };
  std::vector<Call> calls;
  std::vector<std::wstring> selected;
  // Returned by CallShellExecuteEx. The value false sends Run down its failure path, where error
  // and instApp shape the outcome.
  bool executeResult = true;
  DWORD error = 0;
  // Written into hInstApp on each call, where the shell leaves its result code.
  INT_PTR instApp = 42;
  // Answer to the folder-and-select call. A failure makes Run fall back to explorer.exe through
  // CallShellExecuteEx.
  HRESULT selectResult = S_OK;

 protected:
  bool CallShellExecuteEx(SHELLEXECUTEINFOW& info) override {
    // A null pointer becomes the text <null>, so a test can tell an absent string from an empty
    // one.
    auto text = [](const wchar_t* s) { return s ? std::wstring(s) : std::wstring(L"<null>"); };
    calls.push_back({info.fMask, info.hwnd, text(info.lpVerb), text(info.lpFile), text(info.lpParameters),
                     text(info.lpDirectory), info.nShow});
    info.hInstApp = reinterpret_cast<HINSTANCE>(instApp);
    return executeResult;
  }
  DWORD LastError() override { return error; }
  HRESULT CallOpenFolderAndSelect(const std::wstring& path) override {
    selected.push_back(path);
    return selectResult;
  }
};

TEST(EntryLauncher, RunsElevatedWithoutTheShellsOwnFailureBox) {
  RecordingLauncher launcher;
  // A made-up handle that is only compared and never used as a window.
  const HWND owner = reinterpret_cast<HWND>(0x1234);
  const ShellOutcome outcome =
      launcher.Run(Request(Kind::kRun, L"runas", L"C:\\Apps\\Tool.exe", L"-x", L"C:\\Work", SW_SHOWMAXIMIZED), owner);
  EXPECT_EQ(outcome.result, ShellOutcome::Result::kDone);
  ASSERT_EQ(launcher.calls.size(), 1u);
  const auto& call = launcher.calls[0];
  EXPECT_EQ(call.verb, L"runas");
  EXPECT_EQ(call.file, L"C:\\Apps\\Tool.exe");
  EXPECT_EQ(call.parameters, L"-x");
  EXPECT_EQ(call.directory, L"C:\\Work");
  EXPECT_EQ(call.show, SW_SHOWMAXIMIZED);
  EXPECT_EQ(call.owner, owner);
  // Without SEE_MASK_FLAG_NO_UI, a failure would appear as the shell's own box rather than
  // returning as an outcome.
  EXPECT_TRUE(call.mask & SEE_MASK_FLAG_NO_UI) << "the shell's own box would have no owner the user sees";
  EXPECT_TRUE(launcher.selected.empty());

  // Empty parameters and an empty directory must reach the shell as null pointers.
  RecordingLauncher plain;
  (void)plain.Run(Request(Kind::kRun, L"runas", L"C:\\Apps\\Tool.exe"), nullptr);
  ASSERT_EQ(plain.calls.size(), 1u);
  EXPECT_EQ(plain.calls[0].parameters, L"<null>") << "no parameters are passed as absent";
  EXPECT_EQ(plain.calls[0].directory, L"<null>");
}

// A declined elevation prompt gives ERROR_CANCELLED and ends as kCancelled with no message, even
// though hInstApp reports access denied. Other errors end as kFailed, with the error's text
// followed by the Operation, File and Paramaters lines.
TEST(EntryLauncher, AFailureIsToldAndACancelIsNot) {
  struct Case {
    const char* what;
    DWORD error;
    INT_PTR instApp;
    ShellOutcome::Result result;
    const wchar_t* message;
  } const cases[] = {
      {"the elevation prompt declined", ERROR_CANCELLED, SE_ERR_ACCESSDENIED, ShellOutcome::Result::kCancelled, L""},
      {"no association", ERROR_NO_ASSOCIATION, SE_ERR_NOASSOC, ShellOutcome::Result::kFailed,
       L"There is no application associated with the given file name extension.\nOperation=\"runas\"\n"
       L"File=\"C:\\Apps\\a.txt\"\nParamaters=\"\""},
      {"access denied", ERROR_ACCESS_DENIED, SE_ERR_ACCESSDENIED, ShellOutcome::Result::kFailed,
       L"The operating system denied access to the specified file.\nOperation=\"runas\"\n"
       L"File=\"C:\\Apps\\a.txt\"\nParamaters=\"\""},
  };
  for (const auto& c : cases) {
    RecordingLauncher launcher;
    launcher.executeResult = false;
    launcher.error = c.error;
    launcher.instApp = c.instApp;
    const ShellOutcome outcome = launcher.Run(Request(Kind::kRun, L"runas", L"C:\\Apps\\a.txt"), nullptr);
    EXPECT_EQ(outcome.result, c.result) << c.what;
    EXPECT_EQ(outcome.message, c.message) << c.what;
  }
}

// A kNotFound plan is answered from the request alone, as the file-not-found text with its verb,
// file and parameters. Neither shell call is made.
TEST(EntryLauncher, AMissingTargetIsToldAndNothingIsAskedOfTheShell) {
  RecordingLauncher launcher;
  const ShellOutcome outcome =
      launcher.Run(Request(Kind::kNotFound, L"runas", L"C:\\Old\\Gone.exe", L"-x"), nullptr);
  EXPECT_EQ(outcome.result, ShellOutcome::Result::kFailed);
  EXPECT_EQ(outcome.message,
            L"The specified file was not found.\nOperation=\"runas\"\nFile=\"C:\\Old\\Gone.exe\"\nParamaters=\"-x\"");
  EXPECT_TRUE(launcher.calls.empty());
  EXPECT_TRUE(launcher.selected.empty());
}

// When the select call succeeds, nothing more is done. On E_NOTIMPL, Run starts explorer.exe from
// the Windows folder with /select, and the quoted path, and the result still counts as done.
TEST(EntryLauncher, ShowsInTheFolderAndFallsBackToExplorerSelect) {
  RecordingLauncher shown;
  EXPECT_EQ(shown.Run(Request(Kind::kShowInFolder, L"open", L"C:\\Apps\\Tool.exe"), nullptr).result,
            ShellOutcome::Result::kDone);
  EXPECT_EQ(shown.selected, std::vector<std::wstring>{L"C:\\Apps\\Tool.exe"});
  EXPECT_TRUE(shown.calls.empty());

  RecordingLauncher refused;
  refused.selectResult = E_NOTIMPL;
  EXPECT_EQ(refused.Run(Request(Kind::kShowInFolder, L"open", L"C:\\Apps\\Tool.exe"), nullptr).result,
            ShellOutcome::Result::kDone);
  ASSERT_EQ(refused.calls.size(), 1u);
  std::wstring windows = GetSpecialFolder(CSIDL_WINDOWS);
  // A separator is added only when the folder text lacks one.
  if (!windows.empty() && windows.back() != L'\\') windows += L'\\';
  EXPECT_EQ(refused.calls[0].file, windows + L"explorer.exe") << "the Windows folder's own, not the search path's";
  EXPECT_EQ(refused.calls[0].parameters, L"/select,\"C:\\Apps\\Tool.exe\"");
  EXPECT_EQ(refused.calls[0].verb, L"open");
}

// A window of the test's own that keeps the runner's failures.
class OutcomeWindow {
 public:
  // The window is message-only (its parent is HWND_MESSAGE), so it can take posted messages but is
  // never shown.
  OutcomeWindow() : wnd_(::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr)) {}
  ~OutcomeWindow() { ::DestroyWindow(wnd_); }
  HWND Hwnd() const { return wnd_; }
  // Waits for the message and takes its outcome; null when it did not come.
  std::unique_ptr<ShellOutcome> Wait(UINT message) {
    // Up to 2000 rounds of at most 10 ms each bound the wait to about 20 s. With no handles,
    // MsgWaitForMultipleObjects only sleeps until a posted message arrives or the slice ends.
    for (int i = 0; i < 2000; ++i) {
      MSG msg;
      // TakeOutcome turns the message's lParam into an owned ShellOutcome.
      if (::PeekMessageW(&msg, wnd_, message, message, PM_REMOVE)) return ShellRequestRunner::TakeOutcome(msg.lParam);
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_POSTMESSAGE);
    }
    return nullptr;
  }

 private:
  HWND wnd_;
};

// A launcher that fails once it is let go and tells when it has been dropped.
class GatedLauncher : public EntryLauncher {
 public:
  // The handles are not owned here; the test's win::Handle objects close them.
  GatedLauncher(HANDLE gate, HANDLE dropped) : gate_(gate), dropped_(dropped) {}
  // The test waits on this signal before it looks for a posted message.
  ~GatedLauncher() override { ::SetEvent(dropped_); }

 protected:
  // Blocks until the test opens the gate, so Stop can come while the request is still in flight.
  // The call then fails.
  bool CallShellExecuteEx(SHELLEXECUTEINFOW&) override {
    ::WaitForSingleObject(gate_, INFINITE);
    return false;
  }
  DWORD LastError() override { return ERROR_FILE_NOT_FOUND; }

 private:
  HANDLE gate_, dropped_;
};

// Runs both orders. Without Stop, the failure reaches the window with the file in its message.
// With Stop before the gate opens, nothing is posted. Awaiting dropped first puts the message
// check after the launcher is gone.
TEST(ShellRequestRunner, AFailureComesBackToTheWindowButNotAfterStop) {
  constexpr UINT kMessage = WM_APP + 7;
  for (bool stopFirst : {false, true}) {
    OutcomeWindow window;
    // Manual-reset events, created unsignalled.
    win::Handle gate(::CreateEventW(nullptr, TRUE, FALSE, nullptr)), dropped(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ShellRequestRunner runner;
    // The factory captures the handles by reference, and the runner calls it to make its launcher.
    runner.SetLauncherFactory([&] { return std::make_unique<GatedLauncher>(gate.get(), dropped.get()); });
    ASSERT_TRUE(runner.Start(Request(Kind::kRun, L"runas", L"C:\\Apps\\Tool.exe"), window.Hwnd(), kMessage));
    if (stopFirst) runner.Stop();
    ::SetEvent(gate.get());
    ASSERT_EQ(::WaitForSingleObject(dropped.get(), 20000), WAIT_OBJECT_0);
    MSG msg;
    if (stopFirst) {
      EXPECT_FALSE(::PeekMessageW(&msg, window.Hwnd(), kMessage, kMessage, PM_REMOVE)) << "posted after Stop";
    } else {
      std::unique_ptr<ShellOutcome> outcome = window.Wait(kMessage);
      ASSERT_NE(outcome, nullptr);
      EXPECT_EQ(outcome->result, ShellOutcome::Result::kFailed);
      EXPECT_NE(outcome->message.find(L"File=\"C:\\Apps\\Tool.exe\""), std::wstring::npos);
    }
  }
}

// A launcher whose shell call throws, as a failing allocation would.
class ThrowingLauncher : public EntryLauncher {
 protected:
  // Throws from inside the shell call, on the request's own thread.
  bool CallShellExecuteEx(SHELLEXECUTEINFOW&) override { throw std::runtime_error("no memory for the request"); }
};

// The failure reporter is replaced for this test. The exception must come back as exactly one line
// naming the file and the exception's text, with nothing posted. The mutex guards lines because
// the reporter runs on the request's thread.
TEST(ShellRequestRunner, WhatARequestsThreadThrowsIsReportedAndNothingIsPosted) {
  constexpr UINT kMessage = WM_APP + 8;
  std::mutex lock;
  std::vector<std::wstring> lines;
  win::Handle reported(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  testing_support::ScopedOverride<win::FailureReporter> reporter{win::SetFailureReporter, [&](const std::wstring& line) {
    std::lock_guard<std::mutex> hold(lock);
    lines.push_back(line);
    ::SetEvent(reported.get());
  }};
  OutcomeWindow window;
  {
    // The runner lives only in this block, so it is gone before the lines and the window are
    // checked.
    ShellRequestRunner runner;
    runner.SetLauncherFactory([] { return std::make_unique<ThrowingLauncher>(); });
    ASSERT_TRUE(runner.Start(Request(Kind::kRun, L"runas", L"C:\\Apps\\Tool.exe"), window.Hwnd(), kMessage));
    ASSERT_EQ(::WaitForSingleObject(reported.get(), 20000), WAIT_OBJECT_0);
  }
  std::lock_guard<std::mutex> hold(lock);
  EXPECT_EQ(lines, std::vector<std::wstring>{L"shell request for C:\\Apps\\Tool.exe: no memory for the request"});
  MSG msg;
  EXPECT_FALSE(::PeekMessageW(&msg, window.Hwnd(), kMessage, kMessage, PM_REMOVE));
}

}  // namespace
