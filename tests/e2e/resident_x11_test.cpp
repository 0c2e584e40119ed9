// End-to-end: the resident copy's key pressed on the keyboard of a virtual X display. Run by
// scripts/resident-e2e.sh, which starts the display; the key goes through the X server with
// xdotool while a window of this test has the focus, as another program would have it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/resource.h"
#include "kelpa_process.h"

namespace {

using e2e::KelpaProcess;
using e2e::WaitFor;

HWND WindowOf(const KelpaProcess& kelpa, const std::wstring& cls) {
  for (HWND wnd : kelpa.TopLevelWindows())
    if (e2e::ClassOf(wnd) == cls) return wnd;
  return nullptr;
}

bool Shown(HWND wnd) { return ::IsWindow(wnd) && ::IsWindowVisible(wnd); }

// Asks the script for a key press on the X display: a Windows program cannot start xdotool,
// so it writes a request file that the script answers by pressing the key and removing it.
bool PressOnDisplay() {
  const wchar_t* folder = _wgetenv(L"KELPA_KEY_REQUESTS");
  if (!folder) return false;
  static int count = 0;
  const std::wstring request = std::wstring(folder) + L"\\press-" + std::to_wstring(++count);
  HANDLE file = ::CreateFileW(request.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(file);
  return WaitFor([&] { return ::GetFileAttributesW(request.c_str()) == INVALID_FILE_ATTRIBUTES; });
}

// A plain window of the test's own, in front: the program the user works in.
class OtherProgram {
 public:
  OtherProgram() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KelpaTestsOtherProgram";
    ::RegisterClassW(&wc);
    wnd_ = ::CreateWindowExW(0, wc.lpszClassName, L"other program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 600, 500, 300,
                             200, nullptr, nullptr, wc.hInstance, nullptr);
  }
  ~OtherProgram() { ::DestroyWindow(wnd_); }
  [[nodiscard]] HWND Hwnd() const { return wnd_; }
  // Activates it and waits, handling its messages, until it is the foreground window.
  bool ComeToFront() const {
    ::SetForegroundWindow(wnd_);
    return WaitFor([&] {
      Pump();
      return ::GetForegroundWindow() == wnd_;
    });
  }
  static void Pump() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
  }

 private:
  HWND wnd_ = nullptr;
};

bool PressTheKey() { return PressOnDisplay(); }

TEST(ResidentKey, TheKeyShowsTheWindowActivatedAndHidesItWhenActive) {
  KelpaProcess kelpa;
  ASSERT_TRUE(kelpa.Start(e2e::KelpaExePath(), L"", L"/resident"));
  HWND host = nullptr, dialog = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    host = WindowOf(kelpa, L"Kelpa menu resident");
    dialog = WindowOf(kelpa, L"#32770");
    return host && dialog;
  }));
  OtherProgram other;
  ASSERT_TRUE(other.ComeToFront());
  EXPECT_FALSE(Shown(dialog));

  ASSERT_TRUE(PressTheKey()) << "the script did not press the key";
  ASSERT_TRUE(WaitFor([&] {
    OtherProgram::Pump();
    return Shown(dialog) && ::GetForegroundWindow() == dialog;
  })) << "the key did not bring the window";
  EXPECT_TRUE(WaitFor([&] { return e2e::FocusOf(dialog) == ::GetDlgItem(dialog, IDC_PROGRAM_LIST); }));

  // Pressed again while it is the active window, it hides it.
  ASSERT_TRUE(PressTheKey());
  ASSERT_TRUE(WaitFor([&] {
    OtherProgram::Pump();
    return !Shown(dialog);
  })) << "the key did not hide the window";
  EXPECT_TRUE(kelpa.Running());

  // In front of another program again, the key brings it back.
  ASSERT_TRUE(other.ComeToFront());
  ASSERT_TRUE(PressTheKey());
  ASSERT_TRUE(WaitFor([&] {
    OtherProgram::Pump();
    return Shown(dialog) && ::GetForegroundWindow() == dialog;
  }));

  ::PostMessageW(host, WM_COMMAND, IDM_TRAY_END, 0);
  EXPECT_TRUE(kelpa.WaitForExit());
}

}  // namespace
