// End-to-end: Kelpa menu at the display scale of its Wine prefix. Run by scripts/dpi-e2e.sh on
// a virtual X display: Measure once at 96 and once at 144 dots per inch, each writing what it
// saw to KELPA_DPI_OUT; then ScalesByOneAndAHalf compares the two files. Last, a placement
// saved at 96 is reopened at 144 and back (APlacementKeepsItsSizeOnScreenAcrossScales).
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <map>
#include <string>

#include "kelpa_process.h"
#include "rect_text.h"

namespace {

using e2e::KelpaProcess;
using testing_support::RectText;
using testing_support::SameRect;
using Measures = std::map<std::string, int>;

constexpr int kFolderList = 1000, kProgramList = 1001, kPathEdit = 1003;

std::wstring Env(const wchar_t* name) {
  const wchar_t* v = _wgetenv(name);
  return v ? v : L"";
}

std::wstring SettingsFolder() {
  wchar_t docs[MAX_PATH]{};
  ::SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, SHGFP_TYPE_CURRENT, docs);
  return std::wstring(docs) + L"\\Temp\\Fennic\\_setting\\";
}

// A copy of the program under a name of its own, so that it is its own running copy. Its
// settings file is named after the version resource's file name, as the program's is: unless
// kept, that file goes, so that no placement saved by an earlier run (at another resolution)
// reaches it.
std::wstring PrivateCopy(bool keepSettings = false) {
  wchar_t temp[MAX_PATH]{};
  ::GetTempPathW(MAX_PATH, temp);
  std::wstring folder = std::wstring(temp) + L"kelpa-dpi";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  std::wstring copy = folder + L"\\KelpaDpi.exe";
  if (!::CopyFileW(e2e::KelpaExePath().c_str(), copy.c_str(), FALSE)) return L"";
  if (!keepSettings)
    for (const wchar_t* settings : {L"KelpaDpi.ini", L"Kelpa.ini"}) ::DeleteFileW((SettingsFolder() + settings).c_str());
  return copy;
}

int ScreenDpi() {
  HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  return dpi;
}

RECT WindowRect(HWND wnd) {
  RECT r{};
  ::GetWindowRect(wnd, &r);
  return r;
}

RECT ChildRect(HWND dlg, int id) {
  RECT r{};
  HWND child = ::GetDlgItem(dlg, id);
  ::GetWindowRect(child, &r);
  ::MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Where the picture of the first folder's row lies, read from the screen (the X display the
// script runs): its left, right, top and bottom pixel inside the row.
bool PictureOfFirstRow(HWND list, int itemHeight, int& left, int& right, int& top, int& bottom) {
  RECT client{};
  ::GetClientRect(list, &client);
  POINT origin{0, 0};
  ::ClientToScreen(list, &origin);
  const int w = std::min<int>(client.right, 3 * itemHeight), h = itemHeight;
  HDC screen = ::GetDC(nullptr);
  HDC mem = ::CreateCompatibleDC(screen);
  HBITMAP bmp = ::CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = ::SelectObject(mem, bmp);
  ::BitBlt(mem, 0, 0, w, h, screen, origin.x, origin.y, SRCCOPY);
  const COLORREF background = ::GetPixel(mem, 0, 0);
  left = w, right = -1, top = h, bottom = -1;
  // The picture lies in the cell, whose width is the item height; the text starts after it.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < itemHeight; ++x)
      if (::GetPixel(mem, x, y) != background) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  ::SelectObject(mem, old);
  ::DeleteObject(bmp);
  ::DeleteDC(mem);
  ::ReleaseDC(nullptr, screen);
  return right >= left;
}

Measures Read(const std::wstring& path) {
  Measures m;
  std::ifstream in(std::string(path.begin(), path.end()));
  std::string name;
  int value = 0;
  while (in >> name >> value) m[name] = value;
  return m;
}

TEST(Scale, Measure) {
  const std::wstring out = Env(L"KELPA_DPI_OUT");
  const int expectDpi = _wtoi(Env(L"KELPA_DPI_EXPECT").c_str());
  if (out.empty() || expectDpi == 0) GTEST_SKIP() << "run by scripts/dpi-e2e.sh";
  const int dpi = ScreenDpi();
  ASSERT_EQ(dpi, expectDpi) << "the prefix is not at the resolution the run asked for";

  const std::wstring copy = PrivateCopy();
  ASSERT_FALSE(copy.empty());
  KelpaProcess kelpa;
  ASSERT_TRUE(kelpa.Start(copy));
  HWND dlg = kelpa.WaitForWindow(L"Kelpa menu", 60000);
  ASSERT_NE(dlg, nullptr);
  HWND folders = ::GetDlgItem(dlg, kFolderList);
  ASSERT_GT(::SendMessageW(folders, LB_GETCOUNT, 0, 0), 0);

  Measures m;
  m["dpi"] = dpi;
  m["folder_item_height"] = static_cast<int>(::SendMessageW(folders, LB_GETITEMHEIGHT, 0, 0));
  m["program_item_height"] = static_cast<int>(::SendMessageW(::GetDlgItem(dlg, kProgramList), LB_GETITEMHEIGHT, 0, 0));
  RECT client{};
  ::GetClientRect(dlg, &client);
  m["dialog_width"] = client.right;
  m["dialog_height"] = client.bottom;
  const struct {
    const char* name;
    int id;
  } controls[] = {{"folder_list", kFolderList}, {"program_list", kProgramList}, {"path_box", kPathEdit}, {"quit", IDCANCEL}};
  for (const auto& c : controls) {
    RECT r = ChildRect(dlg, c.id);
    m[std::string(c.name) + "_left"] = r.left;
    m[std::string(c.name) + "_top"] = r.top;
    m[std::string(c.name) + "_width"] = r.right - r.left;
    m[std::string(c.name) + "_height"] = r.bottom - r.top;
  }
  // The lists paint after they were filled: the picture counts once two looks in a row agree.
  int left = 0, right = 0, top = 0, bottom = 0;
  int seen[4] = {-1, -1, -1, -1};
  EXPECT_TRUE(e2e::WaitFor([&] {
    if (!PictureOfFirstRow(folders, m["folder_item_height"], left, right, top, bottom)) return false;
    const int now[4] = {left, right, top, bottom};
    const bool same = std::equal(now, now + 4, seen);
    std::copy(now, now + 4, seen);
    return same;
  })) << "no picture in the first folder's row";
  m["picture_width"] = right - left + 1;
  m["picture_height"] = bottom - top + 1;

  ::PostMessageW(dlg, WM_CLOSE, 0, 0);
  EXPECT_TRUE(kelpa.WaitForExit());
  std::ofstream file(std::string(out.begin(), out.end()));
  for (const auto& [name, value] : m) file << name << ' ' << value << '\n';
  ::DeleteFileW(copy.c_str());
}

// A dialog placed at 96 dots per inch, reopened at 144 and again at 96: the same size on
// screen each time. The script runs the steps "save" (at 96), "reopen" (at 144) and "back"
// (at 96) in order, on one settings file. Only "save" places the dialog: under Wine 8 a move
// from another process reaches the dialog at 144 dpi scaled by 96/144, whatever this thread's
// awareness; reading its rectangle is not scaled.
TEST(Scale, APlacementKeepsItsSizeOnScreenAcrossScales) {
  const std::wstring step = Env(L"KELPA_PLACEMENT_STEP");
  const int expectDpi = _wtoi(Env(L"KELPA_DPI_EXPECT").c_str());
  if (step.empty() || expectDpi == 0) GTEST_SKIP() << "run by scripts/dpi-e2e.sh";
  ASSERT_EQ(ScreenDpi(), expectDpi) << "the prefix is not at the resolution the run asked for";
  ASSERT_TRUE(step == L"save" || step == L"reopen" || step == L"back");
  // 600 x 450 at 96, one and a half times that at 144, at a corner leaving room for both.
  const RECT at96{40, 30, 640, 480}, at144{40, 30, 940, 705};
  const RECT here = expectDpi == 144 ? at144 : at96;

  const std::wstring copy = PrivateCopy(step != L"save");
  ASSERT_FALSE(copy.empty());
  KelpaProcess kelpa;
  ASSERT_TRUE(kelpa.Start(copy));
  HWND dlg = kelpa.WaitForWindow(L"Kelpa menu", 60000);
  ASSERT_NE(dlg, nullptr);
  if (step == L"save") {
    ::SetWindowPos(dlg, nullptr, here.left, here.top, here.right - here.left, here.bottom - here.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(e2e::WaitFor([&] { return SameRect(WindowRect(dlg), here); })) << RectText(WindowRect(dlg));
  }
  const RECT shown = WindowRect(dlg);
  {
    SCOPED_TRACE(RectText(shown) + " shown, expected " + RectText(here));
    EXPECT_NEAR(shown.left, here.left, 2);
    EXPECT_NEAR(shown.top, here.top, 2);
    EXPECT_NEAR(shown.right - shown.left, here.right - here.left, 2);
    EXPECT_NEAR(shown.bottom - shown.top, here.bottom - here.top, 2);
  }
  ::PostMessageW(dlg, WM_CLOSE, 0, 0);
  ASSERT_TRUE(kelpa.WaitForExit());
  ::DeleteFileW(copy.c_str());

  // What the next step starts from: the rectangle shown, at this resolution.
  const std::wstring file = SettingsFolder() + L"Kelpa.ini";
  EXPECT_EQ(static_cast<int>(::GetPrivateProfileIntW(L"Position", L"DPI", -1, file.c_str())), expectDpi);
  wchar_t text[128]{};
  ::GetPrivateProfileStringW(L"Position\\Dialog_2002_08", L"Position_CKelpaDlg_CDialog", L"", text, 128, file.c_str());
  RECT stored{-1, -1, -1, -1};
  swscanf(text, L"%ld %ld %ld %ld", &stored.left, &stored.top, &stored.right, &stored.bottom);
  EXPECT_TRUE(SameRect(stored, shown)) << RectText(stored);
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

TEST(Scale, ScalesByOneAndAHalf) {
  const std::wstring at96 = Env(L"KELPA_DPI_96"), at144 = Env(L"KELPA_DPI_144");
  if (at96.empty() || at144.empty()) GTEST_SKIP() << "run by scripts/dpi-e2e.sh";
  Measures base = Read(at96), scaled = Read(at144);
  ASSERT_EQ(base["dpi"], 96);
  ASSERT_EQ(scaled["dpi"], 144);
  ASSERT_GT(base.size(), 10u);
  EXPECT_GT(base["picture_width"], 10) << "the picture was found";

  // What the lists draw themselves (item height, picture cell): one and a half times, within
  // a pixel, as each side rounds once.
  for (const char* name : {"folder_item_height", "program_item_height", "picture_width", "picture_height"})
    EXPECT_LE(std::abs(2 * scaled[name] - 3 * base[name]), 2)
        << name << ": " << base[name] << " at 96 dpi, " << scaled[name] << " at 144 dpi";

  // The dialog and its controls are the dialog manager's: it scales dialog units through the
  // font's whole-pixel average size, so across and down each follow the dialog's own factor,
  // which lies near one and a half.
  const double across = static_cast<double>(scaled["dialog_width"]) / base["dialog_width"];
  const double down = static_cast<double>(scaled["dialog_height"]) / base["dialog_height"];
  EXPECT_NEAR(across, 1.5, 0.1);
  EXPECT_NEAR(down, 1.5, 0.1);
  int controls = 0;
  for (const auto& [name, value] : base) {
    const bool x = EndsWith(name, "_left") || EndsWith(name, "_width");
    const bool y = EndsWith(name, "_top") || EndsWith(name, "_height");
    if (name.rfind("picture", 0) == 0 || name.find("item_height") != std::string::npos || (!x && !y)) continue;
    ASSERT_TRUE(scaled.count(name)) << name;
    EXPECT_NEAR(scaled[name], value * (x ? across : down), 1.0)
        << name << ": " << value << " at 96 dpi, " << scaled[name] << " at 144 dpi";
    ++controls;
  }
  EXPECT_EQ(controls, 2 + 4 * 4) << "the dialog's size and four sides of each of the four controls";
}

}  // namespace
