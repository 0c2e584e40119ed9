// End-to-end: Kelpa menu follows the apps' light or dark choice of its Wine prefix, live. Run
// by scripts/look-e2e.sh on a virtual X display in a prefix of its own: what the lists and the
// dialog show is read from the screen.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kelpa_process.h"
#include "launcher_fixture.h"
#include "shell_fixture.h"

namespace {

using e2e::ShellFolders;
using e2e::WaitFor;

constexpr wchar_t kPersonalize[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// The apps' choice in the prefix's own registry, as Windows keeps it; what was there before
// comes back at the end.
class AppsChoice {
 public:
  explicit AppsChoice(DWORD light) {
    DWORD size = sizeof old_;
    had_ = ::RegGetValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &old_,
                          &size) == ERROR_SUCCESS;
    ok_ = Set(light);
  }
  ~AppsChoice() {
    if (had_)
      Set(old_);
    else
      ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme");
  }
  AppsChoice(const AppsChoice&) = delete;
  AppsChoice& operator=(const AppsChoice&) = delete;
  [[nodiscard]] bool Ok() const { return ok_; }

  static bool Set(DWORD light) {
    return ::RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", REG_DWORD, &light,
                             sizeof light) == ERROR_SUCCESS;
  }
  // Tells every top-level window, as Windows does when the user changes the choice.
  static void Announce() {
    DWORD_PTR answer = 0;
    ::SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"),
                          SMTO_ABORTIFHUNG, 5000, &answer);
  }

 private:
  DWORD old_ = 1;
  bool had_ = false;
  bool ok_ = false;
};

int Brightness(COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c); }
bool IsDark(COLORREF c) { return Brightness(c) < 3 * 96; }
bool IsLight(COLORREF c) { return Brightness(c) > 3 * 192; }
// Dark enough to be a fill of the dark look (its selection included) and of no light one.
bool IsDarkFill(COLORREF c) { return Brightness(c) < 3 * 128; }

// A window's client area as the screen shows it, with or without the areas of its children.
struct Capture {
  std::vector<COLORREF> pixels;

  // The colour that covers most of the capture.
  [[nodiscard]] COLORREF Mode() const {
    std::map<COLORREF, size_t> counts;
    for (COLORREF c : pixels) ++counts[c];
    auto most = std::max_element(counts.begin(), counts.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
    return most == counts.end() ? CLR_INVALID : most->first;
  }
  // Colours that each cover at least a fiftieth of the capture.
  [[nodiscard]] std::set<COLORREF> Frequent() const {
    std::map<COLORREF, size_t> counts;
    for (COLORREF c : pixels) ++counts[c];
    std::set<COLORREF> frequent;
    for (const auto& [c, n] : counts)
      if (n * 50 >= pixels.size()) frequent.insert(c);
    return frequent;
  }
  [[nodiscard]] bool Any(bool (*test)(COLORREF)) const { return std::any_of(pixels.begin(), pixels.end(), test); }
};

Capture CaptureClient(HWND wnd, bool withoutChildren = false) {
  Capture capture;
  RECT client{};
  if (!::GetClientRect(wnd, &client) || client.right <= 0 || client.bottom <= 0) return capture;
  POINT origin{0, 0};
  ::ClientToScreen(wnd, &origin);
  const int w = client.right, h = client.bottom;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC screen = ::GetDC(nullptr);
  HDC mem = ::CreateCompatibleDC(screen);
  HBITMAP bmp = ::CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = ::SelectObject(mem, bmp);
  ::BitBlt(mem, 0, 0, w, h, screen, origin.x, origin.y, SRCCOPY);
  ::GdiFlush();
  std::vector<RECT> children;
  if (withoutChildren)
    for (HWND child = ::GetWindow(wnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
      if (!::IsWindowVisible(child)) continue;
      RECT r{};
      ::GetWindowRect(child, &r);
      ::MapWindowPoints(nullptr, wnd, reinterpret_cast<POINT*>(&r), 2);
      children.push_back(r);
    }
  const auto* px = static_cast<const DWORD*>(bits);
  for (int y = 0; px && y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const POINT p{x, y};
      if (std::any_of(children.begin(), children.end(), [&p](const RECT& r) { return ::PtInRect(&r, p); })) continue;
      const DWORD v = px[static_cast<size_t>(y) * w + x];
      capture.pixels.push_back(RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF));
    }
  ::SelectObject(mem, old);
  ::DeleteObject(bmp);
  ::DeleteDC(mem);
  ::ReleaseDC(nullptr, screen);
  return capture;
}

class AppsLook : public e2e::LauncherOnOwnFolders {
 protected:
  void SetUp() override {
    if (!_wgetenv(L"KELPA_LOOK_E2E")) GTEST_SKIP() << "run by scripts/look-e2e.sh";
  }
  HWND List(int i) const { return Item(i == 0 ? kFolderList : kProgramList); }
};

TEST_F(AppsLook, FollowsTheAppsLightOrDarkChoiceLive) {
  AppsChoice choice(0);
  ASSERT_TRUE(choice.Ok());
  ASSERT_NO_FATAL_FAILURE(StartWith({L"up\\Alpha.lnk", L"up\\Beta.lnk", L"up\\Gamma.lnk"}));
  // The user's Programs folder selected, and its first program: the lists show names, pictures
  // and a selected entry.
  const std::vector<std::wstring> folders = e2e::ListItems(List(0));
  const auto programs = std::find(folders.begin(), folders.end(), ShellFolders::UserPrograms());
  ASSERT_NE(programs, folders.end());
  ::SendMessageW(List(0), LB_SETCURSEL, static_cast<WPARAM>(programs - folders.begin()), 0);
  ::SendMessageW(dlg_, WM_COMMAND, MAKEWPARAM(kFolderList, LBN_SELCHANGE), reinterpret_cast<LPARAM>(List(0)));
  ASSERT_EQ(e2e::ListItems(List(1)).size(), 3u);
  ::SendMessageW(List(1), LB_SETCURSEL, 1, 0);

  // Dark: both lists and the dialog on dark backgrounds, the lists' names in light text.
  std::set<COLORREF> darkColours;
  const bool dark = WaitFor([&] {
    darkColours.clear();
    for (int i : {0, 1}) {
      const Capture list = CaptureClient(List(i));
      if (!IsDark(list.Mode()) || !list.Any(&IsLight)) return false;
      for (COLORREF c : list.Frequent())
        if (IsDarkFill(c)) darkColours.insert(c);
    }
    return IsDark(CaptureClient(dlg_, true).Mode());
  });
  ASSERT_TRUE(dark) << "the lists' and the dialog's colours are " << std::hex << CaptureClient(List(0)).Mode() << ", "
                    << CaptureClient(List(1)).Mode() << ", " << CaptureClient(dlg_, true).Mode();
  ASSERT_FALSE(darkColours.empty());

  // Light again once Windows says so: light backgrounds and no pixel of a dark fill left.
  ASSERT_TRUE(AppsChoice::Set(1));
  AppsChoice::Announce();
  COLORREF leftOver = CLR_INVALID;
  const bool light = WaitFor([&] {
    for (int i : {0, 1}) {
      const Capture list = CaptureClient(List(i));
      if (!IsLight(list.Mode())) return false;
      for (COLORREF c : list.pixels)
        if (darkColours.count(c)) {
          leftOver = c;
          return false;
        }
    }
    return IsLight(CaptureClient(dlg_, true).Mode());
  });
  EXPECT_TRUE(light) << "a colour of the dark look is left: " << std::hex << leftOver;
}

}  // namespace
