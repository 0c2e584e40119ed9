// End-to-end: when the running copy holds the program's mutex but shows no window, a second
// start of the real Kelpa.exe hands the guard's message to the program registered as
// "Message Box" and ends without a dialog; when that program cannot be started, the message
// reaches the trace log, nothing else starts and nothing waits.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kelpa_process.h"
#include "shell_fixture.h"

namespace {

using e2e::KelpaProcess;

const wchar_t kAppPath[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\KelpaMsgBox.exe";

const std::wstring kMessage = std::wstring(L"このプログラムは複数起動することができません\n") +
                              L"起動されているものに切り替えようと試みましたが\n" +
                              L"切替えることができませんでした  Kelpa";

using e2e::ReadRecorderMarker;
using e2e::RecorderMarker;
using e2e::RecorderPath;
using e2e::WaitFor;

std::wstring Flat(std::wstring text) {
  for (auto& c : text)
    if (c == L'\r' || c == L'\n') c = L'\t';
  return text;
}

// Everything the hourly trace files hold, as one text.
std::wstring TraceText() {
  const std::wstring folder = e2e::TraceFolder() + L"\\WC\\";
  std::wstring all;
  WIN32_FIND_DATAW fd;
  HANDLE find = ::FindFirstFileW((folder + L"*.txt").c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) return all;
  do {
    std::ifstream in(std::filesystem::path(folder + fd.cFileName), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.size() >= 2) all.append(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
  } while (::FindNextFileW(find, &fd));
  ::FindClose(find);
  return all;
}

size_t Count(const std::wstring& text, const std::wstring& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The mutex of Kelpa.exe held by this test process, which has no window: to the program
// it looks like a running copy whose window cannot be found.
class GuardReport : public ::testing::Test {
 protected:
  void SetUp() override {
    std::wstring name = e2e::KelpaExePath();
    for (auto& c : name)
      if (c == L'\\') c = L'_';
    mutex_ = ::CreateMutexW(nullptr, FALSE, name.c_str());
    ASSERT_NE(mutex_, nullptr);
    ASSERT_NE(::GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "a copy of Kelpa.exe is running";
    ::DeleteFileW(RecorderMarker().c_str());
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kAppPath);
    e2e::RemovePlainFileAtTraceFolder();
  }
  void TearDown() override {
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kAppPath);
    ::DeleteFileW(RecorderMarker().c_str());
    if (mutex_) ::CloseHandle(mutex_);
  }

  // Registers the message program under the table's file name.
  static void Register(const std::wstring& value) {
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kAppPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ::RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
  }

  // A start of Kelpa.exe that must end on its own, without showing its dialog.
  static void StartAndExpectItToEnd(KelpaProcess& kelpa, const std::wstring& folder = L"") {
    ASSERT_TRUE(kelpa.Start(e2e::KelpaExePath(), folder));
    EXPECT_EQ(kelpa.WaitForWindow(L"Kelpa menu", 1500), nullptr) << "the second copy showed its dialog";
    ASSERT_TRUE(kelpa.WaitForExit(15000)) << "the second copy is still running";
  }

  HANDLE mutex_ = nullptr;
};

TEST_F(GuardReport, TheRegisteredMessageProgramGetsTheGuardsMessage) {
  Register(RecorderPath());
  KelpaProcess kelpa;
  StartAndExpectItToEnd(kelpa);
  ASSERT_TRUE(WaitFor([] { return !ReadRecorderMarker().empty(); }, 10000)) << "the message program did not run";
  // Unquoted, line breaks included.
  EXPECT_EQ(ReadRecorderMarker(), L"ran " + kMessage);
}

TEST_F(GuardReport, AMessageProgramThatCannotStartLeavesTheMessageInTheTraceLog) {
  const std::wstring folder = RecorderPath().substr(0, RecorderPath().rfind(L'\\'));
  for (const std::wstring& value : {folder + L"\\no-such-recorder.exe", folder}) {
    SCOPED_TRACE(testing::PrintToString(value));
    Register(value);
    const size_t before = Count(TraceText(), Flat(kMessage));
    KelpaProcess kelpa;
    StartAndExpectItToEnd(kelpa);
    EXPECT_TRUE(kelpa.TopLevelWindows().empty());
    EXPECT_GT(Count(TraceText(), Flat(kMessage)), before) << "the message is not in the trace log";
    // Whatever it started has run by the time its last child has ended.
    EXPECT_TRUE(kelpa.WaitForItsChildrenToEnd());
    EXPECT_TRUE(ReadRecorderMarker().empty()) << "something was started";
  }
}

// A program of the message program's name in the folder the second copy is started from is
// not the registered one: nothing is registered, so nothing starts and the message is traced.
TEST_F(GuardReport, AMessageProgramPlantedInTheCurrentFolderIsNotStarted) {
  wchar_t temp[MAX_PATH]{};
  ::GetTempPathW(MAX_PATH, temp);
  const std::wstring folder = std::wstring(temp) + L"kelpa e2e planted " + std::to_wstring(::GetCurrentProcessId());
  const std::wstring planted = folder + L"\\KelpaMsgBox.exe";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  ASSERT_TRUE(::CopyFileW(RecorderPath().c_str(), planted.c_str(), FALSE));
  const size_t before = Count(TraceText(), Flat(kMessage));
  {
    KelpaProcess kelpa;
    StartAndExpectItToEnd(kelpa, folder);
  }
  EXPECT_GT(Count(TraceText(), Flat(kMessage)), before) << "the message is not in the trace log";
  ::Sleep(300);
  EXPECT_TRUE(ReadRecorderMarker().empty()) << "the planted program ran: " << testing::PrintToString(ReadRecorderMarker());
  ::DeleteFileW(planted.c_str());
  ::RemoveDirectoryW(folder.c_str());
}

// The shared profile "ORBA" in a folder of the test's own, named through the registry value
// the program reads for the settings base folder; everything is put back afterwards.
class OrbaMessageBox : public GuardReport {
 protected:
  static constexpr wchar_t kOrbaKey[] = L"Software\\Brenmor\\ORBA\\ORBA";

  void SetUp() override {
    GuardReport::SetUp();
    wchar_t temp[MAX_PATH]{};
    ::GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + L"kelpa e2e orba " + std::to_wstring(::GetCurrentProcessId());
    ::CreateDirectoryW(folder_.c_str(), nullptr);
    recorder_ = folder_ + L"\\message recorder.exe";
    ASSERT_TRUE(::CopyFileW(RecorderPath().c_str(), recorder_.c_str(), FALSE));
    HKEY own = nullptr;
    ownExisted_ = ::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Fennic\\ORBA", 0, KEY_READ, &own) == ERROR_SUCCESS;
    if (own) ::RegCloseKey(own);
    HKEY probe = nullptr;
    keyExisted_ = ::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Brenmor", 0, KEY_READ, &probe) == ERROR_SUCCESS;
    if (probe) ::RegCloseKey(probe);
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kOrbaKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD bytes = static_cast<DWORD>((folder_.size() + 1) * sizeof(wchar_t));
    ::RegSetValueExW(key, L"IniFullBase", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder_.c_str()), bytes);
    ::RegCloseKey(key);
  }
  void TearDown() override {
    if (ownExisted_)
      ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kOwnKey, L"Message Box");
    else
      ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Fennic\\ORBA");
    if (keyExisted_) {
      ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kOrbaKey, L"IniFullBase");
      ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kOrbaKey, L"IniFullBase は");
    } else {
      ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Brenmor");
    }
    ::DeleteFileW(recorder_.c_str());
    ::DeleteFileW((folder_ + L"\\ORBA.ini").c_str());
    ::RemoveDirectoryW(folder_.c_str());
    GuardReport::TearDown();
  }

  // ORBA.ini in UTF-16 with its mark, holding [App] "Message Box".
  void Name(const std::wstring& value) const {
    const std::wstring text = L"[App]\r\nMessage Box=" + value + L"\r\n";
    std::string bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    std::ofstream out(std::filesystem::path(folder_ + L"\\ORBA.ini"), std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  // The user's own setting, which names the program when the shared file may not.
  static void NameOwn(const std::wstring& value) {
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kOwnKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ::RegSetValueExW(key, L"Message Box", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
  }
  static constexpr wchar_t kOwnKey[] = L"Software\\Fennic\\ORBA\\App";

  std::wstring folder_, recorder_;
  bool keyExisted_ = false, ownExisted_ = false;
};

// Another user can write the shared ORBA.ini (here: it is owned by the user who made it, not by
// the administrators). The program it names is not started for this user: a second start whose
// first copy shows no window yet only traces the message, and says which file it passed over.
TEST_F(OrbaMessageBox, ASharedProfileOtherUsersMayWriteStartsNothing) {
  Name(recorder_);
  const std::wstring trace = TraceText();
  const size_t before = Count(trace, Flat(kMessage));
  for (int start = 0; start < 2; ++start) {
    KelpaProcess kelpa;
    StartAndExpectItToEnd(kelpa);
    EXPECT_TRUE(kelpa.WaitForItsChildrenToEnd());
  }
  EXPECT_TRUE(ReadRecorderMarker().empty()) << "the program the shared file names ran";
  const std::wstring after = TraceText();
  EXPECT_EQ(Count(after, Flat(kMessage)), before + 2) << "the message is not in the trace log";
  EXPECT_GT(Count(after, L"passed over"), Count(trace, L"passed over"));
  EXPECT_NE(after.find(folder_ + L"\\ORBA.ini"), std::wstring::npos);
}

TEST_F(OrbaMessageBox, TheUsersOwnSettingNamesTheMessageProgramQuotedAndWithSpaces) {
  NameOwn(L"  \"" + recorder_ + L"\"  ");
  KelpaProcess kelpa;
  StartAndExpectItToEnd(kelpa);
  ASSERT_TRUE(WaitFor([] { return !ReadRecorderMarker().empty(); }, 10000)) << "the message program did not run";
  EXPECT_EQ(ReadRecorderMarker(), L"ran " + kMessage);
}

TEST_F(OrbaMessageBox, ANameThatLeadsToNoProgramFileStartsNothingAndTheMessageIsTraced) {
  const std::wstring values[] = {
      folder_ + L"\\missing recorder.exe",
      folder_,
      L"\"" + recorder_ + L"\" and more words",
      L"\"" + folder_ + L"\\missing recorder.exe\"",
  };
  for (const std::wstring& value : values) {
    SCOPED_TRACE(testing::PrintToString(value));
    NameOwn(value);
    const size_t before = Count(TraceText(), Flat(kMessage));
    KelpaProcess kelpa;
    StartAndExpectItToEnd(kelpa);
    EXPECT_GT(Count(TraceText(), Flat(kMessage)), before) << "the message is not in the trace log";
    // Whatever it started has run by the time its last child has ended.
    EXPECT_TRUE(kelpa.WaitForItsChildrenToEnd());
    EXPECT_TRUE(ReadRecorderMarker().empty()) << "something was started";
  }
}

}  // namespace
