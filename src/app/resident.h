// Resident mode, chosen by the user: closing hides the window, an icon in the notification
// area and a key from anywhere bring it back, and the program may start with Windows.
// Without the switch and the setting none of this exists and closing ends the program.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "util/hotkey_text.h"
#include "win/window.h"

// The per-program settings file's section and keys: "Resident" 1 turns the mode on for every
// start; "HotKey" names the key ("Ctrl+Alt+Space" when missing, "off" for none).
inline constexpr wchar_t kResidentSection[] = L"Resident";
inline constexpr wchar_t kResidentKey[] = L"Resident";
inline constexpr wchar_t kHotKeyKey[] = L"HotKey";

// What the command line and the settings ask of this start.
struct ResidentOptions {
  bool resident = false;
  // Started by the switch, as the logon entry starts it: the window waits in the tray
  // until it is asked for.
  bool startHidden = false;
  bool keyWanted = true;  // false: "off"
  bool keyValid = true;   // false: the setting names no combination that can be used
  HotKey key = kDefaultHotKey;
  std::wstring keyText;  // as the setting gave it
};

// True when an argument after the program's name is the switch (letter case aside).
[[nodiscard]] bool HasResidentSwitch(const std::wstring& commandLine);
// The switch on the command line, else the setting; the key from the setting.
[[nodiscard]] ResidentOptions ReadResidentOptions(const std::wstring& commandLine);

// What happens to the main window.
enum class ResidentEvent { CloseBox, EscapeKey, QuitButton, TrayEnd, SessionEnd, SecondStart, HotKey, TrayOpen };
enum class ResidentAction { Hide, Show, End };
// The dialog's decision on an event; active: the window is shown and is the foreground one.
[[nodiscard]] ResidentAction DecideResident(ResidentEvent event, bool resident, bool active);

// Where a window summoned to the monitor of toWork goes: at its place when it is on that
// monitor already (fromWork equal to toWork), else at the same place relative to the work
// area; in both cases fitted as a restored placement is.
[[nodiscard]] RECT PlaceOnWorkArea(const RECT& window, const RECT& fromWork, const RECT& toWork, int monitors);

// The dialog's 終了 button, watched: Esc reaches the dialog as the same cancel command the
// button sends, and only the button ends a resident copy. Pressing() holds while the button
// handles a click, its mnemonic or its space key.
class PressWatch : public win::Control {
 public:
  [[nodiscard]] bool Pressing() const { return pressing_; }

 protected:
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  bool pressing_ = false;
};

// The resident copy's own hidden window, found by a second start: this class, titled with
// the program file's mutex name, so that it belongs to one program file. A second start posts
// kelpa_msg::Summon() to it.
inline constexpr wchar_t kResidentWindowClass[] = L"Kelpa menu resident";
// The resident window of a copy of this program file, or null.
[[nodiscard]] HWND FindResidentWindow();
// A second start: lets the resident copy come to the front and asks it to show; false when
// there is no resident copy.
bool SummonResidentCopy();

// The tray icon, the key, the tray menu and the daily wake-up of a resident copy, on a hidden
// window of their own. Events go to the dialog through onEvent; dailyCheck is called once a
// day at local midnight, the only timer there is.
class ResidentHost {
 public:
  ResidentHost() = default;
  ~ResidentHost();
  ResidentHost(const ResidentHost&) = delete;
  ResidentHost& operator=(const ResidentHost&) = delete;

  bool Start(const ResidentOptions& options, std::function<void(ResidentEvent)> onEvent,
             std::function<void()> dailyCheck);
  // Removes the icon, gives the key back and destroys the window.
  void Stop();
  [[nodiscard]] bool Running() const { return wnd_ != nullptr; }

 private:
  static LRESULT CALLBACK WindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM lp);
  bool AddIcon();
  void ShowMenu();
  void ArmDailyTimer();
  void ReportKey();

  HWND wnd_ = nullptr;
  HICON icon_ = nullptr;
  bool iconAdded_ = false;
  bool keyRegistered_ = false;
  UINT taskbarCreated_ = 0;
  ResidentOptions options_;
  std::function<void(ResidentEvent)> onEvent_;
  std::function<void()> dailyCheck_;
};
