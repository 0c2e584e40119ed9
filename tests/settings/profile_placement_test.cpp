// The placement operations of the profile: what a save stores, how a restore puts the window
// back inside the work area, and the key-tree cleanup after a change of resolution.
#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "rect_text.h"
#include "settings/profile.h"
#include "settings/window_placement.h"
#include "settings_env.h"
#include "util/system.h"
#include "win/window.h"

namespace {

using testing_support::KeyExists;
using testing_support::RectText;
using testing_support::SameRect;
using testing_support::SettingsEnv;
using testing_support::TestApp;

// A dialog object standing for one whose window exists: the placement key takes its kind.
class AdoptedDialog : public win::Dialog {
 public:
  AdoptedDialog() : win::Dialog(0) {
    hwnd_ = ::CreateWindowExW(0, L"STATIC", L"placement", WS_OVERLAPPEDWINDOW, 10, 20, 300, 200, nullptr, nullptr,
                              nullptr, nullptr);
  }
  ~AdoptedDialog() override {
    if (hwnd_) ::DestroyWindow(hwnd_);
  }
};

RECT RectOf(HWND wnd) {
  RECT r{};
  ::GetWindowRect(wnd, &r);
  return r;
}

RECT WorkArea() {
  RECT work{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return work;
}

class ProfilePlacement : public ::testing::Test {
 protected:
  SettingsEnv env;
  TestApp app;
  AdoptedDialog dlg;
};

TEST_F(ProfilePlacement, ASaveStoresTheResolutionAndTheRectangleUnderTheDialogsKey) {
  ASSERT_TRUE(dlg.IsWindow());
  ::MoveWindow(dlg.Hwnd(), 40, 50, 320, 240, FALSE);
  Profile profile(L"");
  EXPECT_TRUE(profile.SaveWindowRect(&dlg, L"CKelpaDlg"));
  EXPECT_EQ(profile.GetInt(L"Position", L"DPI", -1), GetWindowDpi(dlg.Hwnd()));
  const RECT stored = profile.GetRect(L"Position\\Dialog_2002_08", L"Position_CKelpaDlg_CDialog", RECT{});
  EXPECT_TRUE(SameRect(stored, RECT{40, 50, 360, 290})) << RectText(stored);
  EXPECT_EQ(profile.GetString(L"Position\\Dialog_2002_08", L"Position_CKelpaDlg_CDialog_LTRB", L""),
            L"40 50 360 290");

  // Minimised: nothing; the rectangle of the save before stays.
  ::MoveWindow(dlg.Hwnd(), 70, 80, 200, 150, FALSE);
  ::ShowWindow(dlg.Hwnd(), SW_MINIMIZE);
  ASSERT_TRUE(::IsIconic(dlg.Hwnd()));
  EXPECT_FALSE(profile.SaveWindowRect(&dlg, L"CKelpaDlg"));
  EXPECT_TRUE(SameRect(profile.GetRect(L"Position\\Dialog_2002_08", L"Position_CKelpaDlg_CDialog", RECT{}),
                   RECT{40, 50, 360, 290}));

  // No window: nothing.
  EXPECT_FALSE(profile.SaveWindowRect(nullptr, L"CKelpaDlg"));
  // A given rectangle, and one stored under a name of the caller's.
  const RECT given{1, 2, 3, 4};
  ::ShowWindow(dlg.Hwnd(), SW_RESTORE);
  EXPECT_TRUE(profile.SaveWindowRect(&dlg, L"Other", &given));
  EXPECT_TRUE(SameRect(profile.GetRect(L"Position\\Dialog_2002_08", L"Position_Other_CDialog", RECT{}), given));
  EXPECT_TRUE(profile.StoreWindowRect(L"Mine", given));
  EXPECT_TRUE(SameRect(profile.GetRect(L"Position\\Dialog_2002_08", L"Mine", RECT{}), given));
}

TEST_F(ProfilePlacement, ARestorePutsTheWindowInsideTheWorkAreaOrLeavesItWhereItIs) {
  const RECT w = WorkArea();
  struct Case {
    const char* what;
    RECT stored;
    bool moves;
    RECT expected;
  } const cases[] = {
      {"inside", {w.left + 10, w.top + 20, w.left + 310, w.top + 220}, true, {w.left + 10, w.top + 20, w.left + 310, w.top + 220}},
      {"partly left", {w.left - 50, w.top + 10, w.left + 350, w.top + 310}, true, {w.left, w.top + 10, w.left + 400, w.top + 310}},
      {"larger", {w.left - 5, w.top - 5, w.right + 500, w.bottom + 500}, true, w},
      {"extreme edges", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, true, w},
      {"nothing stored", {0, 0, 0, 0}, false, {}},
      {"left beyond right", {400, 10, 100, 300}, false, {}},
      {"zero height", {100, 10, 400, 10}, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ::MoveWindow(dlg.Hwnd(), w.left + 3, w.top + 4, 123, 111, FALSE);
    const RECT before = RectOf(dlg.Hwnd());
    Profile profile(L"");
    ASSERT_TRUE(profile.StoreWindowRect(L"Position_CKelpaDlg_CDialog", c.stored));
    EXPECT_TRUE(profile.RestoreWindowRect(&dlg, L"CKelpaDlg"));
    const RECT after = RectOf(dlg.Hwnd());
    EXPECT_TRUE(SameRect(after, c.moves ? c.expected : before)) << RectText(after);
  }
}

// Saved at another display scale: the same size on screen, from the top-left corner, for the
// dialog and for a frame; a resolution that cannot be trusted changes nothing.
TEST_F(ProfilePlacement, ARestoreScalesARectangleSavedAtAnotherResolution) {
  const RECT w = WorkArea();
  ASSERT_GT(w.right - w.left, 500);
  ASSERT_GT(w.bottom - w.top, 400);
  const int dpi = GetWindowDpi(dlg.Hwnd());
  ASSERT_GE(dpi / 2, 48);
  // Large enough for a captioned window's smallest size at half of it.
  const RECT stored{w.left + 10, w.top + 20, w.left + 250, w.top + 200};  // 240 x 180
  struct Case {
    const char* what;
    int stored_dpi;
    LONG width, height;
  } const cases[] = {
      {"saved at twice the resolution", 2 * dpi, 120, 90},
      {"saved at half the resolution", dpi / 2, 480, 360},
      {"saved at the same", dpi, 240, 180},
      {"absurd", 5000, 240, 180},
      {"zero", 0, 240, 180},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RECT expected{stored.left, stored.top, stored.left + c.width, stored.top + c.height};
    ::ShowWindow(dlg.Hwnd(), SW_SHOWNORMAL);
    ::MoveWindow(dlg.Hwnd(), w.left + 3, w.top + 4, 123, 111, FALSE);
    Profile profile(L"");
    ASSERT_TRUE(profile.WriteInt(L"Position", L"DPI", c.stored_dpi));
    ASSERT_TRUE(profile.StoreWindowRect(L"Position_CKelpaDlg_CDialog", stored));
    EXPECT_TRUE(profile.RestoreWindowRect(&dlg, L"CKelpaDlg"));
    EXPECT_TRUE(SameRect(RectOf(dlg.Hwnd()), expected)) << RectText(RectOf(dlg.Hwnd()));

    ASSERT_TRUE(profile.StoreIntRaw(L"Position\\MainFrame", L"Iconic", 0));
    ASSERT_TRUE(profile.StoreIntRaw(L"Position\\MainFrame", L"Maximized", 0));
    ASSERT_TRUE(profile.WriteRect(L"Position\\MainFrame", L"Position200208", stored));
    EXPECT_TRUE(profile.RestoreFramePlacement(&dlg));
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    ASSERT_TRUE(::GetWindowPlacement(dlg.Hwnd(), &placement));
    const RECT& normal = placement.rcNormalPosition;
    EXPECT_EQ(normal.right - normal.left, c.width) << RectText(normal);
    EXPECT_EQ(normal.bottom - normal.top, c.height) << RectText(normal);
    // The frame's work area is counted from the primary monitor's corner.
    if (w.left == 0 && w.top == 0) {
      EXPECT_TRUE(SameRect(normal, expected)) << RectText(normal);
    }
  }
}

// Closing, normal or minimised (as the window closes or the session ends), never leaves a
// resolution beside a rectangle it did not measure: restoring then gives the size the user had
// on screen, not 2/3 or 3/2 of it.
TEST_F(ProfilePlacement, TheResolutionIsStoredOnlyWithTheRectangleItMeasures) {
  const HWND wnd = dlg.Hwnd();
  const int dpi = GetWindowDpi(wnd);
  const RECT w = WorkArea();
  const RECT earlier{w.left + 10, w.top + 10, w.left + 10 + 240, w.top + 10 + 180};  // saved at the stored DPI
  const RECT now{w.left + 30, w.top + 20, w.left + 30 + 300, w.top + 20 + 210};      // where the user has it
  enum class Close { kNormal, kMinimised, kFrameMinimised };
  struct Case {
    const char* name;
    Close close;
    int storedDpi;
  } const cases[] = {
      {"closed normal, same DPI", Close::kNormal, dpi},
      {"closed normal, DPI changed", Close::kNormal, dpi + 48},
      {"closed minimised, same DPI", Close::kMinimised, dpi},
      {"closed minimised, DPI changed", Close::kMinimised, dpi + 48},
      {"session end minimised (frame), same DPI", Close::kFrameMinimised, dpi},
      {"session end minimised (frame), DPI changed", Close::kFrameMinimised, dpi + 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Profile profile(L"");
    ASSERT_TRUE(profile.WriteInt(L"Position", L"DPI", c.storedDpi));
    ASSERT_TRUE(profile.WriteRect(L"Position\\Dialog_2002_08", L"Position_CKelpaDlg_CDialog", earlier));
    ASSERT_TRUE(profile.WriteRect(L"Position\\MainFrame", L"Position200208", earlier));
    ::ShowWindow(wnd, SW_RESTORE);
    ::MoveWindow(wnd, now.left, now.top, now.right - now.left, now.bottom - now.top, FALSE);
    if (c.close != Close::kNormal) ::ShowWindow(wnd, SW_MINIMIZE);
    if (c.close == Close::kFrameMinimised)
      profile.SaveFramePlacement(&dlg);
    else
      profile.SaveWindowRect(&dlg, L"CKelpaDlg");

    // The size on screen the stored pair describes, at the window's DPI.
    const RECT stored = profile.GetRect(L"Position\\Dialog_2002_08", L"Position_CKelpaDlg_CDialog", RECT{});
    const int storedDpi = profile.GetInt(L"Position", L"DPI", -1);
    const bool moved = c.close == Close::kNormal;
    EXPECT_EQ(storedDpi, moved ? dpi : c.storedDpi);
    const RECT meant = moved ? now : earlier;
    const int width = ::MulDiv(meant.right - meant.left, dpi, moved ? dpi : c.storedDpi);
    const int height = ::MulDiv(meant.bottom - meant.top, dpi, moved ? dpi : c.storedDpi);
    EXPECT_TRUE(SameRect(stored, meant)) << RectText(stored);

    // Restored at the window's DPI, the window has that size.
    ::ShowWindow(wnd, SW_RESTORE);
    EXPECT_TRUE(profile.RestoreWindowRect(&dlg, L"CKelpaDlg"));
    const RECT shown = RectOf(wnd);
    EXPECT_NEAR(shown.right - shown.left, width, 1) << RectText(shown);
    EXPECT_NEAR(shown.bottom - shown.top, height, 1) << RectText(shown);
  }
}

// The frame pair: the normal rectangle with the minimised and maximised states.
TEST_F(ProfilePlacement, AFramesPlacementKeepsItsNormalRectangleAndState) {
  const HWND wnd = dlg.Hwnd();
  ::ShowWindow(wnd, SW_SHOWNORMAL);
  ::MoveWindow(wnd, 30, 40, 330, 240, FALSE);
  Profile profile(L"");
  EXPECT_TRUE(profile.SaveFramePlacement(&dlg));
  EXPECT_EQ(profile.ReadIntRaw(L"Position\\MainFrame", L"Iconic", -1), 0);
  EXPECT_EQ(profile.ReadIntRaw(L"Position\\MainFrame", L"Maximized", -1), 0);
  EXPECT_TRUE(SameRect(profile.GetRect(L"Position\\MainFrame", L"Position200208", RECT{}), RECT{30, 40, 360, 280}));

  ::ShowWindow(wnd, SW_MINIMIZE);
  EXPECT_FALSE(profile.SaveFramePlacement(&dlg));
  EXPECT_EQ(profile.ReadIntRaw(L"Position\\MainFrame", L"Iconic", -1), 1);
  EXPECT_TRUE(SameRect(profile.GetRect(L"Position\\MainFrame", L"Position200208", RECT{}), RECT{30, 40, 360, 280}));

  // Restored maximised, with the stored rectangle as the normal one.
  ASSERT_TRUE(profile.StoreIntRaw(L"Position\\MainFrame", L"Iconic", 0));
  ASSERT_TRUE(profile.StoreIntRaw(L"Position\\MainFrame", L"Maximized", 1));
  const RECT w = WorkArea();
  const RECT normal{w.left + 20, w.top + 30, w.left + 220, w.top + 180};
  ASSERT_TRUE(profile.WriteRect(L"Position\\MainFrame", L"Position200208", normal));
  EXPECT_TRUE(profile.RestoreFramePlacement(&dlg));
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  ASSERT_TRUE(::GetWindowPlacement(wnd, &placement));
  EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
  if (w.left == 0 && w.top == 0)
    EXPECT_TRUE(SameRect(placement.rcNormalPosition, normal)) << RectText(placement.rcNormalPosition);
}

TEST_F(ProfilePlacement, KeyTreesAreCollectedBreadthFirstUnderTheCurrentUserOnly) {
  auto make = [&](HKEY root, const std::wstring& path) {
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    ::RegCloseKey(key);
  };
  make(env.UserRoot(), L"T\\a\\a1");
  make(env.UserRoot(), L"T\\a\\a2\\deep");
  make(env.UserRoot(), L"T\\b");
  const std::vector<std::wstring> expected = {L"T\\a", L"T\\b", L"T\\a\\a1", L"T\\a\\a2", L"T\\a\\a2\\deep"};
  EXPECT_EQ(CollectKeyTree(L"T"), expected);
  EXPECT_TRUE(CollectKeyTree(L"T\\none").empty());
}

// With the settings under a registry key, a change of resolution clears the placement keys
// below the section, leaves a key that still had sub-keys when its turn came, and touches
// nothing outside the current user's root.
TEST_F(ProfilePlacement, AChangedResolutionClearsTheSectionsKeyTreeOfTheCurrentUser) {
  app.SetRegistryKey(L"MakerTest");
  app.SetProfileName(L"Kelpa");
  const std::wstring section = MakeProfileKeyPath(L"Kelpa", L"Position");
  testing_support::PrivateKey elsewhere;
  for (HKEY root : {env.UserRoot(), elsewhere.Get()}) {
    for (const wchar_t* sub : {L"\\Kept\\Leaf", L"\\Gone"}) {
      HKEY key = nullptr;
      ASSERT_EQ(::RegCreateKeyExW(root, (section + sub).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                ERROR_SUCCESS);
      ::RegCloseKey(key);
    }
  }
  const int dpi = GetWindowDpi(dlg.Hwnd());
  {
    Profile profile(L"");
    ASSERT_TRUE(profile.WriteInt(L"Position", L"DPI", dpi));
  }
  CheckDpiChange(dlg.Hwnd());
  EXPECT_TRUE(KeyExists(env.UserRoot(), section + L"\\Gone")) << "the same resolution deletes nothing";
  {
    Profile profile(L"");
    ASSERT_TRUE(profile.WriteInt(L"Position", L"DPI", dpi + 48));
    EXPECT_TRUE(profile.RestoreWindowRect(&dlg, L"CKelpaDlg"));
    // The stored resolution stays until the next save.
    EXPECT_EQ(profile.GetInt(L"Position", L"DPI", -1), dpi + 48);
  }
  EXPECT_TRUE(KeyExists(env.UserRoot(), section));
  EXPECT_FALSE(KeyExists(env.UserRoot(), section + L"\\Gone"));
  EXPECT_FALSE(KeyExists(env.UserRoot(), section + L"\\Kept\\Leaf"));
  EXPECT_TRUE(KeyExists(env.UserRoot(), section + L"\\Kept"));
  EXPECT_TRUE(KeyExists(elsewhere.Get(), section + L"\\Gone"));
  EXPECT_TRUE(KeyExists(elsewhere.Get(), section + L"\\Kept\\Leaf"));
}

// Settings in INI files leave no keys behind: a change of resolution deletes nothing, also
// not the keys of other programs that the paths would name without a registry key.
TEST(ResolutionChange, OutsideRegistryModeNothingIsDeleted) {
  SettingsEnv env;
  AdoptedDialog dlg;
  const int dpi = GetWindowDpi(dlg.Hwnd());
  for (bool withApp : {false, true}) {
    SCOPED_TRACE(withApp);
    std::unique_ptr<TestApp> app;
    if (withApp) {
      app = std::make_unique<TestApp>();
      app->SetProfileName(env.Tree().Path(L"Kelpa.ini"));
    }
    std::vector<std::wstring> planted;
    for (const wchar_t* section : {L"Position", L"Bar", L"WindowLayout"}) {
      const std::wstring path = MakeProfileKeyPath(withApp ? app->ProfileName() : L"", section) + L"\\Leaf";
      // A path the registry cannot hold (an empty part) cannot lose a key either.
      HKEY key = nullptr;
      if (::RegCreateKeyExW(env.UserRoot(), path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
          ERROR_SUCCESS)
        continue;
      ::RegCloseKey(key);
      planted.push_back(path);
    }
    if (!withApp) {
      ASSERT_EQ(planted.size(), 3u);
    }
    {
      Profile profile(L"");
      ASSERT_TRUE(profile.WriteInt(L"Position", L"DPI", dpi + 48));
    }
    CheckDpiChange(dlg.Hwnd());
    for (const std::wstring& path : planted) EXPECT_TRUE(KeyExists(env.UserRoot(), path)) << testing::PrintToString(path);
  }
}

}  // namespace
