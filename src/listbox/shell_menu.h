// The shell's own context menu for a file or folder, as the folder holding it offers it (the
// menu Explorer shows), with items of the program's own above it.
#pragma once

#include <windows.h>
#include <shobjidl.h>

#include <string>
#include <vector>

#include "win/handles.h"

class ShellContextMenu {
 public:
  // Identifiers of the program's own items; the shell's follow from kFirstShellId.
  static constexpr UINT kFirstOwnId = 1, kLastOwnId = 0xFF, kFirstShellId = 0x100, kLastShellId = 0x7FFF;
  struct OwnItem {
    UINT id;
    std::wstring text;  // with its accelerator
  };

  struct Choice {
    enum class Kind {
      kNone,     // closed without a choice
      kOwn,      // one of the program's items: own
      kDefault,  // the shell's default item: the caller opens the entry as a double-click does
      kShell,    // another shell item, handed to the shell: invoked, verb
    };
    Kind kind = Kind::kNone;
    UINT own = 0;
    HRESULT invoked = S_OK;
    std::wstring verb;  // the shell's name for the chosen item, when it tells it
  };

  ShellContextMenu() = default;
  ShellContextMenu(const ShellContextMenu&) = delete;
  ShellContextMenu& operator=(const ShellContextMenu&) = delete;

  // Shows the menu for the item at path at a point of the screen and returns what was chosen;
  // a shell item has been handed to the shell when this returns. owner gets the menu's
  // messages and hands them to OnOwnerMessage meanwhile. Without the shell's menu for the
  // path (it is gone, say) only the own items show.
  Choice Show(HWND owner, const std::wstring& path, POINT screen, bool extended, const std::vector<OwnItem>& own);

  // The owner's menu messages while the menu shows: the shell's owner-drawn items and the
  // sub-menus it fills when they open ("Send to", "Open with"). True when taken.
  bool OnOwnerMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);

  [[nodiscard]] bool Showing() const { return static_cast<bool>(menu_); }

  // The shell's menu for the item: through its parent folder, as Explorer asks for it.
  [[nodiscard]] static win::ComPtr<IContextMenu> ForItem(HWND owner, const std::wstring& path);

 private:
  win::ComPtr<IContextMenu> menu_;
  win::ComPtr<IContextMenu2> menu2_;
  win::ComPtr<IContextMenu3> menu3_;
};

// Makes the first of the shell's items the menu's default when the shell left the default on
// none of its own (it stays bold and does what a double-click does). Returns the default's id.
UINT KeepShellDefault(HMENU menu, UINT firstShellId, UINT lastShellId);
