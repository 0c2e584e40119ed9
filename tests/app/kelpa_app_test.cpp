#include "app/kelpa_app.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "scoped_override.h"
#include "temp_tree.h"
#include "util/environment.h"
#include "win/window.h"

namespace {

using testing_support::FakeClock;
using testing_support::FreshProcessState;
using testing_support::ScopedOverride;
using testing_support::TempTree;

// The text of the one trace file in the private temporary folder; empty when there is none.
std::wstring TraceText(const TempTree& tree) {
  const std::wstring folder = tree.Path(L"Fennic.tmp\\_trace_\\WC");
  WIN32_FIND_DATAW data{};
  HANDLE find = ::FindFirstFileW((folder + L"\\*.txt").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return L"";
  ::FindClose(find);
  HANDLE h = ::CreateFileW((folder + L"\\" + data.cFileName).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  std::string bytes(1 << 16, '\0');
  DWORD got = 0;
  ::ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  ::CloseHandle(h);
  return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), got / 2);
}

TEST(CKelpaApp, FailuresTheWindowLayerCatchesGoToTheTraceLogWhileTheApplicationLives) {
  TempTree tree;
  FreshProcessState fresh;
  ScopedOverride<TempPathSource> temp(&SetTempPathSource, [&tree] { return tree.Root() + L"\\"; });
  FakeClock clock;
  std::vector<std::wstring> before;
  win::FailureReporter outer = win::SetFailureReporter([&](const std::wstring& line) { before.push_back(line); });
  {
    CKelpaApp app;
    win::ReportFailure(L"dialog message 0x0111: broken\r\nsecond line");
    const std::wstring text = TraceText(tree);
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
