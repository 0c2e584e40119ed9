// Drives a running Kelpa.exe from outside, as a user would see and touch it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "win/handles.h"

namespace e2e {

// The Kelpa.exe the tests drive (KELPA_EXE, set by the test runner).
std::wstring KelpaExePath();
// The store "Tool" of the prefix the tests run in, which names the update server.
std::wstring ToolIni();
// The user's own values of the store "Tool" under HKEY_CURRENT_USER, where the update server is
// read from while the shared Tool.ini may be written by any user, and where the count lives.
inline constexpr wchar_t kUserToolKey[] = L"Software\\Fennic\\Tool\\IR_update";
// While one lives, the store "Tool" (the shared file and the user's own values) is set aside:
// no update server is named unless the test names one. Then both are put back as they were,
// and what the test left is removed.
class ToolIniSetAside {
 public:
  ToolIniSetAside();
  ~ToolIniSetAside();
  ToolIniSetAside(const ToolIniSetAside&) = delete;
  ToolIniSetAside& operator=(const ToolIniSetAside&) = delete;

 private:
  struct Value {
    std::wstring name;
    DWORD type;
    std::vector<BYTE> data;
  };
  std::wstring path_;
  bool had_;
  std::string bytes_;
  bool hadKey_ = false;
  std::vector<Value> values_;
};
// The user's own text value of the store "Tool" (null: removed), and its number.
void SetUserToolText(const wchar_t* name, const wchar_t* text);
void SetUserToolNumber(const wchar_t* name, DWORD value);
[[nodiscard]] DWORD UserToolNumber(const wchar_t* name, DWORD def);
// e2e_recorder.exe beside the test program: started through Kelpa menu, it writes "ran " and
// its command line in UTF-16 to RecorderMarker().
std::wstring RecorderPath();
std::wstring RecorderMarker();
// What the recorder wrote; empty while it has not run.
std::wstring ReadRecorderMarker();

// Polls until done() holds; false when timeout_ms passed first. The bound is for a fault
// only: a working program meets the condition long before it.
bool WaitFor(const std::function<bool()>& done, DWORD timeout_ms = 20000);

class KelpaProcess {
 public:
  KelpaProcess() = default;
  KelpaProcess(const KelpaProcess&) = delete;
  KelpaProcess& operator=(const KelpaProcess&) = delete;
  ~KelpaProcess();  // ends the process if a test left it running

  // Its standard error goes to a file of its own (StandardError), standard output nowhere.
  // An empty folder: it starts in the test's current folder.
  // arguments follow the quoted program path on its command line.
  bool Start(const std::wstring& exe = KelpaExePath(), const std::wstring& folder = L"",
             const std::wstring& arguments = L"");
  // The process's visible top-level window with this caption, waiting up to timeout_ms.
  HWND WaitForWindow(const std::wstring& caption = L"Kelpa menu", DWORD timeout_ms = 20000);
  bool WaitForExit(DWORD timeout_ms = 10000);
  // Until the program first waits for input with nothing left to handle.
  bool WaitForIdle(DWORD timeout_ms = 20000);
  [[nodiscard]] bool Running() const;
  [[nodiscard]] DWORD ExitCode() const;
  [[nodiscard]] DWORD Id() const { return id_; }
  [[nodiscard]] HWND Window() const { return window_; }
  // Windows of this process that are still there (any caption).
  [[nodiscard]] std::vector<HWND> TopLevelWindows() const;
  // What the process wrote to its standard error stream so far.
  [[nodiscard]] std::string StandardError() const;
  // Waits until no process the program started (or one of those started) is still running;
  // false when one still runs after timeout_ms. After the program has ended, anything it
  // started has run or is found here: a check for "nothing was started" needs no pause.
  bool WaitForItsChildrenToEnd(DWORD timeout_ms = 10000) const;

 private:
  win::Handle process_;
  win::Handle thread_;
  std::wstring errors_;  // the file standing for its standard error
  DWORD id_ = 0;
  ULONGLONG started_ = 0;  // the system time just before the process was made
  HWND window_ = nullptr;
};

// What the user sees in the program's controls.
std::wstring TextOf(HWND wnd);
std::wstring ClassOf(HWND wnd);
std::vector<std::wstring> ListItems(HWND list);
// The control that has the keyboard focus in the window's thread.
HWND FocusOf(HWND top);
// A key pressed and released in the focused control, as the keyboard would deliver it.
void PressKey(HWND top, UINT vk);

}  // namespace e2e
