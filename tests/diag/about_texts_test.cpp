#include "diag/version.h"

#include <gtest/gtest.h>

#include <string>


// The test program carries the version block of tests/util/version_test.rc.

namespace {

// A window standing in for the About box: two text controls 1001 and 1002.
class AboutWindow {
 public:
  // The children start as unchanged, so a control the call never fills would fail the comparison.
  AboutWindow() {
    hwnd_ = ::CreateWindowExW(0, L"STATIC", L"About", WS_POPUP, 0, 0, 300, 100, nullptr, nullptr, nullptr, nullptr);
    for (int id : {1001, 1002})
      ::CreateWindowExW(0, L"STATIC", L"unchanged", WS_CHILD | WS_VISIBLE, 0, (id - 1001) * 20, 280, 18, hwnd_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  }
  ~AboutWindow() {
    if (hwnd_) ::DestroyWindow(hwnd_);
  }
  AboutWindow(const AboutWindow&) = delete;
  AboutWindow& operator=(const AboutWindow&) = delete;

  [[nodiscard]] HWND get() const { return hwnd_; }
  [[nodiscard]] std::wstring Text(int id) const {
    wchar_t buf[256]{};
    ::GetDlgItemTextW(hwnd_, id, buf, 256);
    return buf;
  }
  // Clearing the handle keeps the destructor from destroying the window a second time.
  void Destroy() {
    ::DestroyWindow(hwnd_);
    hwnd_ = nullptr;
  }

 private:
  HWND hwnd_ = nullptr;
};

TEST(FillAboutTexts, SetsDescriptionVersionAndCopyright) {
  AboutWindow about;
  ASSERT_NE(about.get(), nullptr);
  // Whatever the call writes to standard error is captured and thrown away, keeping it out of the
  // test output.
  testing::internal::CaptureStderr();
  const bool filled = FillAboutTexts(about.get());
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(filled);
  EXPECT_EQ(about.Text(1001), L"Test description  Version 2.5.0.17");
  EXPECT_EQ(about.Text(1002), L"Copyright test");
}

TEST(FillAboutTexts, NoWindowIsFalse) {
  EXPECT_FALSE(FillAboutTexts(nullptr));
  AboutWindow gone;
  const HWND stale = gone.get();
  // The handle is kept after its window is gone, so the call gets a stale handle rather than null.
  gone.Destroy();
  EXPECT_FALSE(FillAboutTexts(stale));
}

}  // namespace
