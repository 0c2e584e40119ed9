// End-to-end: with "StartTimes" set in the [Debug] section of its settings file, a start of the
// real Kelpa.exe writes one trace line per step of its start, timed from the process's
// creation; without it, none. The settings file is put back as it was.
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "kelpa_process.h"
#include "shell_fixture.h"

namespace {

using List = std::vector<std::wstring>;

std::wstring SettingsFile() {
  wchar_t docs[MAX_PATH]{};
  ::SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, SHGFP_TYPE_CURRENT, docs);
  return std::wstring(docs) + L"\\Temp\\Fennic\\_setting\\Kelpa.ini";
}

std::wstring HourStamp(__time64_t t) {
  struct tm tm {};
  _localtime64_s(&tm, &t);
  wchar_t buf[16]{};
  swprintf(buf, 16, L"%02d%02d_%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_hour);
  return buf;
}

std::wstring HourFile(__time64_t t) { return e2e::TraceFolder() + L"\\WC\\" + HourStamp(t) + L".txt"; }

struct Step {
  std::wstring name;
  double ms;
};

// The steps the process wrote to the hourly files from started on.
std::vector<Step> StepsOf(DWORD process, __time64_t started) {
  const std::wstring tail = L" ms (process " + std::to_wstring(process) + L")";
  std::vector<Step> steps;
  List files = {HourFile(started)};
  if (HourFile(_time64(nullptr)) != files.front()) files.push_back(HourFile(_time64(nullptr)));
  for (const std::wstring& file : files) {
    if (::GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    for (const std::wstring& line : testing_support::Utf16Lines(file)) {
      const size_t at = line.find(L"\tstart step ");
      if (at == std::wstring::npos || line.size() < tail.size() ||
          line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
        continue;
      const std::wstring step = line.substr(at + 12, line.size() - tail.size() - at - 12);
      const size_t space = step.rfind(L' ');
      if (space == std::wstring::npos) continue;
      steps.push_back(Step{step.substr(0, space), std::wcstod(step.c_str() + space + 1, nullptr)});
    }
  }
  return steps;
}

class StartTimes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(shell_.Ok()) << "the shell folders could not be redirected";
    shell_.File(L"up\\Tools\\Tool.exe");
    shell_.File(L"cp\\Common.exe");
    saved_ = testing_support::ReadBytes(SettingsFile());
    had_ = ::GetFileAttributesW(SettingsFile().c_str()) != INVALID_FILE_ATTRIBUTES;
    e2e::RemovePlainFileAtTraceFolder();
  }
  void TearDown() override {
    if (had_)
      testing_support::WriteBytes(SettingsFile(), saved_);
    else
      ::DeleteFileW(SettingsFile().c_str());
  }

  // One start with the setting as given, left once it has gone idle; the steps it wrote.
  std::vector<Step> Start(const wchar_t* setting) {
    const std::wstring file = SettingsFile();
    ::SHCreateDirectoryExW(nullptr, file.substr(0, file.rfind(L'\\')).c_str(), nullptr);
    EXPECT_TRUE(testing_support::WriteBytes(
        file, testing_support::Utf16File(std::wstring(L"[Debug]\r\nStartTimes=") + setting + L"\r\n")));
    const __time64_t started = _time64(nullptr);
    ::DeleteFileW(HourFile(started).c_str());  // this run's lines are all it will hold
    e2e::KelpaProcess kelpa;
    if (!kelpa.Start()) return {};
    HWND dlg = kelpa.WaitForWindow();
    EXPECT_NE(dlg, nullptr);
    EXPECT_TRUE(kelpa.WaitForIdle());
    // Lines on are written soon after the start's first idle moment, with the window open: a
    // close before that would end the start early. Off, they never come, not even at the close.
    if (setting[0] == L'1') {
      EXPECT_TRUE(e2e::WaitFor([&] {
        const std::vector<Step> steps = StepsOf(kelpa.Id(), started);
        return !steps.empty() && steps.back().name == L"idle";
      }));
    }
    if (dlg) ::PostMessageW(dlg, WM_CLOSE, 0, 0);
    EXPECT_TRUE(kelpa.WaitForExit());
    return StepsOf(kelpa.Id(), started);
  }

  e2e::ShellFolders shell_;
  std::string saved_;
  bool had_ = false;
};

TEST_F(StartTimes, OnAStartWritesEachStepOnceInOrderAndOffNothing) {
  const std::vector<Step> steps = Start(L"1");
  List names;
  for (const Step& step : steps) names.push_back(step.name);
  // The two lists paint in the order the system asks; everything else in the order of the start.
  ASSERT_EQ(names.size(), 11u) << testing::PrintToString(names);
  if (names[8] == L"program_paint") std::swap(names[8], names[9]);
  const List expected = {L"guard",       L"settings",     L"ole",          L"dialog",
                         L"placement",   L"scan",         L"folder_fill",  L"program_fill",
                         L"folder_paint", L"program_paint", L"idle"};
  EXPECT_EQ(names, expected);
  EXPECT_GT(steps.front().ms, 0.0);
  for (size_t i = 1; i < steps.size(); ++i) EXPECT_GE(steps[i].ms, steps[i - 1].ms) << testing::PrintToString(names);

  EXPECT_TRUE(Start(L"0").empty());
}

}  // namespace
