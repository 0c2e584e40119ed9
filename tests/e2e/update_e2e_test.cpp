// End-to-end: the daily update check of the real Kelpa.exe against the tests' own HTTP server
// on 127.0.0.1, with the stand-ins for "where" and "fc" first on the search path and a
// stand-in browser that records the address it was asked to open.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "kelpa_process.h"
#include "loopback_server.h"
#include "standins.h"
#include "temp_tree.h"

namespace {

using Behaviour = testing_support::LoopbackServer::Behaviour;
using e2e::KelpaProcess;
using testing_support::LoopbackServer;
using testing_support::StandinsOnPath;
using testing_support::TempTree;

std::wstring TempPath() {
  wchar_t temp[MAX_PATH]{};
  ::GetTempPathW(MAX_PATH, temp);
  return temp;
}

std::wstring ToolIni() {
  wchar_t docs[MAX_PATH]{};
  ::SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, SHGFP_TYPE_CURRENT, docs);
  return std::wstring(docs) + L"\\Temp\\Fennic\\_setting\\Tool.ini";
}

std::string Bytes(const std::wstring& path) {
  std::string bytes;
  if (FILE* f = _wfopen(path.c_str(), L"rb")) {
    char block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0) bytes.append(block, got);
    std::fclose(f);
  }
  return bytes;
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
  if (FILE* f = _wfopen(path.c_str(), L"wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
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

// Every start of the program checks the page of the address its store names, once a day. The
// other cases of this program start it with no store: the unconfigured address was "fetched"
// today already, so they depend on no name lookup and see nothing of the check.
class CheckedToday : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::wstring folder = TempPath() + L"Fennic.tmp\\I_Read\\_\\kelpa_example\\Fennic\\download";
    ::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    WriteBytes(folder + L"\\_.htm", "<html>checked today</html>");
  }
};
const auto* const checkedToday = ::testing::AddGlobalTestEnvironment(new CheckedToday);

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
    oldIni_ = Bytes(ToolIni());
    hadIni_ = ::GetFileAttributesW(ToolIni().c_str()) != INVALID_FILE_ATTRIBUTES;
    ::DeleteFileW(ToolIni().c_str());
    const std::wstring folder = ToolIni().substr(0, ToolIni().rfind(L'\\'));
    ::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    ::WritePrivateProfileStringW(L"IR_update", L"server_name", server_.HostName().c_str(), ToolIni().c_str());
    RegisterBrowser();
  }
  void TearDown() override {
    ::SetEnvironmentVariableW(L"TEMP", oldTemp_[0].c_str());
    ::SetEnvironmentVariableW(L"TMP", oldTemp_[1].c_str());
    ::DeleteFileW(ToolIni().c_str());
    if (hadIni_) WriteBytes(ToolIni(), oldIni_);
    RestoreBrowser();
  }

  // The handler of "https" addresses is our recorder for the test; the prefix's own comes back.
  void RegisterBrowser() {
    wchar_t self[MAX_PATH]{};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring recorder = self;
    recorder = recorder.substr(0, recorder.rfind(L'\\')) + L"\\e2e_recorder.exe";
    const std::wstring command = L"\"" + recorder + L"\" \"%1\"";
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

  // Starts the program, waits for its window (returning how long that took) and closes it.
  DWORD RunOnce(std::string* errors = nullptr) {
    KelpaProcess kelpa;
    const DWORD start = ::GetTickCount();
    EXPECT_TRUE(kelpa.Start());
    HWND dlg = kelpa.WaitForWindow(L"Kelpa menu", 30000);
    const DWORD took = ::GetTickCount() - start;
    EXPECT_NE(dlg, nullptr) << "no window";
    if (dlg) ::PostMessageW(dlg, WM_CLOSE, 0, 0);
    EXPECT_TRUE(kelpa.WaitForExit(15000)) << "the program did not end";
    if (errors) *errors = kelpa.StandardError();
    return took;
  }

  std::wstring PageFile() const {
    return temp_.Root() + L"\\Fennic.tmp\\I_Read\\_\\127_0_0_1\\" + std::to_wstring(server_.Port()) +
           L"\\Fennic\\download\\_.htm";
  }
  int Count() const { return static_cast<int>(::GetPrivateProfileIntW(L"IR_update", L"update count", 3, ToolIni().c_str())); }
  std::string BrowserRecord() const {
    const std::string bytes = Bytes(temp_.Root() + L"\\kelpa-e2e-recorder.txt");
    std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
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
  std::vector<std::wstring> oldTemp_;
  std::string oldIni_;
  bool hadIni_ = false;
};

const std::string kPage1 = "<html><body><div><span>Kelpa 1.0</span></div><ul><li>a</li><li>b</li></ul></body></html>";

TEST_F(UpdateCheckE2e, FetchesOnceADayCountsChangesAndOpensThePageAfterEnough) {
  server_.SetPage("/Fennic/download/", {200, kPage1});
  std::string errors;

  // First start: fetched, "new", the count stays at its default.
  RunOnce(&errors);
  EXPECT_EQ(Bytes(PageFile()), kPage1);
  EXPECT_NE(errors.find("new"), std::string::npos) << errors;
  EXPECT_EQ(Count(), 3);
  ASSERT_EQ(server_.Requests().size(), 1u);
  EXPECT_EQ(server_.Requests()[0].path, "/Fennic/download/");

  // Second start the same day: nobody asks the server, no file changes.
  server_.ClearLog();
  WIN32_FILE_ATTRIBUTE_DATA before{}, after{};
  ::GetFileAttributesExW(PageFile().c_str(), GetFileExInfoStandard, &before);
  RunOnce(&errors);
  EXPECT_EQ(server_.Connections(), 0);
  ::GetFileAttributesExW(PageFile().c_str(), GetFileExInfoStandard, &after);
  EXPECT_EQ(::CompareFileTime(&before.ftLastWriteTime, &after.ftLastWriteTime), 0);
  EXPECT_EQ(Count(), 3);

  // Changed pages on later days count up; passing 5 opens "https:" + the address and starts again.
  for (int day = 1; day <= 3; ++day) {
    NextDay(kPage1 + "<p>news " + std::to_string(day) + "</p>");
    RunOnce(&errors);
    EXPECT_EQ(server_.Requests().size(), 1u) << day;
    if (day < 3) {
      EXPECT_EQ(Count(), 3 + day) << errors;
      EXPECT_EQ(BrowserRecord(), "");
    }
  }
  EXPECT_EQ(Count(), 0);
  const std::string address = "https://127.0.0.1:" + std::to_string(server_.Port()) + "/Fennic/download/";
  for (int i = 0; i < 100 && BrowserRecord().empty(); ++i) ::Sleep(100);
  EXPECT_NE(BrowserRecord().find(address), std::string::npos) << BrowserRecord();
}

TEST_F(UpdateCheckE2e, BlankLinesSchemesAndLineBreaksAroundTagsAreNoUpdate) {
  server_.SetPage("/Fennic/download/", {200, "<a href=\"https://x/\">x</a><div>one</div><div>two</div>"});
  RunOnce();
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
    RunOnce(&errors);
    EXPECT_NE(errors.find("no update"), std::string::npos) << v.name << ": " << errors;
    EXPECT_EQ(Count(), 3) << v.name;
    EXPECT_EQ(Bytes(PageFile()), v.page) << v.name;
  }
}

TEST_F(UpdateCheckE2e, AServerThatNeverAnswersDoesNotHoldTheWindowBack) {
  server_.SetPage("*", {200, "", Behaviour::BlackHole});
  const DWORD took = RunOnce();
  EXPECT_LT(took, 15000u);
  EXPECT_GE(server_.Connections(), 1);
  EXPECT_EQ(Count(), 3);
}

}  // namespace
