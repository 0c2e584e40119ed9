/*
 * Tests the accessibility object that the subclassed owner-drawn launcher list gives to clients:
 * each item's name, role, screen location and state, how the object is obtained and how long it
 * stays valid, and the focus and selection events the list raises. Child, NameOf, RoleOf and
 * StateOf wrap single IAccessible calls and turn a failed call into a value that fails the
 * comparison. AskForObject gets the object twice, once through WM_GETOBJECT and ObjectFromLresult
 * and once through AccessibleObjectFromWindow, and checks that both give the same pointer.
 * EventRecorder installs a process-wide out-of-context WinEvent hook that records into a global
 * vector, and it pumps messages while it waits so the hook callbacks can run.
 */
#include "listbox/list_accessible.h"

#include <gtest/gtest.h>
#include <oleacc.h>

#include <string>
#include <vector>

#include "pictures/picture_support.h"
#include "listbox/drag_list.h"
#include "pictures/metafile_cache.h"
#include "temp_tree.h"
#include "win/handles.h"
#include "win/window.h"

namespace {

using testing_support::CacheCleaner;
using testing_support::TempTree;

// Control id of each list, passed as the HMENU argument when the child window is created.
constexpr int kListId = 300;

// One launcher list in a host window that hands its owner-draw requests back, as the dialog does.
struct ListHost {
  ListHost() {
    // LBS_OWNERDRAWFIXED with LBS_HASSTRINGS keeps a string per item in the list box but leaves
    // drawing to the owner; LBS_NOINTEGRALHEIGHT keeps the requested 240-pixel height.
    HWND wnd = ::CreateWindowExW(0, L"LISTBOX", L"",
                                 WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | LBS_NOTIFY |
                                     LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT,
                                 10, 20, 260, 240, window.Hwnd(), reinterpret_cast<HMENU>(kListId),
                                 ::GetModuleHandleW(nullptr), nullptr);
    // The list is attached to the host first, then subclassed, then given its painter, and all of
    // this happens before any test fills it.
    EXPECT_TRUE(window.Attach(list, wnd));
    list.SubclassWindow();
    list.AttachPainter();
  }
  [[nodiscard]] HWND Hwnd() const { return list.Hwnd(); }

  // Declared before list, so the host window exists when the constructor body uses window.Hwnd(),
  // and it is destroyed after the list.
  win::ReflectingHost window;
  ListBoxDragD_EMF list;
};

// Builds a VT_I4 variant that names one child. Item i of the list box is child i + 1, because
// child 0 names the object itself.
VARIANT Child(LONG id) {
  VARIANT v;
  ::VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = id;
  return v;
}

std::wstring NameOf(IAccessible* object, LONG child) {
  BSTR name = nullptr;
  // Any result other than S_OK, or a null BSTR, becomes "<no name>", so a failure shows up as a
  // mismatch in the comparison rather than as an empty name. The copy uses SysStringLen, so it
  // does not stop at the first null character.
  if (object->get_accName(Child(child), &name) != S_OK || !name) return L"<no name>";
  std::wstring text(name, ::SysStringLen(name));
  ::SysFreeString(name);
  return text;
}

// Gives -1 when the call failed or the variant is not VT_I4, so neither case can equal an expected
// role or state.
LONG LongOf(HRESULT hr, const VARIANT& v) { return SUCCEEDED(hr) && v.vt == VT_I4 ? v.lVal : -1; }

LONG RoleOf(IAccessible* object, LONG child) {
  VARIANT role;
  ::VariantInit(&role);
  return LongOf(object->get_accRole(Child(child), &role), role);
}

LONG StateOf(IAccessible* object, LONG child) {
  VARIANT state;
  ::VariantInit(&state);
  return LongOf(object->get_accState(Child(child), &state), state);
}

// The list's object as a client gets it. The list answers WM_GETOBJECT with a reference
// to its object, which is redeemed here so that none is left behind.
win::ComPtr<IAccessible> AskForObject(ListHost& host) {
  // A nonzero answer carries a reference that only ObjectFromLresult can take back. The pointer
  // comparison below shows that both routes reach the same object.
  const LRESULT answer = ::SendMessageW(host.Hwnd(), WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT));
  EXPECT_NE(answer, 0);
  win::ComPtr<IAccessible> handed;
  if (answer) {
    EXPECT_EQ(::ObjectFromLresult(answer, kAccessibleIid, 0, handed.put_void()), S_OK);
  }
  win::ComPtr<IAccessible> client;
  EXPECT_EQ(::AccessibleObjectFromWindow(host.Hwnd(), OBJID_CLIENT, kAccessibleIid, client.put_void()), S_OK);
  EXPECT_EQ(client.get(), handed.get()) << "a client gets the object the list hands out";
  return client;
}

// The folders and shortcuts as a user has them; the names are what each list must draw.
struct Fixture {
  win::CoInit com;  // as the program's own thread has it: clients reach the object through COM
  TempTree tree;
  // folderNames and programNames match folders and programs index by index. Program names are the
  // file names without the .lnk or .exe extension.
  std::vector<std::wstring> folders{tree.Folder(L"Start Menu\\Programs\\Microsoft Office"),
                                    tree.Folder(L"Start Menu\\Programs\\ゲーム"),
                                    tree.Folder(L"Start Menu\\Programs\\Tom & Jerry")};
  std::vector<std::wstring> folderNames{L"Microsoft Office", L"ゲーム", L"Tom & Jerry"};
  std::vector<std::wstring> programs{tree.File(L"Start Menu\\Programs\\Notepad.lnk"),
                                     tree.File(L"Start Menu\\Programs\\メモ帳.lnk"),
                                     tree.File(L"Start Menu\\Programs\\A&B Tools.exe")};
  std::vector<std::wstring> programNames{L"Notepad", L"メモ帳", L"A&B Tools"};
  // The lambda runs during member initialization; folders and programs are declared earlier, so
  // they are already filled when it copies them.
  CacheCleaner cleaner{[this] {
    std::vector<std::wstring> all = folders;
    all.insert(all.end(), programs.begin(), programs.end());
    return all;
  }()};
};

TEST(ListAccessible, ItemsOfBothListsAnswerWithTheNamesTheListsDraw) {
  Fixture f;
  ListHost folders, programs;
  folders.list.SetODLB_D(f.folders);
  folders.list.SetODLB_D_I(NameMode::kFolderNames);
  programs.list.SetODLB_D(f.programs);
  programs.list.SetODLB_D_I(NameMode::kTitles);

  struct Case {
    ListHost* host;
    const std::vector<std::wstring>* names;
  } const cases[] = {{&folders, &f.folderNames}, {&programs, &f.programNames}};
  for (const auto& c : cases) {
    win::ComPtr<IAccessible> object = AskForObject(*c.host);
    ASSERT_TRUE(object);
    const auto count = static_cast<LONG>(c.names->size());
    long children = 0;
    EXPECT_EQ(object->get_accChildCount(&children), S_OK);
    EXPECT_EQ(children, count);
    // Children are numbered from 1, so expected names and list box indexes are read at child - 1.
    for (LONG child = 1; child <= count; ++child) {
      const std::wstring& expected = (*c.names)[static_cast<size_t>(child - 1)];
      EXPECT_EQ(NameOf(object.get(), child), expected);
      // The list box's own string is the provisional path, which nobody sees.
      EXPECT_NE(c.host->list.GetItemText(child - 1), expected);
      EXPECT_EQ(RoleOf(object.get(), child), ROLE_SYSTEM_LISTITEM);

      RECT item{};
      // LB_GETITEMRECT returns client coordinates, and accLocation reports screen coordinates, so
      // both corners are mapped to the desktop before comparing.
      ASSERT_NE(::SendMessageW(c.host->Hwnd(), LB_GETITEMRECT, child - 1, reinterpret_cast<LPARAM>(&item)), LB_ERR);
      ::MapWindowPoints(c.host->Hwnd(), HWND_DESKTOP, reinterpret_cast<POINT*>(&item), 2);
      long x = -1, y = -1, w = -1, h = -1;
      EXPECT_EQ(object->accLocation(&x, &y, &w, &h, Child(child)), S_OK);
      EXPECT_EQ((std::vector<long>{x, y, w, h}),
                (std::vector<long>{item.left, item.top, item.right - item.left, item.bottom - item.top}));
      // The height of each location is the painter's item height.
      EXPECT_EQ(h, c.host->list.GetItemHeight());
    }
    // Past the items there is nothing to name.
    BSTR name = nullptr;
    // Child count + 1 is the first id with no item; the call must reject it and leave the output
    // BSTR null.
    EXPECT_EQ(object->get_accName(Child(count + 1), &name), E_INVALIDARG);
    EXPECT_EQ(name, nullptr);
  }
}

TEST(ListAccessible, StatesShowTheSelectedAndTheFocusedItem) {
  Fixture f;
  ListHost host;
  host.list.SetODLB_D(f.programs);
  host.list.SetODLB_D_I(NameMode::kTitles);
  win::ComPtr<IAccessible> object = AskForObject(host);
  ASSERT_TRUE(object);
  ::SetFocus(host.Hwnd());
  ASSERT_EQ(::GetFocus(), host.Hwnd());
  host.list.SetCurSel(1);

  // Every item is selectable and focusable. Item index 1 (child 2) is also selected and focused.
  constexpr LONG kItem = STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_FOCUSABLE;
  EXPECT_EQ(StateOf(object.get(), 1), kItem);
  EXPECT_EQ(StateOf(object.get(), 2), kItem | STATE_SYSTEM_SELECTED | STATE_SYSTEM_FOCUSED);
  EXPECT_EQ(StateOf(object.get(), 3), kItem);

  // Another window has the keyboard: the item stays selected but is not focused.
  HWND other = ::CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, host.window.Hwnd(), nullptr,
                                 ::GetModuleHandleW(nullptr), nullptr);
  ::SetFocus(other);
  // Focus moves to a sibling edit control in the same host, so only the FOCUSED bit of child 2
  // must drop.
  ASSERT_EQ(::GetFocus(), other);
  EXPECT_EQ(StateOf(object.get(), 2), kItem | STATE_SYSTEM_SELECTED);
}

TEST(ListAccessible, OnlyTheClientObjectIsTheListsOwnAndItIsMadeWhenFirstAskedFor) {
  Fixture f;
  ListHost host;
  host.list.SetODLB_D(f.programs);
  host.list.SetODLB_D_I(NameMode::kTitles);
  // A plain list box of the same kind answers the other object ids for comparison.
  HWND plain = ::CreateWindowExW(0, L"LISTBOX", L"",
                                 WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_OWNERDRAWFIXED |
                                     LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT,
                                 0, 0, 100, 100, host.window.Hwnd(), nullptr, ::GetModuleHandleW(nullptr), nullptr);
  // The list must answer each of these ids exactly as a plain list box with the same styles does;
  // only OBJID_CLIENT is its own.
  for (LONG id : {OBJID_WINDOW, OBJID_VSCROLL, OBJID_HSCROLL, OBJID_CARET, OBJID_NATIVEOM, 7L}) {
    const LRESULT ours = ::SendMessageW(host.Hwnd(), WM_GETOBJECT, 0, static_cast<LPARAM>(id));
    const LRESULT theirs = ::SendMessageW(plain, WM_GETOBJECT, 0, static_cast<LPARAM>(id));
    EXPECT_EQ(ours, theirs) << "object id " << id;
  }
  // None of the requests above creates the object; only the first OBJID_CLIENT request does.
  EXPECT_FALSE(host.list.Accessibility().Object()) << "made before a client asked for it";

  win::ComPtr<IAccessible> first = AskForObject(host);
  ASSERT_TRUE(first);
  // A second request hands back the same pointer instead of a new object.
  win::ComPtr<IAccessible> second = AskForObject(host);
  EXPECT_EQ(first.get(), second.get()) << "one object per list";
  // The object answers for the list window.
  auto window = first.as<IOleWindow>(IID_IOleWindow);
  ASSERT_TRUE(window);
  HWND wnd = nullptr;
  EXPECT_EQ(window->GetWindow(&wnd), S_OK);
  EXPECT_EQ(wnd, host.Hwnd());
}

// The client's reference keeps the object alive after its list is destroyed. From then on every
// call fails with CO_E_OBJNOTCONNECTED and fills in nothing.
TEST(ListAccessible, AClientHoldingTheObjectAfterTheListWentIsToldItIsGone) {
  Fixture f;
  win::ComPtr<IAccessible> object;
  {
    ListHost host;
    host.list.SetODLB_D(f.programs);
    host.list.SetODLB_D_I(NameMode::kTitles);
    object = AskForObject(host);
    ASSERT_TRUE(object);
    EXPECT_EQ(NameOf(object.get(), 1), L"Notepad");
  }
  BSTR name = nullptr;
  EXPECT_EQ(object->get_accName(Child(1), &name), CO_E_OBJNOTCONNECTED);
  EXPECT_EQ(name, nullptr);
  long count = 0;
  EXPECT_EQ(object->get_accChildCount(&count), CO_E_OBJNOTCONNECTED);
}

// ---- events ----

struct WinEvent {
  DWORD event;
  HWND wnd;
  LONG object, child;
  // The defaulted comparison checks all four fields, so a recorded event matches only for the same
  // event id, window, object id and child.
  bool operator==(const WinEvent&) const = default;
};

// Global because the hook callback gets no context pointer; it is non-null only while an
// EventRecorder lives.
std::vector<WinEvent>* g_events = nullptr;

void CALLBACK RecordEvent(HWINEVENTHOOK, DWORD event, HWND wnd, LONG object, LONG child, DWORD, DWORD) {
  if (g_events) g_events->push_back({event, wnd, object, child});
}

// The focus and selection events this process raises while it lives.
class EventRecorder {
 public:
  EventRecorder()
      : hook_(::SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_SELECTION, nullptr, RecordEvent,
                                ::GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT)) {
    g_events = &events_;
  }
  ~EventRecorder() {
    // The pointer is cleared before unhooking, so a late callback cannot write into a destroyed
    // vector.
    g_events = nullptr;
    if (hook_) ::UnhookWinEvent(hook_);
  }
  EventRecorder(const EventRecorder&) = delete;
  EventRecorder& operator=(const EventRecorder&) = delete;

  [[nodiscard]] bool Hooked() const { return hook_ != nullptr; }
  // Lets messages through until every one of the events has come, or a generous bound has
  // passed.
  bool WaitFor(const std::vector<WinEvent>& expected) {
    // Ten-second bound; the 64-bit tick count does not wrap.
    const ULONGLONG until = ::GetTickCount64() + 10000;
    for (;;) {
      MSG msg;
      // Drains the queue so pending hook callbacks run and record their events.
      while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
      }
      bool all = true;
      // Every expected event must be present, in any order; extra events do not matter.
      for (const auto& e : expected) all = all && Seen(e);
      if (all) return true;
      if (::GetTickCount64() > until) return false;
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
  }
  // Both events for item (0-based) of list.
  bool WaitForFocusAndSelection(HWND list, int item) {
    // Child ids are item + 1, so item 1 is waited for as child 2.
    return WaitFor({{EVENT_OBJECT_FOCUS, list, OBJID_CLIENT, item + 1},
                    {EVENT_OBJECT_SELECTION, list, OBJID_CLIENT, item + 1}});
  }
  [[nodiscard]] bool Seen(const WinEvent& e) const {
    for (const auto& seen : events_)
      if (seen == e) return true;
    return false;
  }
  void Clear() { events_.clear(); }

 private:
  HWINEVENTHOOK hook_;
  std::vector<WinEvent> events_;
};

TEST(ListAccessible, SelectionByKeyboardTypingAndRefillRaisesFocusAndSelectionEvents) {
  Fixture f;
  ListHost host;
  host.list.SetODLB_D(f.folders);
  host.list.SetODLB_D_I(NameMode::kFolderNames);
  ::SetFocus(host.Hwnd());
  ASSERT_EQ(::GetFocus(), host.Hwnd());
  // The first selection happens before the recorder exists, so only later changes are awaited.
  host.list.SetCurSel(0);

  EventRecorder events;
  ASSERT_TRUE(events.Hooked());
  ::SendMessageW(host.Hwnd(), WM_KEYDOWN, VK_DOWN, 0);
  ASSERT_EQ(host.list.GetCurSel(), 1);
  EXPECT_TRUE(events.WaitForFocusAndSelection(host.Hwnd(), 1)) << "after the arrow key";

  // Cleared so that events from the previous step cannot satisfy the next wait.
  events.Clear();
  ::SendMessageW(host.Hwnd(), WM_CHAR, L'T', 0);  // "Tom & Jerry", found by its drawn name
  ASSERT_EQ(host.list.GetCurSel(), 2);
  EXPECT_TRUE(events.WaitForFocusAndSelection(host.Hwnd(), 2)) << "after typing";

  // Filled anew with the keyboard in the list: the entry now under the focus is told, though
  // the focus stays at the first place, as it was before.
  host.list.SetCurSel(0);
  events.Clear();
  host.list.SetODLB_D(f.programs);
  host.list.SetODLB_D_I(NameMode::kTitles);
  // After the refill nothing is selected, yet a focus event must still come for child 1.
  ASSERT_EQ(host.list.GetCurSel(), LB_ERR);
  EXPECT_TRUE(events.WaitFor({{EVENT_OBJECT_FOCUS, host.Hwnd(), OBJID_CLIENT, 1}})) << "after a refill";
}

}  // namespace
