/*
 * Checks that while a CKelpaApp exists, a failure passed to win::ReportFailure ends up at the end
 * of the trace file under a temporary root and does not reach the reporter installed before it,
 * and that destroying the application puts that earlier reporter back.
 */
#include "app/kelpa_app.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "scoped_override.h"
#include "temp_tree.h"
#include "util/environment.h"
#include "win/window.h"
#include "file_bytes.h"

namespace {

using testing_support::FakeClock;
using testing_support::FreshProcessState;
using testing_support::ScopedOverride;
using testing_support::TempTree;

TEST(CKelpaApp, FailuresTheWindowLayerCatchesGoToTheTraceLogWhileTheApplicationLives) {
  TempTree tree;
  FreshProcessState fresh;
  ScopedOverride<TempPathSource> temp(&SetTempPathSource, [&tree] { return tree.Root() + L"\\"; });
  FakeClock clock;
  std::vector<std::wstring> before;
  // Keeps the earlier reporter in outer so it can be put back for later tests.
  win::FailureReporter outer = win::SetFailureReporter([&](const std::wstring& line) { before.push_back(line); });
  {
    CKelpaApp app;
    win::ReportFailure(L"dialog message 0x0111: broken\r\nsecond line");
    const std::wstring text = testing_support::FirstTraceText(tree.Root());
    // The message's CR LF pair comes out as two tabs, so the whole report stays on one trace line
    // after a tab separator.
    const std::wstring tail = L"\tdialog message 0x0111: broken\t\tsecond line\r\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  }
  // The reporter in place before the application is back once it has gone.
  win::ReportFailure(L"after");
  EXPECT_EQ(before, std::vector<std::wstring>{L"after"});
  win::SetFailureReporter(std::move(outer));
}

}  // namespace
