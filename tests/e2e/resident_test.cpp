// End-to-end: Kelpa menu in resident mode, started with the switch or turned on in the
// settings file: closing hides it with the process alive, a second start, the key's message
// and the tray menu's items reach it. The key pressed on a keyboard is tried on a virtual X
// display by scripts/resident-e2e.sh.
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

#include "app/resource.h"
#include "kelpa_process.h"

namespace {

using e2e::KelpaProcess;
using e2e::WaitFor;

constexpr wchar_t kResidentClass[] = L"Kelpa menu resident";

std::wstring SettingsFile() {
  wchar_t docs[MAX_PATH]{};
  ::SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, SHGFP_TYPE_CURRENT, docs);
  return std::wstring(docs) + L"\\Temp\\Fennic\\_setting\\Kelpa.ini";
}

// The process's window of the class and caption, shown or not.
HWND WindowOf(const KelpaProcess& kelpa, const std::wstring& cls, const std::wstring& caption = L"") {
  for (HWND wnd : kelpa.TopLevelWindows())
    if (e2e::ClassOf(wnd) == cls && (caption.empty() || e2e::TextOf(wnd) == caption)) return wnd;
  return nullptr;
}

struct Resident {
  HWND host = nullptr;    // the hidden window of the tray icon and the key
  HWND dialog = nullptr;  // the main dialog
};

// Waits until the resident copy has its window and its dialog and has settled.
Resident WaitForResident(KelpaProcess& kelpa) {
  Resident r;
  WaitFor([&] {
    r.host = WindowOf(kelpa, kResidentClass);
    r.dialog = WindowOf(kelpa, L"#32770", L"Kelpa menu");
    return (r.host && r.dialog) || !kelpa.Running();
  });
  return r;
}

bool Shown(HWND wnd) { return ::IsWindow(wnd) && ::IsWindowVisible(wnd); }

// A second start of the same program file, which ends once it has asked the first.
bool SecondStart() {
  KelpaProcess second;
  return second.Start() && second.WaitForExit() && second.TopLevelWindows().empty();
}

RECT SavedRect() {
  wchar_t text[128]{};
  ::GetPrivateProfileStringW(L"Position\\Dialog_2002_08", L"Position_CKelpaDlg_CDialog", L"", text, 128,
                             SettingsFile().c_str());
  RECT r{};
  swscanf_s(text, L"%ld %ld %ld %ld", &r.left, &r.top, &r.right, &r.bottom);
  return r;
}

TEST(Resident, StartedWithTheSwitchItWaitsHiddenAndClosingHidesItAgain) {
  KelpaProcess kelpa;
  ASSERT_TRUE(kelpa.Start(e2e::KelpaExePath(), L"", L"/resident"));
  const Resident r = WaitForResident(kelpa);
  ASSERT_NE(r.host, nullptr) << "no resident window";
  ASSERT_NE(r.dialog, nullptr);
  // The dialog's own start shows it when it first waits for input.
  win::Handle process(::OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, kelpa.Id()));
  ::WaitForInputIdle(process.get(), 20000);
  EXPECT_FALSE(Shown(r.dialog)) << "a start for the tray shows no window";

  // A second start shows it, activated, with the program list ready for typing.
  ASSERT_TRUE(SecondStart());
  ASSERT_TRUE(WaitFor([&] { return Shown(r.dialog); })) << "the second start did not show it";
  EXPECT_TRUE(WaitFor([&] { return e2e::FocusOf(r.dialog) == ::GetDlgItem(r.dialog, IDC_PROGRAM_LIST); }));

  // The close box hides it; the placement is saved as a close saves it.
  RECT shownAt{};
  ::GetWindowRect(r.dialog, &shownAt);
  ::WritePrivateProfileStringW(L"Position\\Dialog_2002_08", nullptr, nullptr, SettingsFile().c_str());
  ::PostMessageW(r.dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_TRUE(WaitFor([&] { return !Shown(r.dialog); }));
  EXPECT_TRUE(kelpa.Running());
  const RECT saved = SavedRect();
  EXPECT_TRUE(::EqualRect(&saved, &shownAt)) << saved.left << " " << saved.top << " " << saved.right << " "
                                             << saved.bottom;

  // The key's message shows it; Esc hides it.
  ::PostMessageW(r.host, WM_HOTKEY, 1, MAKELPARAM(MOD_CONTROL | MOD_ALT, VK_SPACE));
  ASSERT_TRUE(WaitFor([&] { return Shown(r.dialog); }));
  ASSERT_TRUE(WaitFor([&] { return e2e::FocusOf(r.dialog) != nullptr; }));
  e2e::PressKey(r.dialog, VK_ESCAPE);
  ASSERT_TRUE(WaitFor([&] { return !Shown(r.dialog); }));
  EXPECT_TRUE(kelpa.Running());

  // The tray menu's end item ends the program, hidden as it is.
  ::PostMessageW(r.host, WM_COMMAND, IDM_TRAY_END, 0);
  EXPECT_TRUE(kelpa.WaitForExit()) << "the end item did not end it";
  EXPECT_EQ(kelpa.ExitCode(), 0u);
  EXPECT_TRUE(kelpa.WaitForItsChildrenToEnd());
}

TEST(Resident, TheQuitButtonEndsAResidentCopy) {
  KelpaProcess kelpa;
  ASSERT_TRUE(kelpa.Start(e2e::KelpaExePath(), L"", L"/RESIDENT"));
  const Resident r = WaitForResident(kelpa);
  ASSERT_NE(r.host, nullptr);
  // What a second start posts.
  ::PostMessageW(r.host, ::RegisterWindowMessageW(L"Kelpa menu summon"), 0, 0);
  ASSERT_TRUE(WaitFor([&] { return Shown(r.dialog); }));
  ::PostMessageW(::GetDlgItem(r.dialog, IDCANCEL), BM_CLICK, 0, 0);
  EXPECT_TRUE(kelpa.WaitForExit());
  EXPECT_EQ(kelpa.ExitCode(), 0u);
}

// Resident mode from the settings file: the window shows at start as always, and the close
// box hides it.
TEST(Resident, TurnedOnInTheSettingsTheWindowShowsAndTheCloseBoxHidesIt) {
  // The settings file exists, in its own encoding, before the test adds its section.
  if (::GetFileAttributesW(SettingsFile().c_str()) == INVALID_FILE_ATTRIBUTES) {
    KelpaProcess first;
    ASSERT_TRUE(first.Start());
    HWND dlg = first.WaitForWindow();
    ASSERT_NE(dlg, nullptr);
    ::PostMessageW(dlg, WM_CLOSE, 0, 0);
    ASSERT_TRUE(first.WaitForExit());
  }
  struct SectionGone {
    ~SectionGone() { ::WritePrivateProfileStringW(L"Resident", nullptr, nullptr, SettingsFile().c_str()); }
  } cleanUp;
  ASSERT_TRUE(::WritePrivateProfileStringW(L"Resident", L"Resident", L"1", SettingsFile().c_str()));
  ASSERT_TRUE(::WritePrivateProfileStringW(L"Resident", L"HotKey", L"off", SettingsFile().c_str()));

  KelpaProcess kelpa;
  ASSERT_TRUE(kelpa.Start());
  HWND dlg = kelpa.WaitForWindow();
  ASSERT_NE(dlg, nullptr) << "the window did not show at start";
  HWND host = WindowOf(kelpa, kResidentClass);
  ASSERT_NE(host, nullptr);
  ::PostMessageW(dlg, WM_CLOSE, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return !Shown(dlg); }));
  EXPECT_TRUE(kelpa.Running());
  // What an installer does to end it: closes the resident window.
  ::PostMessageW(host, WM_CLOSE, 0, 0);
  EXPECT_TRUE(kelpa.WaitForExit());
}

}  // namespace
