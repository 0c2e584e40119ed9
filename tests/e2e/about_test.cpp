// End-to-end: the About item of the system menu and the About box it opens, with the texts
// of Kelpa.exe's own version resource.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelpa_process.h"

namespace {

using e2e::KelpaProcess;

constexpr UINT kAboutCommand = 16;
constexpr int kDescription = 1001, kLegal = 1002;

// A string of the version resource's first translation, and the fixed file version as dots.
struct VersionTexts {
  std::wstring description, legal, version;
};

VersionTexts ReadVersion(const std::wstring& exe) {
  VersionTexts texts;
  DWORD ignored = 0;
  DWORD size = ::GetFileVersionInfoSizeW(exe.c_str(), &ignored);
  if (size == 0) return texts;
  std::vector<BYTE> block(size);
  if (!::GetFileVersionInfoW(exe.c_str(), 0, size, block.data())) return texts;
  struct Translation {
    WORD language, codePage;
  }* translation = nullptr;
  UINT length = 0;
  if (!::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) ||
      length < sizeof(Translation))
    return texts;
  auto text = [&](const wchar_t* name) {
    wchar_t key[128]{};
    swprintf(key, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language, translation->codePage, name);
    wchar_t* value = nullptr;
    UINT chars = 0;
    return ::VerQueryValueW(block.data(), key, reinterpret_cast<void**>(&value), &chars) && value ? std::wstring(value)
                                                                                                : std::wstring();
  };
  texts.description = text(L"FileDescription");
  texts.legal = text(L"LegalCopyright");
  VS_FIXEDFILEINFO* fixed = nullptr;
  if (::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed) {
    texts.version = std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." + std::to_wstring(LOWORD(fixed->dwFileVersionMS)) +
                    L"." + std::to_wstring(HIWORD(fixed->dwFileVersionLS)) + L"." +
                    std::to_wstring(LOWORD(fixed->dwFileVersionLS));
  }
  return texts;
}

// A visible window of the process with that caption.
HWND WaitForCaption(const KelpaProcess& kelpa, const std::wstring& caption, DWORD timeout_ms) {
  HWND found = nullptr;
  e2e::WaitFor([&] {
    for (HWND wnd : kelpa.TopLevelWindows())
      if (::IsWindowVisible(wnd) && e2e::TextOf(wnd) == caption) found = wnd;
    return found != nullptr;
  }, timeout_ms);
  return found;
}

// The system menu belongs to the program's process, where another process cannot read it
// under every system; so the test uses it as the user does: Alt+Space opens it, Up from the
// top reaches its last item, Enter chooses it, and the About box must open.
HWND WaitForMenuPopup(const KelpaProcess& kelpa, DWORD timeout_ms) {
  HWND found = nullptr;
  e2e::WaitFor([&] {
    for (HWND wnd : kelpa.TopLevelWindows())
      if (::IsWindowVisible(wnd) && e2e::ClassOf(wnd) == L"#32768") found = wnd;
    return found != nullptr;
  }, timeout_ms);
  return found;
}

TEST(AboutBox, TheLastItemOfTheSystemMenuOpensTheAboutBox) {
  KelpaProcess kelpa;
  ASSERT_TRUE(kelpa.Start());
  HWND dlg = kelpa.WaitForWindow();
  ASSERT_NE(dlg, nullptr);
  ::PostMessageW(dlg, WM_SYSCOMMAND, SC_KEYMENU, L' ');
  HWND popup = WaitForMenuPopup(kelpa, 10000);
  ASSERT_NE(popup, nullptr) << "the system menu did not open";
  ::PostMessageW(popup, WM_KEYDOWN, VK_UP, 0);
  ::PostMessageW(popup, WM_KEYUP, VK_UP, 0);
  ::PostMessageW(popup, WM_KEYDOWN, VK_RETURN, 0);
  ::PostMessageW(popup, WM_KEYUP, VK_RETURN, 0);
  HWND about = WaitForCaption(kelpa, L"ﾊﾞｰｼﾞｮﾝ情報", 10000);
  ASSERT_NE(about, nullptr) << "the last item of the system menu did not open the About box";
  ::PostMessageW(::GetDlgItem(about, IDOK), BM_CLICK, 0, 0);
  EXPECT_TRUE(e2e::WaitFor([&] { return !::IsWindow(about); })) << "OK did not close the box";
  ::PostMessageW(dlg, WM_CLOSE, 0, 0);
  EXPECT_TRUE(kelpa.WaitForExit());
}

// OK and Escape both close the box; the dialog stays and closes normally afterwards.
TEST(AboutBox, ShowsTheVersionResourceAndClosesWithOkOrEscape) {
  const VersionTexts expected = ReadVersion(e2e::KelpaExePath());
  ASSERT_FALSE(expected.description.empty());
  ASSERT_FALSE(expected.version.empty());
  KelpaProcess kelpa;
  ASSERT_TRUE(kelpa.Start());
  HWND dlg = kelpa.WaitForWindow();
  ASSERT_NE(dlg, nullptr);
  for (bool escape : {false, true}) {
    ::PostMessageW(dlg, WM_SYSCOMMAND, kAboutCommand, 0);
    HWND about = WaitForCaption(kelpa, L"ﾊﾞｰｼﾞｮﾝ情報", 10000);
    ASSERT_NE(about, nullptr) << "no About box";
    EXPECT_EQ(e2e::TextOf(::GetDlgItem(about, kDescription)), expected.description + L"  Version " + expected.version);
    EXPECT_EQ(e2e::TextOf(::GetDlgItem(about, kLegal)), expected.legal);
    EXPECT_EQ(::GetWindow(about, GW_OWNER), dlg);
    if (escape)
      e2e::PressKey(about, VK_ESCAPE);
    else
      ::PostMessageW(::GetDlgItem(about, IDOK), BM_CLICK, 0, 0);
    EXPECT_TRUE(e2e::WaitFor([&] { return !::IsWindow(about); })) << (escape ? "Escape" : "OK") << " did not close the box";
  }
  EXPECT_TRUE(::IsWindowVisible(dlg));
  ::PostMessageW(dlg, WM_CLOSE, 0, 0);
  EXPECT_TRUE(kelpa.WaitForExit());
}

}  // namespace
