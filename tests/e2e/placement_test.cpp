// End-to-end: the real Kelpa.exe reopens where it was closed, and always inside the work
// area, whatever its settings file holds. Each case starts without the settings file and
// puts back afterwards what was there before.
#include <shlobj.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "file_bytes.h"
#include "kelpa_process.h"
#include "rect_text.h"

namespace {

using e2e::KelpaProcess;

const wchar_t kSection[] = L"Position\\Dialog_2002_08";
const wchar_t kKey[] = L"Position_CKelpaDlg_CDialog";

std::wstring CommonDocuments() {
  wchar_t buf[MAX_PATH]{};
  ::SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, SHGFP_TYPE_CURRENT, buf);
  return buf;
}

// UTF-16LE with a byte-order mark, as the program keeps its settings file.
bool WriteUtf16(const std::wstring& path, const std::wstring& text) {
  return testing_support::WriteBytes(path, testing_support::Utf16File(text));
}

std::wstring Plain(const RECT& r) {
  wchar_t buf[96]{};
  swprintf(buf, 96, L"%09d %09d %09d %09d", r.left, r.top, r.right, r.bottom);
  return buf;
}

using testing_support::RectText;
using testing_support::SameRect;

RECT WorkArea() {
  RECT work{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return work;
}

int ScreenDpi() {
  HDC dc = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(dc, LOGPIXELSX);
  ::ReleaseDC(nullptr, dc);
  return dpi;
}

RECT WindowRect(HWND wnd) {
  RECT r{};
  ::GetWindowRect(wnd, &r);
  return r;
}

using e2e::WaitFor;

enum class Quit { EscapeKey, QuitButton, CloseBox };

class Placement : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = CommonDocuments() + L"\\Temp\\Fennic\\_setting";
    file_ = folder_ + L"\\Kelpa.ini";
    ::DeleteFileW(file_.c_str());  // put back after the case with every other case's
    work_ = WorkArea();
    ASSERT_GT(work_.right - work_.left, 300);
    ASSERT_GT(work_.bottom - work_.top, 250);
  }

  // The settings file with a stored rectangle (the plain form is the one read back).
  void Store(const std::wstring& plain, int dpi) {
    ::SHCreateDirectoryExW(nullptr, folder_.c_str(), nullptr);
    ASSERT_TRUE(WriteUtf16(file_, L"; Kelpa settings\r\n;\r\n;\r\n[Position]\r\nDPI=" + std::to_wstring(dpi) +
                                      L"\r\n[" + kSection + L"]\r\n" + kKey + L"_LTRB=\"1 2 3 4\"\r\n" + kKey + L"=" +
                                      plain + L"\r\n"));
  }

  // The rectangle stored in the file, or all -1 when none can be read.
  RECT Stored() const {
    wchar_t buf[128]{};
    ::GetPrivateProfileStringW(kSection, kKey, L"", buf, 128, file_.c_str());
    RECT r{-1, -1, -1, -1};
    if (swscanf(buf, L"%ld %ld %ld %ld", &r.left, &r.top, &r.right, &r.bottom) != 4) return RECT{-1, -1, -1, -1};
    return r;
  }
  int StoredDpi() const { return static_cast<int>(::GetPrivateProfileIntW(L"Position", L"DPI", -1, file_.c_str())); }

  // Starts the program; its dialog's rectangle once shown.
  HWND Open(KelpaProcess& kelpa) {
    if (!kelpa.Start()) return nullptr;
    return kelpa.WaitForWindow();
  }

  static bool Close(KelpaProcess& kelpa, HWND dlg, Quit how) {
    switch (how) {
      case Quit::EscapeKey: e2e::PressKey(dlg, VK_ESCAPE); break;
      case Quit::QuitButton: ::PostMessageW(::GetDlgItem(dlg, IDCANCEL), BM_CLICK, 0, 0); break;
      case Quit::CloseBox: ::PostMessageW(dlg, WM_SYSCOMMAND, SC_CLOSE, 0); break;
    }
    return kelpa.WaitForExit();
  }

  bool Inside(const RECT& r) const {
    return r.left >= work_.left && r.top >= work_.top && r.right <= work_.right && r.bottom <= work_.bottom;
  }

  // A rectangle inside the work area that no template would choose.
  RECT Chosen(int dx, int dy) const {
    const LONG w = (work_.right - work_.left) / 2 + 17, h = (work_.bottom - work_.top) / 2 + 11;
    return {work_.left + dx, work_.top + dy, work_.left + dx + w, work_.top + dy + h};
  }

  std::wstring folder_, file_;
  RECT work_{};
};

TEST_F(Placement, MovedAndResizedTheDialogReopensThereHoweverItWasClosed) {
  int step = 0;
  for (Quit how : {Quit::EscapeKey, Quit::QuitButton, Quit::CloseBox}) {
    SCOPED_TRACE(step);
    const RECT target = Chosen(13 + 7 * step, 9 + 5 * step);
    ++step;
    {
      KelpaProcess kelpa;
      HWND dlg = Open(kelpa);
      ASSERT_NE(dlg, nullptr);
      ::SetWindowPos(dlg, nullptr, target.left, target.top, target.right - target.left, target.bottom - target.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      ASSERT_TRUE(WaitFor([&] { return SameRect(WindowRect(dlg), target); })) << RectText(WindowRect(dlg));
      ASSERT_TRUE(Close(kelpa, dlg, how));
    }
    EXPECT_TRUE(SameRect(Stored(), target)) << RectText(Stored());
    EXPECT_EQ(StoredDpi(), ScreenDpi());
    KelpaProcess again;
    HWND dlg = Open(again);
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(SameRect(WindowRect(dlg), target)) << RectText(WindowRect(dlg)) << " expected " << RectText(target);
    ASSERT_TRUE(Close(again, dlg, Quit::CloseBox));
  }
}

// A logoff with the dialog open: the session asks, then ends, then the process is ended
// from outside without a close. The placement must be on disk by then.
TEST_F(Placement, TheSessionsEndSavesThePlacementBeforeTheProcessIsEnded) {
  const RECT target = Chosen(23, 17);
  {
    KelpaProcess kelpa;
    HWND dlg = Open(kelpa);
    ASSERT_NE(dlg, nullptr);
    ::SetWindowPos(dlg, nullptr, target.left, target.top, target.right - target.left, target.bottom - target.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(WaitFor([&] { return SameRect(WindowRect(dlg), target); })) << RectText(WindowRect(dlg));
    DWORD_PTR answer = 0;
    ASSERT_TRUE(::SendMessageTimeoutW(dlg, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 10000, &answer));
    EXPECT_NE(answer, 0u) << "the launcher must not hold the session up";
    ASSERT_TRUE(::SendMessageTimeoutW(dlg, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 10000, &answer));
    // As the system does after the session's last message: no close, no destructors.
    ASSERT_TRUE(kelpa.Running());
  }  // the process is terminated here
  EXPECT_TRUE(SameRect(Stored(), target)) << RectText(Stored());
  EXPECT_EQ(StoredDpi(), ScreenDpi());
}

TEST_F(Placement, ClosedWhileMinimisedItReopensWhereTheRunBeforeLeftIt) {
  const RECT first = Chosen(31, 29), moved = Chosen(61, 47);
  Store(Plain(first), ScreenDpi());
  {
    KelpaProcess kelpa;
    HWND dlg = Open(kelpa);
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(SameRect(WindowRect(dlg), first)) << RectText(WindowRect(dlg));
    ::SetWindowPos(dlg, nullptr, moved.left, moved.top, moved.right - moved.left, moved.bottom - moved.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(WaitFor([&] { return SameRect(WindowRect(dlg), moved); }));
    ::PostMessageW(dlg, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(WaitFor([&] { return ::IsIconic(dlg) != FALSE; }));
    ASSERT_TRUE(Close(kelpa, dlg, Quit::CloseBox));
  }
  EXPECT_TRUE(SameRect(Stored(), first)) << RectText(Stored());
  KelpaProcess again;
  HWND dlg = Open(again);
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(SameRect(WindowRect(dlg), first)) << RectText(WindowRect(dlg));
  ASSERT_TRUE(Close(again, dlg, Quit::CloseBox));
}

// Stored rectangles the screen no longer fits, and ones no window could have: the dialog
// opens inside the work area with a size, and the next save writes what it showed.
TEST_F(Placement, StoredRectanglesOutsideTheWorkAreaOrAbsurdOpenInsideIt) {
  const RECT& w = work_;
  const LONG width = 300, height = 200;
  const int screen = ScreenDpi();
  struct Case {
    const char* what;
    std::wstring plain;
    int dpi;  // stored with the rectangle
    bool check;  // the expected rectangle is known
    RECT expected;
  } const cases[] = {
      {"wholly off to the right", Plain({w.right + 500, w.top + 40, w.right + 500 + width, w.top + 40 + height}), screen, true,
       {w.right - width, w.top + 40, w.right, w.top + 40 + height}},
      {"wholly above and left", Plain({w.left - 2000, w.top - 1500, w.left - 2000 + width, w.top - 1500 + height}), screen,
       true, {w.left, w.top, w.left + width, w.top + height}},
      {"partly below", Plain({w.left + 20, w.bottom - 50, w.left + 20 + width, w.bottom - 50 + height}), screen, true,
       {w.left + 20, w.bottom - height, w.left + 20 + width, w.bottom}},
      {"larger than the work area", Plain({w.left - 10, w.top - 10, w.right + 400, w.bottom + 300}), screen, true, w},
      // Saved at twice today's resolution: half the pixels for the same size on screen.
      {"at another resolution", Plain({w.left + 5, w.top + 6, w.left + 5 + 2 * width, w.top + 6 + 2 * height}),
       2 * screen, true, {w.left + 5, w.top + 6, w.left + 5 + width, w.top + 6 + height}},
      {"at an absurd resolution", Plain({w.left + 5, w.top + 6, w.left + 5 + width, w.top + 6 + height}), 5000, true,
       {w.left + 5, w.top + 6, w.left + 5 + width, w.top + 6 + height}},
      {"extreme edges", Plain({INT_MIN, INT_MIN, INT_MAX, INT_MAX}), screen, true, w},
      {"extreme position", Plain({INT_MAX - width, INT_MAX - height, INT_MAX, INT_MAX}), screen, true,
       {w.right - width, w.bottom - height, w.right, w.bottom}},
      {"left beyond right", Plain({500, 100, 100, 300}), screen, false, {}},
      {"zero size", Plain({200, 200, 200, 200}), screen, false, {}},
      {"damaged", L"12x; 8 \"", screen, false, {}},
      {"edges missing", L"000000100 000000100", screen, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Store(c.plain, c.dpi);
    KelpaProcess kelpa;
    HWND dlg = Open(kelpa);
    ASSERT_NE(dlg, nullptr);
    const RECT shown = WindowRect(dlg);
    if (c.check) EXPECT_TRUE(SameRect(shown, c.expected)) << RectText(shown) << " expected " << RectText(c.expected);
    EXPECT_TRUE(Inside(shown)) << RectText(shown) << " work " << RectText(work_);
    EXPECT_GE(shown.right - shown.left, 100) << RectText(shown);
    EXPECT_GE(shown.bottom - shown.top, 100) << RectText(shown);
    ASSERT_TRUE(Close(kelpa, dlg, Quit::EscapeKey));
    EXPECT_TRUE(SameRect(Stored(), shown)) << RectText(Stored());
    EXPECT_EQ(StoredDpi(), ScreenDpi());
  }
}

TEST_F(Placement, AFirstRunStoresTheResolutionAndTheRectangleItWasClosedAt) {
  KelpaProcess kelpa;
  HWND dlg = Open(kelpa);
  ASSERT_NE(dlg, nullptr);
  const RECT shown = WindowRect(dlg);
  ASSERT_TRUE(Close(kelpa, dlg, Quit::QuitButton));
  EXPECT_EQ(StoredDpi(), ScreenDpi());
  EXPECT_TRUE(SameRect(Stored(), shown)) << RectText(Stored());
  wchar_t text[128]{};
  ::GetPrivateProfileStringW(kSection, (std::wstring(kKey) + L"_LTRB").c_str(), L"", text, 128, file_.c_str());
  char expected[128]{};
  std::snprintf(expected, 128, "%ld %ld %ld %ld", shown.left, shown.top, shown.right, shown.bottom);
  // The profile functions give the value without its surrounding quotes.
  std::wstring got = text;
  if (got.size() >= 2 && got.front() == L'"') got = got.substr(1, got.size() - 2);
  EXPECT_EQ(got, std::wstring(expected, expected + std::char_traits<char>::length(expected)));
}

}  // namespace
