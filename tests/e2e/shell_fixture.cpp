/*
 * Points the shell's folders for the current user and the machine at folders below kRoot for as
 * long as a ShellFolders object lives, and puts the program's settings file back after every test.
 * The constructor copies each User Shell Folders value into the kBackup key before overwriting it.
 * The destructor writes the copies back, deletes kBackup and removes the tree. A listener
 * registered during static initialisation takes the settings file's bytes before each test and
 * restores them, or deletes the file, afterwards. The free helpers give the long-form temp folder,
 * the trace and day record folders, the seconds of the day and a record file's bytes.
 */
#include "shell_fixture.h"
#include "file_bytes.h"
#include "temp_tree.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace e2e {

namespace {

constexpr const wchar_t* kShellFolders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
// Where the shell's own settings wait while a case runs: a case that was killed half-way
// leaves them here, and the next run puts them back instead of keeping the fixture's.
constexpr const wchar_t* kBackup = L"Software\\KelpaTests\\ShellFolders";

// One shell folder value: the root it lives under, its value name, and the folder it is pointed
// at.
struct Redirect {
  HKEY root;
  const wchar_t* value;
  const wchar_t* relative;  // below kRoot
};

// Five values in all, three per user and two for the machine.
const Redirect kRedirects[] = {
    {HKEY_CURRENT_USER, L"AppData", L"ad"},
    {HKEY_CURRENT_USER, L"Desktop", L"ud"},
    {HKEY_CURRENT_USER, L"Programs", L"up"},
    {HKEY_LOCAL_MACHINE, L"Common Desktop", L"cd"},
    {HKEY_LOCAL_MACHINE, L"Common Programs", L"cp"},
};

// The root is put in the name so that the values of both roots can share the one backup key
// without clashing, as in "HKLM Common Desktop".
std::wstring BackupName(HKEY root, const std::wstring& value) {
  return (root == HKEY_LOCAL_MACHINE ? L"HKLM " : L"HKCU ") + value;
}

// Creates every folder up to the last backslash, starting the search at index 3 so that a drive
// root such as "C:\" is skipped. "C:\a\b\" creates C:\a and then C:\a\b, while a file path creates
// only the folders that hold it.
void MakeParents(const std::wstring& path) {
  for (size_t pos = path.find(L'\\', 3); pos != std::wstring::npos; pos = path.find(L'\\', pos + 1))
    ::CreateDirectoryW(path.substr(0, pos).c_str(), nullptr);
}

// Every case puts the program's settings file back as it found it: each start saves the
// window's place there, and the next case must not begin where the last one left off.
class SettingsFileKept : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override { saved_ = testing_support::ReadBytes(File()); }
  void OnTestEnd(const testing::TestInfo&) override {
    // ReadBytes returned the "<missing>" marker, so there was no file when the test started.
    if (saved_ == "<missing>") {
      ::DeleteFileW(File().c_str());
      return;
    }
    ::SHCreateDirectoryExW(nullptr, Folder().c_str(), nullptr);
    testing_support::WriteBytes(File(), saved_);
  }

 private:
  static std::wstring Folder() {
    wchar_t docs[MAX_PATH]{};
    ::SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, SHGFP_TYPE_CURRENT, docs);
    return std::wstring(docs) + L"\\Temp\\Fennic\\_setting";
  }
  static std::wstring File() { return Folder() + L"\\Kelpa.ini"; }
  std::string saved_;
};

// Running in a static initialiser appends the listener before any test starts, and Google Test
// owns and deletes appended listeners.
[[maybe_unused]] const bool kSettingsFileKept = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new SettingsFileKept);
  return true;
}();

}  // namespace

ShellFolders::ShellFolders() {
  HKEY backup = nullptr;
  DWORD disposition = 0;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, kBackup, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &backup, &disposition) !=
      ERROR_SUCCESS)
    return;
  // If the key already existed, an earlier run ended without its destructor, and its backup holds
  // the shell's real values.
  const bool leftOver = disposition == REG_OPENED_EXISTING_KEY;
  ok_ = true;
  for (const Redirect& r : kRedirects) {
    Saved s;
    s.root = r.root;
    s.name = r.value;
    const std::wstring backupName = BackupName(r.root, r.value);
    DWORD size = 0;
    // A left-over backup takes precedence, because the live value may still be the fixture's own
    // path.
    if (leftOver && ::RegQueryValueExW(backup, backupName.c_str(), nullptr, &s.type, nullptr, &size) == ERROR_SUCCESS) {
      s.data.resize(size);
      ::RegQueryValueExW(backup, backupName.c_str(), nullptr, &s.type, s.data.data(), &size);
      s.existed = true;
    } else {
      HKEY key = nullptr;
      if (::RegOpenKeyExW(r.root, kShellFolders, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        // The first query only reads the size, and the second one fills the buffer.
        if (::RegQueryValueExW(key, r.value, nullptr, &s.type, nullptr, &size) == ERROR_SUCCESS) {
          s.data.resize(size);
          s.existed = ::RegQueryValueExW(key, r.value, nullptr, &s.type, s.data.data(), &size) == ERROR_SUCCESS;
        }
        ::RegCloseKey(key);
      }
      // A value that was absent is not backed up, and the destructor deletes it instead of
      // restoring it.
      if (s.existed)
        ::RegSetValueExW(backup, backupName.c_str(), 0, s.type, s.data.data(), static_cast<DWORD>(s.data.size()));
    }
    saved_.push_back(std::move(s));
  }
  ::RegCloseKey(backup);

  // kRoot ends with a backslash, which is cut off so that the tree is removed from a clean start.
  testing_support::TempTree::RemoveTree(std::wstring(kRoot, wcslen(kRoot) - 1));
  for (const Redirect& r : kRedirects) {
    const std::wstring folder = std::wstring(kRoot) + r.relative;
    MakeParents(folder + L"\\");
    HKEY key = nullptr;
    if (::RegCreateKeyExW(r.root, kShellFolders, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
      ok_ = false;
      continue;
    }
    // The size counts the terminating null character.
    ok_ &= ::RegSetValueExW(key, r.value, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                            static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    ::RegCloseKey(key);
  }
  // Makes the Quick Launch folder below the redirected AppData folder.
  Folder(L"ad\\Microsoft\\Internet Explorer\\Quick Launch");
}

ShellFolders::~ShellFolders() {
  for (const Saved& s : saved_) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(s.root, kShellFolders, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) continue;
    if (s.existed)
      ::RegSetValueExW(key, s.name.c_str(), 0, s.type, s.data.data(), static_cast<DWORD>(s.data.size()));
    else
      ::RegDeleteValueW(key, s.name.c_str());
    ::RegCloseKey(key);
  }
  // An empty saved_ means the constructor returned early, before it used the backup key.
  if (!saved_.empty()) ::RegDeleteKeyW(HKEY_CURRENT_USER, kBackup);
  testing_support::TempTree::RemoveTree(std::wstring(kRoot, wcslen(kRoot) - 1));
}

std::wstring ShellFolders::Folder(const std::wstring& relative) const {
  const std::wstring path = std::wstring(kRoot) + relative + L"\\";
  MakeParents(path);
  return path;
}

std::wstring ShellFolders::File(const std::wstring& relative) const {
  const std::wstring path = std::wstring(kRoot) + relative;
  MakeParents(path);
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  return path;
}

std::wstring TempFolder() {
  wchar_t temp[MAX_PATH]{}, longTemp[MAX_PATH]{};
  ::GetTempPathW(MAX_PATH, temp);
  // A result of zero or of MAX_PATH or more means the conversion failed or the buffer was too
  // small, so the short-form path is kept.
  DWORD n = ::GetLongPathNameW(temp, longTemp, MAX_PATH);
  std::wstring folder = (n > 0 && n < MAX_PATH) ? longTemp : temp;
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  return folder;
}

std::wstring TraceFolder() { return TempFolder() + L"Fennic.tmp\\_trace_"; }

// Deletes a plain file that stands where the trace folder should be.
void RemovePlainFileAtTraceFolder() {
  const DWORD attributes = ::GetFileAttributesW(TraceFolder().c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    ::DeleteFileW(TraceFolder().c_str());
}

std::wstring DaysRecordFolder() {
  const std::wstring folder = TempFolder();
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  wchar_t day[16];
  // Year, month and day, zero-padded into eight digits.
  std::swprintf(day, 16, L"%04u%02u%02u", now.wYear, now.wMonth, now.wDay);
  return folder + L"Fennic.tmp\\Kelpa\\" + day + L"\\";
}

int SecondsOfDay() {
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  // 09:03:07, for example, gives 32400 + 180 + 7 = 32587.
  return now.wHour * 3600 + now.wMinute * 60 + now.wSecond;
}

// Each line ends with CRLF, the last one included.
std::string RecordOf(const std::vector<std::wstring>& lines) {
  std::wstring text;
  for (const auto& line : lines) text += line + L"\r\n";
  return testing_support::Utf16File(text);
}

}  // namespace e2e
