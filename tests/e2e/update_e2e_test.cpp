// End-to-end: the daily update check of the real Kelpa.exe against the tests' own HTTP server
// on 127.0.0.1, with the stand-ins for "where" and "fc" first on the search path and a
// stand-in browser that records the address it was asked to open. The check runs behind the
// window: each case waits for what its fixture makes the check do before it closes the window.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <optional>
#include <vector>

#include "current_folder.h"
#include "file_bytes.h"
#include "kelpa_process.h"
#include "loopback_server.h"
#include "standins.h"
#include "temp_tree.h"

namespace {

using Behaviour = testing_support::LoopbackServer::Behaviour;
using e2e::KelpaProcess;
using e2e::ToolIni;
using testing_support::LoopbackServer;
using testing_support::ReadBytes;
using testing_support::WriteBytes;
using testing_support::StandinsOnPath;
using testing_support::TempTree;

// The local date, as the program compares the page's date with it.
std::wstring Today() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return std::to_wstring(now.wYear) + L"/" + std::to_wstring(now.wMonth) + L"/" + std::to_wstring(now.wDay);
}

void SetFileDaysBack(const std::wstring& path, int days) {
  HANDLE h = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER t{{now.dwLowDateTime, now.dwHighDateTime}};
  t.QuadPart -= static_cast<ULONGLONG>(days) * 24 * 3600 * 10000000ULL;
  FILETIME back{t.LowPart, t.HighPart};
  ::SetFileTime(h, nullptr, nullptr, &back);
  ::CloseHandle(h);
}

// A private temporary folder for the program (its download folder, work files and the stand-in
// browser's record), the store "Tool" pointing at the server, the stand-ins on the search path
// and a stand-in browser registered for "https". All put back afterwards.
class UpdateCheckE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(server_.Port(), 0);
    for (const wchar_t* name : {L"TEMP", L"TMP"}) {
      wchar_t old[MAX_PATH]{};
      ::GetEnvironmentVariableW(name, old, MAX_PATH);
      oldTemp_.push_back(old);
      ::SetEnvironmentVariableW(name, temp_.Root().c_str());
    }
    tempRoot_ = temp_.Root();
    ini_.emplace();
    const std::wstring folder = ToolIni().substr(0, ToolIni().rfind(L'\\'));
    ::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    // The user's own value: the shared Tool.ini, which any user may write, names no server.
    e2e::SetUserToolText(L"server_name", server_.HostName().c_str());
    RegisterBrowser();
  }
  void TearDown() override {
    ::SetEnvironmentVariableW(L"TEMP", oldTemp_[0].c_str());
    ::SetEnvironmentVariableW(L"TMP", oldTemp_[1].c_str());
    ini_.reset();
    RestoreBrowser();
  }

  // The handler of "https" addresses is our recorder for the test; the prefix's own comes back.
  void RegisterBrowser() {
    const std::wstring command = L"\"" + e2e::RecorderPath() + L"\" \"%1\"";
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CLASSES_ROOT, kHandler, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    wchar_t old[2048]{};
    DWORD size = sizeof old;
    hadHandler_ = ::RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(old), &size) == ERROR_SUCCESS;
    oldHandler_ = old;
    ::RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                     static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
  }
  void RestoreBrowser() {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, kHandler, 0, KEY_WRITE, &key) != ERROR_SUCCESS) return;
    if (hadHandler_)
      ::RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(oldHandler_.c_str()),
                       static_cast<DWORD>((oldHandler_.size() + 1) * sizeof(wchar_t)));
    else
      ::RegDeleteValueW(key, nullptr);
    ::RegCloseKey(key);
  }
  static constexpr const wchar_t* kHandler = L"https\\shell\\open\\command";
  bool hadHandler_ = false;
  std::wstring oldHandler_;

  // Starts the program, waits for its window, then for the check to have done what the case
  // expects (done; none: nothing to wait for), and closes it.
  void RunOnce(std::string* errors = nullptr, const std::function<bool(const KelpaProcess&)>& done = {}) {
    KelpaProcess kelpa;
    EXPECT_TRUE(kelpa.Start());
    HWND dlg = kelpa.WaitForWindow(L"Kelpa menu", 30000);
    EXPECT_NE(dlg, nullptr) << "no window";
    const bool finished = !done || e2e::WaitFor([&] { return done(kelpa); }, 60000);
    EXPECT_TRUE(finished) << "the check did not do what was expected: " << kelpa.StandardError();
    if (dlg) ::PostMessageW(dlg, WM_CLOSE, 0, 0);
    EXPECT_TRUE(kelpa.WaitForExit(15000)) << "the program did not end";
    if (errors) *errors = kelpa.StandardError();
  }
  static std::function<bool(const KelpaProcess&)> ErrorsHold(const std::string& text) {
    return [text](const KelpaProcess& kelpa) { return kelpa.StandardError().find(text) != std::string::npos; };
  }
  std::function<bool(const KelpaProcess&)> CountIs(int count) {
    return [this, count](const KelpaProcess&) { return Count() == count; };
  }

  // The program's temporary folder from here on.
  void UseTemp(const std::wstring& folder) {
    tempRoot_ = folder;
    for (const wchar_t* name : {L"TEMP", L"TMP"}) ::SetEnvironmentVariableW(name, folder.c_str());
  }
  static bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
  // Files below a folder whose names hold the text.
  static std::vector<std::wstring> FilesUnder(const std::wstring& folder, const std::wstring& part) {
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW data;
    HANDLE h = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return found;
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        for (std::wstring& inner : FilesUnder(folder + L"\\" + name, part)) found.push_back(std::move(inner));
      } else if (name.find(part) != std::wstring::npos) {
        found.push_back(folder + L"\\" + name);
      }
    } while (::FindNextFileW(h, &data));
    ::FindClose(h);
    return found;
  }
  std::wstring DiagnosticFile() const { return PageFile().substr(0, PageFile().size() - 3) + L"txt"; }
  std::wstring PageFile() const {
    return tempRoot_ + L"\\Fennic.tmp\\I_Read\\_\\127_0_0_1\\" + std::to_wstring(server_.Port()) +
           L"\\Fennic\\download\\_.htm";
  }
  static int Count() { return static_cast<int>(e2e::UserToolNumber(L"update count", 3)); }
  // What the stand-in browser recorded (in the program's temporary folder, which is the test's).
  static std::string BrowserRecord() {
    const std::wstring text = e2e::ReadRecorderMarker();
    return std::string(text.begin(), text.end());
  }
  // The next day's check with a page the server now serves.
  void NextDay(const std::string& page) {
    SetFileDaysBack(PageFile(), 1);
    server_.SetPage("/Fennic/download/", {200, page});
    server_.ClearLog();
  }

  TempTree temp_;
  LoopbackServer server_;
  StandinsOnPath standins_;
  std::wstring tempRoot_;
  std::vector<std::wstring> oldTemp_;
  std::optional<e2e::ToolIniSetAside> ini_;
};

const std::string kPage1 = "<html><body><div><span>Kelpa 1.0</span></div><ul><li>a</li><li>b</li></ul></body></html>";

TEST_F(UpdateCheckE2e, FetchesOnceADayCountsChangesAndOpensThePageAfterEnough) {
  server_.SetPage("/Fennic/download/", {200, kPage1});
  std::string errors;

  // First start: fetched, "new", the count stays at its default.
  RunOnce(&errors, ErrorsHold("new"));
  EXPECT_EQ(ReadBytes(PageFile()), kPage1);
  EXPECT_EQ(Count(), 3);
  ASSERT_EQ(server_.Requests().size(), 1u);
  EXPECT_EQ(server_.Requests()[0].path, "/Fennic/download/");

  // Second start the same day: nobody asks the server, no file changes. Should midnight pass
  // between the two starts, the page is dated anew and the start repeated: the clock of a
  // separate program cannot be held, and midnight does not pass twice within a minute.
  WIN32_FILE_ATTRIBUTE_DATA before{}, after{};
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::wstring day = Today();
    SetFileDaysBack(PageFile(), 0);
    server_.ClearLog();
    ::GetFileAttributesExW(PageFile().c_str(), GetFileExInfoStandard, &before);
    RunOnce(&errors);
    if (Today() == day) break;
  }
  EXPECT_EQ(server_.Connections(), 0);
  ::GetFileAttributesExW(PageFile().c_str(), GetFileExInfoStandard, &after);
  EXPECT_EQ(::CompareFileTime(&before.ftLastWriteTime, &after.ftLastWriteTime), 0);
  EXPECT_EQ(Count(), 3);

  // Changed pages on later days count up; passing 5 opens "https:" + the address and starts again.
  const std::string address = "https://127.0.0.1:" + std::to_string(server_.Port()) + "/Fennic/download/";
  for (int day = 1; day <= 3; ++day) {
    NextDay(kPage1 + "<p>news " + std::to_string(day) + "</p>");
    if (day < 3) {
      RunOnce(&errors, CountIs(3 + day));
      EXPECT_EQ(BrowserRecord(), "");
    } else {
      RunOnce(&errors, [&](const KelpaProcess&) { return Count() == 0 && !BrowserRecord().empty(); });
    }
    EXPECT_EQ(server_.Requests().size(), 1u) << day;
  }
  EXPECT_NE(BrowserRecord().find(address), std::string::npos) << BrowserRecord();
}

TEST_F(UpdateCheckE2e, BlankLinesSchemesAndLineBreaksAroundTagsAreNoUpdate) {
  server_.SetPage("/Fennic/download/", {200, "<a href=\"https://x/\">x</a><div>one</div><div>two</div>"});
  RunOnce(nullptr, ErrorsHold("new"));
  ASSERT_EQ(Count(), 3);
  struct Variant {
    const char *name, *page;
  } const variants[] = {
      // Each differs from the day before in one way only.
      {"blank lines", "\r\n<a href=\"https://x/\">x</a><div>one</div><div>two</div>\r\n\r\n"},
      {"line breaks around tags", "<a href=\"https://x/\">x</a>\r\n<div>one</div>\r\n<div>two</div>\r\n"},
      {"http for https", "<a href=\"http://x/\">x</a>\r\n<div>one</div>\r\n<div>two</div>\r\n"},
  };
  for (const Variant& v : variants) {
    NextDay(v.page);
    std::string errors;
    RunOnce(&errors, ErrorsHold("no update"));
    EXPECT_EQ(Count(), 3) << v.name;
    EXPECT_EQ(ReadBytes(PageFile()), v.page) << v.name;
  }
}

// The window shows before the server has answered, and the page arrives behind it.
TEST_F(UpdateCheckE2e, ASlowServerIsWaitedForBehindTheWindow) {
  LoopbackServer::Page slow{200, kPage1, Behaviour::Slow};
  slow.delay = std::chrono::milliseconds(4000);
  server_.SetPage("/Fennic/download/", slow);
  KelpaProcess kelpa;
  ASSERT_TRUE(kelpa.Start());
  HWND dlg = kelpa.WaitForWindow(L"Kelpa menu", 30000);
  ASSERT_NE(dlg, nullptr);
  EXPECT_FALSE(Exists(PageFile())) << "the window waited for the server";
  EXPECT_TRUE(e2e::WaitFor([&] { return kelpa.StandardError().find("new") != std::string::npos; }, 60000));
  EXPECT_EQ(ReadBytes(PageFile()), kPage1) << kelpa.StandardError();
  ::PostMessageW(dlg, WM_CLOSE, 0, 0);
  EXPECT_TRUE(kelpa.WaitForExit(15000));
}

// Closed while the server keeps the connection open and silent: the program ends at once,
// leaving no page, no partial file and the count as it was.
TEST_F(UpdateCheckE2e, ClosingWhileASilentServerHoldsTheCheckEndsTheProgramAtOnce) {
  server_.SetPage("*", {200, "", Behaviour::BlackHole});
  e2e::SetUserToolNumber(L"update count", 4);
  KelpaProcess kelpa;
  ASSERT_TRUE(kelpa.Start());
  HWND dlg = kelpa.WaitForWindow(L"Kelpa menu", 30000);
  ASSERT_NE(dlg, nullptr);
  // The check has sent its first bytes and now waits for an answer that never comes.
  ASSERT_TRUE(e2e::WaitFor([&] { return server_.Greetings() >= 1; }, 60000));
  ::PostMessageW(dlg, WM_CLOSE, 0, 0);
  // Waiting for the server would keep it for the transfer's 25-s limits; the bound leaves a
  // busy machine room to end a process and is reached only by that fault.
  EXPECT_TRUE(kelpa.WaitForExit(8000)) << "still running after closing: it waited for the server";
  EXPECT_FALSE(Exists(PageFile()));
  EXPECT_FALSE(Exists(DiagnosticFile()));
  EXPECT_EQ(FilesUnder(temp_.Root(), L".~"), std::vector<std::wstring>{});
  EXPECT_EQ(Count(), 4);
}

TEST_F(UpdateCheckE2e, NothingConfiguredAsksNobodyAndWritesNothing) {
  e2e::SetUserToolText(L"server_name", nullptr);
  server_.SetPage("*", {200, kPage1});
  RunOnce();
  EXPECT_EQ(server_.Connections(), 0);
  EXPECT_FALSE(Exists(temp_.Root() + L"\\Fennic.tmp\\I_Read"));
}

// A shared Tool.ini that another user could have written (here: owned by the user who made it,
// not by the administrators) names neither the server nor the count: nobody is asked, the
// browser does not open, and the user's own count is untouched.
TEST_F(UpdateCheckE2e, ASharedStoreOtherUsersMayWriteNamesNoServer) {
  e2e::SetUserToolText(L"server_name", nullptr);
  ::WritePrivateProfileStringW(L"IR_update", L"server_name", server_.HostName().c_str(), ToolIni().c_str());
  ::WritePrivateProfileStringW(L"IR_update", L"update count", L"99", ToolIni().c_str());
  server_.SetPage("*", {200, kPage1});
  RunOnce();
  EXPECT_EQ(server_.Connections(), 0);
  EXPECT_FALSE(Exists(temp_.Root() + L"\\Fennic.tmp\\I_Read"));
  EXPECT_EQ(BrowserRecord(), "");
  EXPECT_EQ(e2e::UserToolNumber(L"update count", 12345), 12345u);
}

TEST_F(UpdateCheckE2e, ARedirectToAnotherHostIsNotFollowed) {
  LoopbackServer elsewhere;
  elsewhere.SetPage("*", {200, "<html>elsewhere</html>"});
  server_.SetPage("*", {302, "http://localhost:" + std::to_string(elsewhere.Port()) + "/", Behaviour::Redirect});
  RunOnce(nullptr, [this](const KelpaProcess&) { return Exists(DiagnosticFile()); });
  EXPECT_GE(server_.Requests().size(), 1u);
  EXPECT_EQ(elsewhere.Connections(), 0);
  EXPECT_FALSE(Exists(PageFile()));
}

// A server that fails is asked once an hour, not at every start.
TEST_F(UpdateCheckE2e, AFailedAttemptIsNotRepeatedWithinTheHour) {
  server_.SetPage("*", {200, "", Behaviour::Reset});
  RunOnce(nullptr, [this](const KelpaProcess&) { return Exists(DiagnosticFile()); });
  EXPECT_GE(server_.Connections(), 1);
  server_.ClearLog();
  RunOnce();
  EXPECT_EQ(server_.Connections(), 0);
  // An hour and more later the server is asked again.
  SetFileDaysBack(DiagnosticFile(), 1);
  server_.SetPage("*", {200, kPage1});
  RunOnce(nullptr, ErrorsHold("new"));
  EXPECT_EQ(ReadBytes(PageFile()), kPage1);
}

// Nothing is run from the folder the launcher was started in, and signs of the command
// processor in the work folder's path change nothing.
TEST_F(UpdateCheckE2e, TheDeepComparisonRunsNothingFromTheCurrentFolder) {
  UseTemp(temp_.Folder(L"Tom&Jerry 50%off^x"));
  const std::wstring current = temp_.Folder(L"start here");
  for (const wchar_t* name : {L"where", L"fc"})
    WriteBytes(current + L"\\" + name + L".bat", "echo ran> \"%~dp0" + std::string(name, name + wcslen(name)) + "-ran.txt\"\r\n");
  {
    testing_support::CurrentFolder cd(current);
    ASSERT_TRUE(cd.ok());
    server_.SetPage("/Fennic/download/", {200, kPage1});
    RunOnce(nullptr, ErrorsHold("new"));
    NextDay(kPage1 + "<p>news</p>");
    RunOnce(nullptr, CountIs(4));
  }
  EXPECT_FALSE(Exists(current + L"\\where-ran.txt"));
  EXPECT_FALSE(Exists(current + L"\\fc-ran.txt"));
  // The stand-in "fc", found on the search path, wrote the difference.
  const std::vector<std::wstring> differences = FilesUnder(tempRoot_ + L"\\Fennic.tmp", L"_.txt");
  ASSERT_EQ(differences.size(), 1u) << testing::PrintToString(FilesUnder(tempRoot_, L""));
  EXPECT_NE(ReadBytes(differences[0]).find("news"), std::string::npos);
}

}  // namespace
