/*
 * Shows a popup menu that holds the program's own items and, below a separator, the shell's
 * context menu for a path, got through the item's parent folder. TrackPopupMenuEx returns the
 * chosen id. Own ids and the shell's default go back to the caller, while any other shell id is
 * invoked through the shell. While the menu shows, the shell's menu interfaces are held so that
 * OnOwnerMessage can pass owner-drawn and sub-menu messages on to them. They are released on every
 * return.
 */
#include "listbox/shell_menu.h"

#include <shlobj.h>

#include <utility>

namespace {

struct PopupMenu {
  // Null when creation fails; Show checks it before use.
  HMENU menu = ::CreatePopupMenu();
  ~PopupMenu() {
    if (menu) ::DestroyMenu(menu);
  }
};

struct ItemIdList {
  PIDLIST_ABSOLUTE pidl = nullptr;
  ~ItemIdList() { ::CoTaskMemFree(pidl); }
};

// The high bit of GetKeyState means the key was down as of the current message.
bool KeyDown(int key) { return (::GetKeyState(key) & 0x8000) != 0; }

}  // namespace

win::ComPtr<IContextMenu> ShellContextMenu::ForItem(HWND owner, const std::wstring& path) {
  win::ComPtr<IContextMenu> menu;
  ItemIdList item;
  if (path.empty() || FAILED(::SHParseDisplayName(path.c_str(), nullptr, &item.pidl, 0, nullptr))) return menu;
  win::ComPtr<IShellFolder> parent;
  PCUITEMID_CHILD child = nullptr;
  // child points into item.pidl, so it is used only while item lives.
  if (FAILED(::SHBindToParent(item.pidl, IID_IShellFolder, parent.put_void(), &child))) return menu;
  parent->GetUIObjectOf(owner, 1, &child, IID_IContextMenu, nullptr, menu.put_void());
  return menu;
}

UINT KeepShellDefault(HMENU menu, UINT firstShellId, UINT lastShellId) {
  const UINT current = ::GetMenuDefaultItem(menu, FALSE, GMDI_USEDISABLED);
  // A default the shell placed among its own ids is kept; GMDI_USEDISABLED also accepts a disabled
  // one.
  if (current != static_cast<UINT>(-1) && current >= firstShellId && current <= lastShellId) return current;
  const int count = ::GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_SUBMENU;
    if (!::GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) continue;
    // Separators and sub-menus are skipped, so the default is a plain command.
    if ((info.fType & MFT_SEPARATOR) || info.hSubMenu) continue;
    if (info.wID < firstShellId || info.wID > lastShellId) continue;
    ::SetMenuDefaultItem(menu, info.wID, FALSE);
    return info.wID;
  }
  // No shell item: no default at all, so that none of the program's own items looks like one.
  ::SetMenuDefaultItem(menu, static_cast<UINT>(-1), FALSE);
  return static_cast<UINT>(-1);
}

ShellContextMenu::Choice ShellContextMenu::Show(HWND owner, const std::wstring& path, POINT screen, bool extended,
                                                const std::vector<OwnItem>& own) {
  Choice choice;
  PopupMenu popup;
  // menu_ is set while a menu is open, so a nested Show reached through the menu's message loop
  // returns no choice.
  if (!popup.menu || menu_) return choice;
  for (const OwnItem& item : own) ::AppendMenuW(popup.menu, MF_STRING, item.id, item.text.c_str());
  win::ComPtr<IContextMenu> shell = ForItem(owner, path);
  UINT defaultId = static_cast<UINT>(-1);
  if (shell) {
    const int before = ::GetMenuItemCount(popup.menu);
    if (before > 0) ::AppendMenuW(popup.menu, MF_SEPARATOR, 0, nullptr);
    const UINT at = static_cast<UINT>(::GetMenuItemCount(popup.menu));
    const HRESULT hr = shell->QueryContextMenu(popup.menu, at, kFirstShellId, kLastShellId,
                                               CMF_NORMAL | (extended ? CMF_EXTENDEDVERBS : 0u));
    // HRESULT_CODE is the largest offset the shell used plus one. Zero means it added nothing, so
    // the separator at at - 1 goes too.
    if (FAILED(hr) || HRESULT_CODE(hr) == 0) {
      if (before > 0) ::DeleteMenu(popup.menu, at - 1, MF_BYPOSITION);
      shell.reset();
    } else {
      defaultId = KeepShellDefault(popup.menu, kFirstShellId, kLastShellId);
    }
  }
  if (::GetMenuItemCount(popup.menu) <= 0) return choice;

  // Held while the menu shows and until the chosen verb has been handed to the shell.
  menu_ = shell;
  menu2_ = shell ? shell.as<IContextMenu2>(IID_IContextMenu2) : win::ComPtr<IContextMenu2>();
  menu3_ = shell ? shell.as<IContextMenu3>(IID_IContextMenu3) : win::ComPtr<IContextMenu3>();
  // Releases the interfaces in reverse order on every return below, after any InvokeCommand.
  struct Release {
    ShellContextMenu& self;
    ~Release() {
      self.menu3_.reset();
      self.menu2_.reset();
      self.menu_.reset();
    }
  } release{*this};

  const UINT id = static_cast<UINT>(::TrackPopupMenuEx(popup.menu, TPM_RETURNCMD | TPM_RIGHTBUTTON,
                                                       screen.x, screen.y, owner, nullptr));
  if (id == 0) return choice;
  if (id >= kFirstOwnId && id <= kLastOwnId) {
    choice.kind = Choice::Kind::kOwn;
    choice.own = id;
    return choice;
  }
  if (!shell || id < kFirstShellId || id > kLastShellId) return choice;
  const UINT offset = id - kFirstShellId;
  wchar_t verb[256]{};
  // GCS_VERBW writes wide characters into the buffer despite its LPSTR type; the size counts
  // characters.
  if (SUCCEEDED(shell->GetCommandString(offset, GCS_VERBW, nullptr, reinterpret_cast<LPSTR>(verb), 256)))
    choice.verb = verb;
  // The default is not invoked here; the caller opens the entry itself.
  if (id == defaultId) {
    choice.kind = Choice::Kind::kDefault;
    return choice;
  }
  CMINVOKECOMMANDINFOEX info{};
  info.cbSize = sizeof info;
  // The shell may carry a long verb (a copy, a delete) on by itself after this returns.
  info.fMask = CMIC_MASK_UNICODE | CMIC_MASK_PTINVOKE | CMIC_MASK_ASYNCOK;
  if (KeyDown(VK_SHIFT)) info.fMask |= CMIC_MASK_SHIFT_DOWN;
  if (KeyDown(VK_CONTROL)) info.fMask |= CMIC_MASK_CONTROL_DOWN;
  info.hwnd = owner;
  // The verb is given as the offset from kFirstShellId, the first id passed to QueryContextMenu.
  info.lpVerb = MAKEINTRESOURCEA(offset);
  info.lpVerbW = MAKEINTRESOURCEW(offset);
  info.nShow = SW_SHOWNORMAL;
  info.ptInvoke = screen;
  choice.kind = Choice::Kind::kShell;
  choice.invoked = shell->InvokeCommand(reinterpret_cast<CMINVOKECOMMANDINFO*>(&info));
  return choice;
}

bool ShellContextMenu::OnOwnerMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (!menu_) return false;
  switch (msg) {
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
      // wParam 0 marks a menu's item; any other value is a control's id.
      if (wp != 0) return false;  // a control's, not the menu's
      break;
    case WM_INITMENUPOPUP:
    case WM_MENUCHAR:
      break;
    default:
      return false;
  }
  if (menu3_) {
    LRESULT answer = 0;
    if (FAILED(menu3_->HandleMenuMsg2(msg, wp, lp, &answer))) return false;
    result = answer;
    return true;
  }
  // IContextMenu2 has no WM_MENUCHAR handling. For the others it answers 0 to WM_INITMENUPOPUP and
  // TRUE to the item messages.
  if (menu2_ && msg != WM_MENUCHAR) {
    if (FAILED(menu2_->HandleMenuMsg(msg, wp, lp))) return false;
    result = msg == WM_INITMENUPOPUP ? 0 : TRUE;
    return true;
  }
  return false;
}
