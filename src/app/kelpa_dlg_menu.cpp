// The entries' context menu: the shell's own menu for the entry with the program's items above
// it (run as administrator, open the entry's folder, open the shortcut target's folder), and
// the keys that run an entry as administrator.
#include <memory>
#include <vector>

#include "app/kelpa_dlg.h"
#include "diag/trace.h"
#include "launch/entry_actions.h"
#include "listbox/context_target.h"
#include "util/strings.h"
#include "win/messages.h"

namespace {

// The program's own items take command ids from ShellContextMenu::kFirstOwnId upward, one each, so
// the id alone tells them from the shell's items.
enum OwnItem : UINT {
  kRunAsAdministrator = ShellContextMenu::kFirstOwnId,
  kOpenLocation,
  kOpenTargetLocation,
};

// The high bit of GetKeyState's answer is set while the key is down, as of the message being
// handled.
bool KeyDown(int key) { return (::GetKeyState(key) & 0x8000) != 0; }

// Ctrl+Shift with Enter or a double-click runs the entry as administrator.
bool AsksForAdministrator() { return KeyDown(VK_CONTROL) && KeyDown(VK_SHIFT); }

// Maps the HRESULT of a failed shell verb onto one of the shell's SE_ERR codes, so that
// ShellFailureText words it the way it words the shell's own failures.
std::wstring InvokeFailureText(HRESULT hr, const std::wstring& verb, const std::wstring& path) {
  INT_PTR code = 0;
  if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) code = SE_ERR_FNF;
  else if (hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)) code = SE_ERR_PNF;
  else if (hr == E_ACCESSDENIED) code = SE_ERR_ACCESSDENIED;
  else if (hr == HRESULT_FROM_WIN32(ERROR_NO_ASSOCIATION)) code = SE_ERR_NOASSOC;
  else code = 33;  // none of the shell's codes: the general text
  return ShellFailureText(code, verb, path, L"");
}

}  // namespace

bool CKelpaDlg::OnEntryMenuMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR& result) {
  // A request started by RunEntryAction reports back through this message, and TakeOutcome takes
  // ownership of the outcome that lp hands over. The msg != 0 test keeps a zero value from
  // claiming message 0.
  if (msg == kelpa_msg::ShellRequestFailed() && msg != 0) {
    std::unique_ptr<ShellOutcome> outcome = ShellRequestRunner::TakeOutcome(lp);
    if (outcome && !outcome->message.empty()) MessageBoxLog(outcome->message);
    result = 0;
    return true;
  }
  LRESULT answer = 0;
  // Messages the open menu needs from its owner window go to m_entryMenu first; when it takes one,
  // its answer becomes the result.
  if (m_entryMenu.OnOwnerMessage(msg, wp, lp, answer)) {
    result = answer;
    return true;
  }
  if (msg != WM_CONTEXTMENU) return false;
  // For WM_CONTEXTMENU, wp is the window that asked; a menu asked for anywhere else gets the
  // default handling.
  const auto from = reinterpret_cast<HWND>(wp);
  if (from == m_folderList.Hwnd())
    ShowEntryMenu(m_folderList, lp);
  else if (from == m_programList.Hwnd())
    ShowEntryMenu(m_programList, lp);
  else
    return false;
  result = 0;
  return true;
}

std::wstring CKelpaDlg::EntryPath(const ListBoxDragD_EMF& list, int index) const {
  // The list is told apart by its address: the folder list reads m_folders and any other list
  // reads m_programs. An out-of-range index gives an empty path.
  const std::vector<std::wstring>& paths = &list == &m_folderList ? m_folders : m_programs;
  if (index < 0 || static_cast<size_t>(index) >= paths.size()) return L"";
  return paths[static_cast<size_t>(index)];
}

void CKelpaDlg::ShowEntryMenu(ListBoxDragD_EMF& list, LPARAM lp) {
  if (m_entryMenu.Showing()) return;
  // The values are read through short, so screen coordinates left of or above the primary monitor
  // keep their sign; (-1, -1) means the menu was asked for from the keyboard.
  POINT screen{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
  const bool keyboard = screen.x == -1 && screen.y == -1;
  ContextRequest request;
  request.keyboard = keyboard;
  request.selected = list.GetCurSel();
  request.count = list.GetCount();
  if (!keyboard) {
    POINT client = screen;
    ::ScreenToClient(list.Hwnd(), &client);
    // The whole LB_ITEMFROMPOINT answer, high word included, and the cell of the item in its low
    // word go to EntryAtPoint, which decides whether the pointer is on an entry.
    const LRESULT answer = list.Send(LB_ITEMFROMPOINT, 0, MAKELPARAM(client.x, client.y));
    RECT cell{};
    if (list.Send(LB_GETITEMRECT, LOWORD(answer), reinterpret_cast<LPARAM>(&cell)) != LB_ERR)
      request.entryAtPoint = EntryAtPoint(answer, cell, client, request.count);
  }
  const ContextTarget target = AddressedEntry(request);
  if (target.index < 0) return;
  if (target.select) {
    // As a click would: the path box follows, and a folder shows its programs.
    list.SetCurSel(target.index);
    if (&list == &m_folderList)
      OnFolderSelChange();
    else
      OnProgramSelChange();
  }
  const std::wstring path = EntryPath(list, target.index);
  if (path.empty()) return;
  if (keyboard) {
    RECT cell{}, client{};
    list.Send(LB_GETITEMRECT, static_cast<WPARAM>(target.index), reinterpret_cast<LPARAM>(&cell));
    ::GetClientRect(list.Hwnd(), &client);
    // From the keyboard there is no pointer, so the menu's place comes from the target entry's
    // cell and the client area, and is then converted to screen coordinates.
    screen = KeyboardMenuPoint(cell, client);
    ::ClientToScreen(list.Hwnd(), &screen);
  }

  // Each own item is offered only when ActionsFor allows it for this path.
  const EntryActions actions = ActionsFor(path);
  std::vector<ShellContextMenu::OwnItem> own;
  if (actions.runAsAdministrator) own.push_back({kRunAsAdministrator, L"管理者として実行(&A)"});
  if (actions.openLocation) own.push_back({kOpenLocation, L"ファイルの場所を開く(&I)"});
  if (actions.openTargetLocation) own.push_back({kOpenTargetLocation, L"リンク先の場所を開く(&L)"});
  const bool extended = AsksExtendedVerbs(KeyDown(VK_SHIFT), keyboard, KeyDown(VK_F10));
  const ShellContextMenu::Choice choice = m_entryMenu.Show(hwnd_, path, screen, extended, own);
  using Kind = ShellContextMenu::Choice::Kind;
  switch (choice.kind) {
    case Kind::kNone: return;
    case Kind::kDefault:
      // A program opened from its menu counts as a double-click's does.
      if (OpenEntry(path) && !EndsWithSeparator(path)) CountOpening(path);
      return;
    case Kind::kOwn:
      if (choice.own == kRunAsAdministrator) {
        RunEntryAction(EntryAction::kRunAsAdministrator, path);
        if (!EndsWithSeparator(path)) CountOpening(path);
      }
      if (choice.own == kOpenLocation) RunEntryAction(EntryAction::kOpenLocation, path);
      if (choice.own == kOpenTargetLocation) RunEntryAction(EntryAction::kOpenTargetLocation, path);
      return;
    case Kind::kShell:
      // A cancel (a confirmation declined) says nothing; the disk watch shows what a verb
      // changed on the disk.
      if (FAILED(choice.invoked) && choice.invoked != HRESULT_FROM_WIN32(ERROR_CANCELLED))
        MessageBoxLog(InvokeFailureText(choice.invoked, choice.verb, path));
      return;
  }
}

// kNothing does nothing, and kNotFound is reported at once by a local launcher. Any other request
// starts through m_shellRequests, and its failure returns as the message handled in
// OnEntryMenuMessage.
void CKelpaDlg::RunEntryAction(EntryAction action, const std::wstring& path) {
  const ShellRequest request = PlanEntryAction(action, path);
  if (request.kind == ShellRequest::Kind::kNothing) return;
  if (request.kind == ShellRequest::Kind::kNotFound) {
    // Told at once; nothing is started.
    EntryLauncher launcher;
    MessageBoxLog(launcher.Run(request, hwnd_).message);
    return;
  }
  m_shellRequests.Start(request, hwnd_, kelpa_msg::ShellRequestFailed());
}

// A true result means the entry went to the administrator action and the caller must not open it
// again; false leaves the opening to the caller.
bool CKelpaDlg::OpenAsAdministratorIfAsked(const std::wstring& path) {
  if (!AsksForAdministrator() || !ActionsFor(path).runAsAdministrator) return false;
  RunEntryAction(EntryAction::kRunAsAdministrator, path);
  return true;
}
