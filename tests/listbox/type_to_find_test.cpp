#include "listbox/type_to_find.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "listbox/drag_list.h"
#include "scoped_override.h"

namespace {

using testing_support::FakeClock;

// The names as shown; the list box's own strings are paths and must not be searched.
const std::vector<std::wstring> kShown = {L"Control Panel", L"Nib", L"Notepad", L"ゲーム", L"メモ帳", L"Notes"};

struct Typist {
  TypeToFind search;
  int current = -1;
  std::vector<std::wstring> shown = kShown;
  // Types the characters one by one; the selection follows as the list would let it.
  TypeToFind::Step Type(const std::wstring& text) {
    TypeToFind::Step step;
    for (wchar_t c : text) {
      step = search.OnChar(c, current, static_cast<int>(shown.size()), [this](int i) { return shown[static_cast<size_t>(i)]; });
      if (step.index >= 0) current = step.index;
    }
    return step;
  }
};

TEST(TypeToFind, TypedTextSelectsTheFirstShownNameStartingWithIt) {
  FakeClock clock;
  struct Case {
    const wchar_t* typed;
    int start, selected;
  } const cases[] = {
      {L"no", -1, 2},   {L"NO", -1, 2},   {L"n", -1, 1},       {L"notes", -1, 5},  {L"ｹﾞｰﾑ", -1, 3},
      {L"げーむ", -1, 3}, {L"ﾒﾓ", -1, 4},   {L"めも", 0, 4},       {L"c", 3, 0},  // wraps round
      {L"note", -1, 2},  // a longer text keeps the selected entry while it matches
  };
  for (const auto& c : cases) {
    Typist t;
    t.current = c.start;
    TypeToFind::Step last = t.Type(c.typed);
    EXPECT_EQ(t.current, c.selected) << "typed " << testing::PrintToString(std::wstring(c.typed));
    EXPECT_FALSE(last.beep);
  }
}

TEST(TypeToFind, APauseOfASecondStartsANewSearchAndTheSameLetterMovesOn) {
  FakeClock clock;
  Typist t;
  t.Type(L"n");
  EXPECT_EQ(t.current, 1);
  clock.AdvanceMs(1000);  // still the same search
  t.Type(L"o");
  EXPECT_EQ(t.current, 2);
  EXPECT_EQ(t.search.Text(), L"no");
  clock.AdvanceMs(1001);
  t.Type(L"n");  // a new search, from the best match again
  EXPECT_EQ(t.search.Text(), L"n");
  EXPECT_EQ(t.current, 1);
  std::vector<int> walked;
  for (int n = 0; n < 3; ++n) {
    clock.AdvanceMs(1500);
    t.Type(L"n");  // the same letter again: on from the selected entry
    walked.push_back(t.current);
  }
  EXPECT_EQ(walked, (std::vector<int>{2, 5, 1}));  // round again
}

TEST(TypeToFind, NoMatchKeepsTheSelectionAndBeepsOncePerKey) {
  FakeClock clock;
  Typist t;
  t.Type(L"not");
  ASSERT_EQ(t.current, 2);
  TypeToFind::Step step = t.Type(L"x");
  EXPECT_TRUE(step.handled);
  EXPECT_TRUE(step.beep);
  EXPECT_EQ(step.index, -1);
  EXPECT_EQ(t.current, 2);
  // "g" starts the reading of ゲーム, "ga" is no reading of it.
  Typist kana;
  step = kana.Type(L"g");
  EXPECT_FALSE(step.beep);
  EXPECT_EQ(kana.current, 3);
  step = kana.Type(L"a");
  EXPECT_TRUE(step.beep);
  EXPECT_EQ(kana.current, 3);
}

TEST(TypeToFind, BackspaceShortensTheText) {
  FakeClock clock;
  Typist t;
  t.Type(L"notx");
  EXPECT_EQ(t.current, 2);
  TypeToFind::Step step = t.Type(L"\b");
  EXPECT_EQ(t.search.Text(), L"not");
  EXPECT_FALSE(step.beep);
  t.Type(L"es");
  EXPECT_EQ(t.current, 5);
  t.Type(L"\b\b\b");  // "no": Notes still matches and stays
  EXPECT_EQ(t.current, 5);
  t.Type(L"\b\b\b");  // empty: nothing moves, nothing beeps
  EXPECT_EQ(t.search.Text(), L"");
  EXPECT_EQ(t.current, 5);
  // A character beyond the basic plane goes as a whole.
  t.Type(L"no\U0001F600");
  EXPECT_EQ(t.search.Text(), L"no\U0001F600");
  t.Type(L"\b");
  EXPECT_EQ(t.search.Text(), L"no");
}

TEST(TypeToFind, WordsAndInitialsFindToo_TheBestTierFirstThenTheMostUsed) {
  FakeClock clock;
  const std::vector<std::wstring> shown = {L"Code Runner", L"Visual Studio Code", L"Notes One", L"Notes Two",
                                           L"PowerShell"};
  struct Case {
    const wchar_t* typed;
    int usedMost;  // -1: nothing used
    MatchTier lowest;
    int selected;  // -1: none
    bool beep;     // at the last key
  } const cases[] = {
      {L"studio", -1, MatchTier::kInitials, 1, false}, {L"shell", -1, MatchTier::kInitials, 4, false},
      {L"ps", -1, MatchTier::kInitials, 4, false},     {L"vsc", -1, MatchTier::kInitials, 1, false},
      {L"code", 1, MatchTier::kInitials, 0, false},  // a start beats a word start, however used
      {L"notes", -1, MatchTier::kInitials, 2, false},  {L"notes", 3, MatchTier::kInitials, 3, false},
      {L"studio", -1, MatchTier::kStart, -1, true},  // a list found by name start alone
      {L"ps", -1, MatchTier::kWordStart, 4, true},   // "p" found PowerShell, "ps" nothing more
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.typed)) + " used most " + std::to_string(c.usedMost));
    TypeToFind search;
    TypeToFind::Entries entries{static_cast<int>(shown.size()), [&](int i) { return shown[static_cast<size_t>(i)]; },
                                [&](int i) { return i == c.usedMost ? 1.0 : 0.0; }, c.lowest};
    TypeToFind::Step step;
    int current = -1;
    for (wchar_t ch : std::wstring(c.typed)) {
      step = search.OnChar(ch, 100, current, entries);
      if (step.index >= 0) current = step.index;
    }
    EXPECT_EQ(current, c.selected);
    EXPECT_EQ(step.beep, c.beep);
  }
}

TEST(TypeToFind, TheSameLetterAgainWalksTheMatchesInRankOrder) {
  const std::vector<std::wstring> shown = {L"Nib", L"Open Notes", L"Notepad", L"Notes"};
  TypeToFind search;
  // Notes is used most: it comes first, then the other starts in list order, then the word start.
  TypeToFind::Entries entries{static_cast<int>(shown.size()), [&](int i) { return shown[static_cast<size_t>(i)]; },
                              [](int i) { return i == 3 ? 2.0 : 0.0; }, MatchTier::kInitials};
  std::vector<int> walked;
  int current = -1;
  uint32_t when = 1000;
  for (int n = 0; n < 5; ++n, when += 2000) {
    const TypeToFind::Step step = search.OnChar(L'n', when, current, entries);
    if (step.index >= 0) current = step.index;
    walked.push_back(current);
  }
  EXPECT_EQ(walked, (std::vector<int>{3, 0, 2, 1, 3}));
}

TEST(TypeToFind, ControlCharactersAreLeftToTheList) {
  FakeClock clock;
  Typist t;
  for (wchar_t c : {L'\r', L'\x1b', L'\t', L'\x01', L'\x7f'}) {
    TypeToFind::Step step = t.Type(std::wstring(1, c));
    EXPECT_FALSE(step.handled) << static_cast<int>(c);
  }
  EXPECT_TRUE(t.Type(L" ").handled);  // a space belongs to names such as "Tom & Jerry"
}

// A parent that counts the selection-change notifications of its list.
// The program's icon list as a child of a top-level window whose procedure is `proc`, as the
// dialog holds it; the window goes with this object.
struct IconListIn {
  IconListIn(WNDPROC proc, const wchar_t* className) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = className;
    ::RegisterClassW(&wc);
    parent = ::CreateWindowExW(0, className, L"", WS_OVERLAPPEDWINDOW, 0, 0, 300, 300, nullptr, nullptr,
                               wc.hInstance, nullptr);
    if (!parent) return;
    attached = list.Attach(::CreateWindowExW(0, L"LISTBOX", L"",
                                             WS_CHILD | WS_VISIBLE | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS,
                                             0, 0, 200, 200, parent, reinterpret_cast<HMENU>(7), wc.hInstance, nullptr));
    if (attached) list.SubclassWindow();
  }
  IconListIn(const IconListIn&) = delete;
  IconListIn& operator=(const IconListIn&) = delete;
  ~IconListIn() {
    if (parent) ::DestroyWindow(parent);
  }
  [[nodiscard]] bool ok() const { return parent && attached; }

  HWND parent = nullptr;
  bool attached = false;
  ListBoxDragD_EMF list;
};

int g_selChanges = 0;
LRESULT CALLBACK CountingParent(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND && HIWORD(wp) == LBN_SELCHANGE) ++g_selChanges;
  return ::DefWindowProcW(wnd, msg, wp, lp);
}

TEST(TypeToFind, CharactersSentToTheIconListSelectByShownNameAndNotifyAsAClick) {
  FakeClock clock;
  IconListIn host(CountingParent, L"KelpaTypeToFindParent");
  ASSERT_TRUE(host.ok());
  ListBoxDragD_EMF& list = host.list;
  // Item strings are paths whose start differs from the names shown.
  list.SetODLB_D({L"C:\\P\\Notepad.lnk", L"C:\\P\\Nib.lnk", L"C:\\P\\xyz\\"});
  list.SetEntryText(0, L"Notepad");
  list.SetEntryText(1, L"Nib");
  list.SetEntryText(2, L"ゲーム");
  g_selChanges = 0;

  ::SendMessageW(list.Hwnd(), WM_CHAR, L'c', 0);  // "C:\..." is what the list box would find
  EXPECT_EQ(list.GetCurSel(), -1);
  EXPECT_EQ(g_selChanges, 0);
  clock.AdvanceMs(1500);
  for (wchar_t c : std::wstring(L"NO")) ::SendMessageW(list.Hwnd(), WM_CHAR, c, 0);
  EXPECT_EQ(list.GetCurSel(), 0);
  EXPECT_EQ(g_selChanges, 1) << "the entry was selected once, by the first letter";
  clock.AdvanceMs(1500);
  for (wchar_t c : std::wstring(L"ｹﾞ")) ::SendMessageW(list.Hwnd(), WM_CHAR, c, 0);
  EXPECT_EQ(list.GetCurSel(), 2);
  EXPECT_EQ(g_selChanges, 2);
}

// A parent whose fill after each selection takes 1.5 s of the program's clock, as a folder
// with a deep tree or many pictures to record would.
FakeClock* g_slowClock = nullptr;
std::vector<int> g_selections;
LRESULT CALLBACK SlowFillParent(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND && HIWORD(wp) == LBN_SELCHANGE) {
    g_selections.push_back(static_cast<int>(::SendMessageW(reinterpret_cast<HWND>(lp), LB_GETCURSEL, 0, 0)));
    if (g_slowClock) g_slowClock->AdvanceMs(1500);
  }
  return ::DefWindowProcW(wnd, msg, wp, lp);
}

TEST(TypeToFind, ThePauseIsMeasuredBetweenKeyPressesNotAfterTheFillAKeyStarted) {
  FakeClock clock;
  g_slowClock = &clock;
  g_selections.clear();
  uint32_t pressed = 5'000'000;  // when the user pressed the key being handled
  testing_support::ScopedOverride<std::function<uint32_t()>> stamp(&seams::SetMessageTime, [&] { return pressed; });
  IconListIn host(SlowFillParent, L"KelpaSlowFillParent");
  ASSERT_TRUE(host.ok());
  ListBoxDragD_EMF& list = host.list;
  const std::vector<std::wstring> names = {L"Accessories", L"Administrative Tools", L"Games", L"Garage", L"Startup"};
  std::vector<std::wstring> paths;
  for (const auto& n : names) paths.push_back(L"C:\\S\\" + n + L"\\");
  list.SetODLB_D(paths);
  for (size_t i = 0; i < names.size(); ++i) list.SetEntryText(static_cast<int>(i), names[i]);

  // "gar" typed 100 ms apart; each key waited behind the previous key's fill.
  for (wchar_t c : std::wstring(L"gar")) {
    ::SendMessageW(list.Hwnd(), WM_CHAR, c, 0);
    pressed += 100;
  }
  EXPECT_EQ(list.GetCurSel(), 3) << "Garage";
  EXPECT_EQ(g_selections, (std::vector<int>{2, 3})) << "Games, then Garage: no fill of another folder";
  // A real pause between presses still starts a new search, however quick the fills were.
  pressed += 1001;
  ::SendMessageW(list.Hwnd(), WM_CHAR, L'a', 0);
  EXPECT_EQ(list.GetCurSel(), 0) << "Accessories";
  g_slowClock = nullptr;
}

// One character sent to a window from a thread of its own, as automation tools send it.
struct SentChar {
  HWND wnd;
  wchar_t c;
};
DWORD WINAPI SendCharThread(void* param) {
  const auto* sent = static_cast<const SentChar*>(param);
  ::SendMessageW(sent->wnd, WM_CHAR, sent->c, 0);
  return 0;
}

// Sends the character from another thread and lets this thread, the window's, take it.
void SendFromAnotherThread(HWND wnd, wchar_t c) {
  SentChar sent{wnd, c};
  HANDLE thread = ::CreateThread(nullptr, 0, SendCharThread, &sent, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  while (::MsgWaitForMultipleObjects(1, &thread, FALSE, 60'000, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
    MSG msg;
    ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // takes the sent message
  }
  EXPECT_EQ(::WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
  ::CloseHandle(thread);
}

TEST(TypeToFind, KeysSentFromAnotherThreadArePausedByTheClock) {
  FakeClock clock;
  // Every message seems made at the same moment: only the clock can tell the pause.
  testing_support::ScopedOverride<std::function<uint32_t()>> stamp(&seams::SetMessageTime, [] { return 42u; });
  IconListIn host(CountingParent, L"KelpaSentKeysParent");
  ASSERT_TRUE(host.ok());
  ListBoxDragD_EMF& list = host.list;
  const std::vector<std::wstring> names = {L"Nib", L"Notepad", L"Notes"};
  list.SetODLB_D({L"C:\\P\\Nib.lnk", L"C:\\P\\Notepad.lnk", L"C:\\P\\Notes.lnk"});
  for (size_t i = 0; i < names.size(); ++i) list.SetEntryText(static_cast<int>(i), names[i]);

  SendFromAnotherThread(list.Hwnd(), L'n');
  EXPECT_EQ(list.GetCurSel(), 0);
  clock.AdvanceMs(100);
  SendFromAnotherThread(list.Hwnd(), L'o');  // the same search: "no"
  EXPECT_EQ(list.GetCurSel(), 1);
  clock.AdvanceMs(1500);
  SendFromAnotherThread(list.Hwnd(), L'n');  // a new search: Nib again, not "non"
  EXPECT_EQ(list.GetCurSel(), 0);
}

}  // namespace
