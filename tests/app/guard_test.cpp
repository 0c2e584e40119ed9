/*
 * Tests the guard against a second start: the mutex name built from the program path, the failure
 * message, EnumWin's snapshot of top-level windows with its search by a piece of a class name or
 * title, and Prevent2S. Prevent2S holds a mutex named after the program file and tells whether
 * another copy held it first. On a second start it restores a visible window whose title holds the
 * key, or else reports the failure. The tests make real windows and mutexes on the shared desktop,
 * so the names carry the process id to keep them apart from other test programs.
 */
#include "app/guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Turns a wide string into printable text for failure messages.
std::string Narrow(const std::wstring& w) { return testing::PrintToString(w); }

std::wstring Pid() { return std::to_wstring(::GetCurrentProcessId()); }

// Every name carries the process id: other test programs share the desktop.
std::wstring ClassName() { return L"KelpaGuardTestClass" + Pid(); }

// The static initializer runs only on the first call, so later TopWindow constructions do not
// register the class again. If registration fails, the atom is 0 and window creation then fails,
// which the fixtures' null checks catch.
ATOM RegisterTestClass() {
  static ATOM atom = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    static const std::wstring name = ClassName();
    wc.lpszClassName = name.c_str();
    return ::RegisterClassW(&wc);
  }();
  return atom;
}

// A top-level window of the test's own class, destroyed with the holder.
class TopWindow {
 public:
  // The class uses DefWindowProcW, so the window does only what the system does by default. With
  // visible false the window stays hidden for the tests of hidden windows.
  TopWindow(const std::wstring& title, bool visible) {
    RegisterTestClass();
    wnd_ = ::CreateWindowExW(0, ClassName().c_str(), title.c_str(), WS_OVERLAPPEDWINDOW | (visible ? WS_VISIBLE : 0),
                             20, 20, 300, 200, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  }
  ~TopWindow() {
    if (wnd_) ::DestroyWindow(wnd_);
  }
  TopWindow(const TopWindow&) = delete;
  TopWindow& operator=(const TopWindow&) = delete;
  [[nodiscard]] HWND get() const { return wnd_; }

 private:
  // Null when creation failed; the destructor skips it then.
  HWND wnd_ = nullptr;
};

// ---- names and texts ----

TEST(MutexNameFor, ReplacesOnlyBackslashes) {
  // Only backslashes become underscores, so a UNC path's leading pair gives two underscores and
  // forward slashes pass through unchanged.
  EXPECT_EQ(MutexNameFor(L"C:\\Tools\\launch.exe"), L"C:_Tools_launch.exe");
  EXPECT_EQ(MutexNameFor(L"D:\\My Apps\\v1.2\\Kelpa.exe"), L"D:_My Apps_v1.2_Kelpa.exe");
  EXPECT_EQ(MutexNameFor(L"\\\\server\\share\\k.exe"), L"__server_share_k.exe");
  EXPECT_EQ(MutexNameFor(L"Z:/unix/style.exe"), L"Z:/unix/style.exe");
}

// Compared with the exact text: the three fixed lines, then two spaces, then the key.
TEST(SwitchFailureMessage, IsThreeLinesEndingInTwoSpacesAndTheKey) {
  EXPECT_EQ(SwitchFailureMessage(L"Kelpa"),
            L"このプログラムは複数起動することができません\n"
            L"起動されているものに切り替えようと試みましたが\n"
            L"切替えることができませんでした  Kelpa");
}

// ---- EnumWin ----

// Two visible windows and a hidden one of the test's class.
class EnumWinTest : public ::testing::Test {
 protected:
  // The token, the process id between # marks, is in all three titles, so a search for it finds
  // only this fixture's windows.
  EnumWinTest()
      : token_(L"#" + Pid() + L"#"),
        a_(L"Kelpa test A " + token_, true),
        b_(L"Kelpa test B " + token_, true),
        hidden_(L"Kelpa test H " + token_, false) {}

  // Stops the test when any of the three windows could not be created.
  void SetUp() override { ASSERT_TRUE(a_.get() && b_.get() && hidden_.get()); }

  // The snapshot indexes of the given windows, in snapshot order.
  static std::vector<size_t> IndexesOf(EnumWin& windows, std::initializer_list<HWND> wanted) {
    // Walks the whole snapshot, so the indexes come back in snapshot order, not in the order they
    // were asked for.
    std::vector<size_t> at;
    for (size_t i = 0; i < windows.GetCount(); ++i)
      if (std::find(wanted.begin(), wanted.end(), windows.HandleAt(i)) != wanted.end()) at.push_back(i);
    return at;
  }

  std::wstring token_;
  TopWindow a_, b_, hidden_;
};

TEST_F(EnumWinTest, TheSnapshotHoldsHandleClassAndTitleSideBySide) {
  // The tests read this object without calling Enumerate, so it already holds a snapshot.
  EnumWin windows;
  EXPECT_EQ(windows.IsVisibleOnly(), 0);
  const std::vector<size_t> at = IndexesOf(windows, {a_.get(), b_.get(), hidden_.get()});
  ASSERT_EQ(at.size(), 3u) << "without the flag hidden windows are listed too";
  for (size_t i : at) {
    EXPECT_EQ(windows.ClassNameAt(i), ClassName());
    wchar_t title[100]{};
    ::GetWindowTextW(windows.HandleAt(i), title, 100);
    EXPECT_EQ(windows.TitleAt(i), title);
  }
  const size_t count = windows.GetCount();
  // Indexes past the end, both the count itself and size_t(-1), give a null handle and empty
  // strings.
  EXPECT_EQ(windows.HandleAt(count), nullptr);
  EXPECT_EQ(windows.ClassNameAt(count), L"");
  EXPECT_EQ(windows.TitleAt(count), L"");
  EXPECT_EQ(windows.TitleAt(static_cast<size_t>(-1)), L"");
}

TEST_F(EnumWinTest, VisibleOnlySkipsHiddenWindows) {
  EnumWin windows;
  // No Enumerate call follows, yet the hidden window is absent in the next check.
  EXPECT_TRUE(windows.SetVisibleOnly(1));
  EXPECT_EQ(windows.IsVisibleOnly(), 1);
  EXPECT_EQ(IndexesOf(windows, {a_.get(), b_.get()}).size(), 2u);
  EXPECT_TRUE(IndexesOf(windows, {hidden_.get()}).empty());
}

TEST_F(EnumWinTest, FindFromFindsTheFirstMatchFromTheStartIndex) {
  EnumWin windows;
  const std::vector<size_t> at = IndexesOf(windows, {a_.get(), b_.get(), hidden_.get()});
  ASSERT_EQ(at.size(), 3u);
  const size_t count = windows.GetCount();

  // A value no real index takes, so the check shows that FindFrom wrote the index.
  size_t found = 12345;
  EXPECT_TRUE(windows.FindFrom(token_, &found));
  EXPECT_EQ(found, at[0]);
  EXPECT_TRUE(windows.FindFrom(token_, &found, at[0]));
  EXPECT_EQ(found, at[0]) << "the start index itself is searched";
  EXPECT_TRUE(windows.FindFrom(token_, &found, at[0] + 1));
  EXPECT_EQ(found, at[1]);
  EXPECT_TRUE(windows.FindFrom(token_, &found, at[2]));
  EXPECT_EQ(found, at[2]);
  // After a failed search, found holds the count, even when the start index lies past the end.
  EXPECT_FALSE(windows.FindFrom(token_, &found, at[2] + 1));
  EXPECT_EQ(found, count) << "a failed search leaves the count";
  found = 12345;
  EXPECT_FALSE(windows.FindFrom(token_, &found, count + 10));
  EXPECT_EQ(found, count);
  EXPECT_TRUE(windows.FindFrom(token_, nullptr, 0)) << "the place for the index is optional";
  EXPECT_FALSE(windows.FindFrom(L"no window has this " + token_, nullptr, 0));
}

TEST_F(EnumWinTest, FindFromMatchesClassNamesAndIsCaseSensitive) {
  EnumWin windows;
  const std::vector<size_t> at = IndexesOf(windows, {a_.get(), b_.get(), hidden_.get()});
  ASSERT_EQ(at.size(), 3u);
  size_t found = 0;
  // All three windows share the class, so a match by class name alone lands on the first of them.
  EXPECT_TRUE(windows.FindFrom(L"GuardTestClass" + Pid(), &found));
  EXPECT_EQ(found, at[0]) << "found by its class name only";

  size_t aAt = IndexesOf(windows, {a_.get()}).at(0);
  EXPECT_TRUE(windows.FindFrom(L"test A " + token_, &found));
  EXPECT_EQ(found, aAt);
  // Each of these differs from a real title or class name only in letter case, so they show that
  // the match is case sensitive. Each miss also sets found to the count.
  const std::wstring misses[] = {L"TEST A " + token_, L"kelpa test a " + token_, L"guardtestclass" + Pid()};
  for (const auto& text : misses) {
    EXPECT_FALSE(windows.FindFrom(text, &found)) << Narrow(text);
    EXPECT_EQ(found, windows.GetCount()) << Narrow(text);
  }
}

TEST_F(EnumWinTest, CountMatchesCountsEveryHitOnce) {
  EnumWin all;
  // An empty text is found in every entry, so it counts the whole snapshot.
  EXPECT_EQ(all.CountMatches(token_), 3u);
  EXPECT_EQ(all.CountMatches(L"Kelpa test A " + token_), 1u);
  EXPECT_EQ(all.CountMatches(L"kelpa test a " + token_), 0u);
  EXPECT_EQ(all.CountMatches(L""), all.GetCount()) << "an empty text is in every entry";

  EnumWin visible;
  visible.SetVisibleOnly(1);
  // The visible-only snapshot leaves out the hidden window, so two of the three match.
  EXPECT_EQ(visible.CountMatches(token_), 2u);
}

TEST_F(EnumWinTest, TheSnapshotIsTakenOnceUntilEnumeratedAgain) {
  EnumWin windows;
  ASSERT_EQ(windows.CountMatches(token_), 3u);
  {
    // Window C appears after the snapshot was taken and is counted only after Enumerate. It is
    // destroyed at the end of the block.
    TopWindow later(L"Kelpa test C " + token_, true);
    EXPECT_EQ(windows.CountMatches(token_), 3u) << "a snapshot does not follow new windows";
    EXPECT_TRUE(windows.Enumerate());
    EXPECT_EQ(windows.CountMatches(token_), 4u);
  }
}

// An empty desktop, as a snapshot that finds no windows sees it.
class EmptyEnumWin : public EnumWin {
 public:
  // A no-op that reports success leaves the snapshot empty, so every lookup takes its empty path.
  bool Enumerate() override { return true; }
};

TEST(EnumWinEmpty, NothingIsFoundOrCounted) {
  EmptyEnumWin windows;
  EXPECT_EQ(windows.GetCount(), 0u);
  EXPECT_EQ(windows.CountMatches(L""), 0u);
  // Preset to 7 so the check shows that the failed search wrote the count, which is 0 here.
  size_t found = 7;
  EXPECT_FALSE(windows.FindFrom(L"", &found));
  EXPECT_EQ(found, 0u);
  EXPECT_EQ(windows.HandleAt(0), nullptr);
}

// ---- Prevent2S ----

// A guard whose failure reports are kept instead of shown.
class RecordingGuard : public Prevent2S {
 public:
  std::vector<std::wstring> reports;

 protected:
  // Keeps the message instead of showing it, so the tests can count the reports and read them.
  void ReportFailure(const std::wstring& message) override { reports.push_back(message); }
};

// Builds the mutex name from this test program's full path, through the same MutexNameFor.
std::wstring OwnMutexName() {
  wchar_t path[MAX_PATH]{};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return MutexNameFor(path);
}

bool MutexExists(const std::wstring& name) {
  // SYNCHRONIZE access is enough to learn whether the mutex exists. The handle is closed at once
  // so that the check itself does not keep the mutex alive.
  HANDLE h = ::OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
  if (!h) return false;
  ::CloseHandle(h);
  return true;
}

TEST(Prevent2S, TheFirstGuardOfAProgramFileIsAloneAndASecondSeesIt) {
  const std::wstring name = OwnMutexName();
  // A mutex left over from an earlier test would make the first guard look like a second copy.
  ASSERT_FALSE(MutexExists(name)) << "no guard should be left from an earlier test";
  {
    RecordingGuard first;
    EXPECT_FALSE(first.IsAnotherRunning());
    EXPECT_TRUE(MutexExists(name)) << "the mutex is named after the program file";
    {
      // Opens the same named mutex, as a second start of the same file would.
      RecordingGuard second;
      EXPECT_TRUE(second.IsAnotherRunning());
      EXPECT_FALSE(first.IsAnotherRunning()) << "the first guard's status was taken at its creation";
    }
    EXPECT_TRUE(MutexExists(name)) << "the first guard still holds it";
  }
  // With both guards gone, no handle is left, so the mutex no longer exists and a new guard counts
  // as the first copy again.
  EXPECT_FALSE(MutexExists(name)) << "the last guard closes the mutex";
  RecordingGuard later;
  EXPECT_FALSE(later.IsAnotherRunning()) << "a start after the others ended runs as the first copy";
}

TEST(Prevent2S, AGuardWithAnotherMutexNameIsNotDisturbed) {
  // Another program file: its mutex does not count as a running copy of this one.
  HANDLE other = ::CreateMutexW(nullptr, FALSE, (OwnMutexName() + L".other").c_str());
  ASSERT_NE(other, nullptr);
  RecordingGuard guard;
  EXPECT_FALSE(guard.IsAnotherRunning());
  ::CloseHandle(other);
}

TEST(Prevent2S, TheWindowKeyIsKeptAndAnEmptyKeyChangesNothing) {
  RecordingGuard guard;
  EXPECT_EQ(guard.GetWindowKey(), L"");
  // An empty key is refused with false and leaves the stored key as it was.
  EXPECT_FALSE(guard.SetWindowKey(L""));
  EXPECT_EQ(guard.GetWindowKey(), L"");
  EXPECT_TRUE(guard.SetWindowKey(L"Kelpa"));
  EXPECT_FALSE(guard.SetWindowKey(L""));
  EXPECT_EQ(guard.GetWindowKey(), L"Kelpa");
}

TEST(Prevent2S, TheOnlyCopyGoesOnWithoutLookingForWindows) {
  RecordingGuard first;
  // A first copy goes on (false) and stores the key, with no report, even though no window has
  // that key.
  EXPECT_FALSE(first.CheckAndSwitch(L"no window has this " + Pid()));
  EXPECT_EQ(first.GetWindowKey(), L"no window has this " + Pid()) << "the key is stored all the same";
  EXPECT_TRUE(first.reports.empty());
}

TEST(Prevent2S, ASecondCopyThatFindsNoWindowReportsOnceAndEnds) {
  RecordingGuard first;
  RecordingGuard second;
  const std::wstring key = L"no window has this key " + Pid();
  // A second copy ends (true) and reports once with the message for its key. The first guard gets
  // no report.
  EXPECT_TRUE(second.CheckAndSwitch(key));
  ASSERT_EQ(second.reports.size(), 1u);
  EXPECT_EQ(second.reports[0], SwitchFailureMessage(key));
  EXPECT_TRUE(first.reports.empty());
}

TEST(Prevent2S, ASecondCopyWithoutAKeyEndsQuietly) {
  RecordingGuard first;
  RecordingGuard second;
  // With an empty key there is nothing to look for: the second copy still ends, and it makes no
  // report.
  EXPECT_TRUE(second.CheckAndSwitch(L""));
  EXPECT_TRUE(second.reports.empty());
}

TEST(Prevent2S, SwitchToRunningNeedsAKey) {
  RecordingGuard guard;
  // With no stored key, an empty argument leaves nothing to search for.
  EXPECT_FALSE(guard.SwitchToRunning(L""));
}

TEST(Prevent2S, SwitchToRunningRestoresAMinimisedWindowWhoseTitleHoldsTheKey) {
  const std::wstring key = L"Kelpa switch " + Pid();
  // The key is only part of the title, so a match by substring is enough to switch.
  TopWindow running(L"Kelpa menu " + key + L" (running)", true);
  ASSERT_NE(running.get(), nullptr);
  ::ShowWindow(running.get(), SW_MINIMIZE);
  ASSERT_TRUE(::IsIconic(running.get()));

  RecordingGuard guard;
  EXPECT_TRUE(guard.SwitchToRunning(key));
  EXPECT_FALSE(::IsIconic(running.get())) << "the window should be restored";
  EXPECT_TRUE(::IsWindowVisible(running.get()));
  EXPECT_EQ(guard.GetWindowKey(), key);

  // An empty key keeps using the stored one.
  ::ShowWindow(running.get(), SW_MINIMIZE);
  ASSERT_TRUE(::IsIconic(running.get()));
  EXPECT_TRUE(guard.SwitchToRunning(L""));
  EXPECT_FALSE(::IsIconic(running.get()));
}

TEST(Prevent2S, AHiddenWindowIsNotSwitchedTo) {
  const std::wstring key = L"Kelpa hidden " + Pid();
  TopWindow hidden(key, false);
  ASSERT_NE(hidden.get(), nullptr);
  RecordingGuard guard;
  // A hidden window is not switched to, even when its title is exactly the key.
  EXPECT_FALSE(guard.SwitchToRunning(key));
  EXPECT_FALSE(::IsWindowVisible(hidden.get())) << "the hidden window is left alone";
}

TEST(Prevent2S, ASecondCopyBringsTheRunningOneBackWithoutAReport) {
  const std::wstring key = L"Kelpa second start " + Pid();
  TopWindow running(key, true);
  ASSERT_NE(running.get(), nullptr);
  ::ShowWindow(running.get(), SW_MINIMIZE);
  ASSERT_TRUE(::IsIconic(running.get()));

  RecordingGuard first;
  RecordingGuard second;
  // The second copy finds the visible window and restores it, so it makes no report.
  EXPECT_TRUE(second.CheckAndSwitch(key));
  EXPECT_FALSE(::IsIconic(running.get()));
  EXPECT_TRUE(second.reports.empty());
}

}  // namespace
