// The release packages as a Windows user meets them, in a fresh Wine prefix of their own
// (run_release_tests.sh prepares it and unpacks the zip):
//   KELPA_SETUP     the installer, Kelpa-<version>-win64-setup.exe
//   KELPA_ZIP       the zip, Kelpa-<version>-win64.zip
//   KELPA_UNPACKED  an empty folder into which the zip was unpacked
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <functional>
#include <sstream>

#include "e2e/kelpa_process.h"
#include "file_bytes.h"
#include "private_key.h"
#include "win/handles.h"

namespace {

constexpr int kFolderList = 1000, kProgramList = 1001, kPathEdit = 1003, kAboutDescription = 1001;
constexpr UINT kAboutCommand = 16;
const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kelpa menu";

std::wstring Env(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  return value ? value : L"";
}

std::wstring FileNameOf(const std::wstring& path) { return path.substr(path.find_last_of(L"\\/") + 1); }

// The version a package's file name carries: Kelpa-<version>-win64<ending>.
std::wstring VersionInName(const std::wstring& path, const std::wstring& ending) {
  std::wstring name = FileNameOf(path);
  const std::wstring head = L"Kelpa-", tail = L"-win64" + ending;
  if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
      name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
    return L"";
  return name.substr(head.size(), name.size() - head.size() - tail.size());
}

std::wstring ShellFolder(int csidl) {
  wchar_t buf[MAX_PATH]{};
  if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buf))) return L"";
  return buf;
}

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool SamePath(std::wstring a, std::wstring b) {
  for (auto* s : {&a, &b}) {
    while (!s->empty() && (s->back() == L'\\' || s->back() == L'/')) s->pop_back();
    for (wchar_t& c : *s) c = static_cast<wchar_t>(std::towlower(c));
  }
  return a == b;
}

using e2e::WaitFor;
using testing_support::KeyExists;

// Runs a command line and waits for it; the exit code, or -1 when it did not start or end.
long RunAndWait(std::wstring command, DWORD ms = 120000) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
  win::Handle process(pi.hProcess), thread(pi.hThread);
  if (::WaitForSingleObject(process.get(), ms) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  ::GetExitCodeProcess(process.get(), &code);
  return static_cast<long>(code);
}

std::wstring RegText(const wchar_t* key, const wchar_t* value) {
  wchar_t buf[1024]{};
  DWORD size = sizeof buf;
  if (::RegGetValueW(HKEY_CURRENT_USER, key, value, RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS) return L"";
  return buf;
}

// What the version resource of a program says: the fixed numbers and the "FileVersion" text
// as the About box shows it (blanks removed, commas as dots).
struct ResourceVersion {
  std::wstring numbers, text;
};

ResourceVersion VersionOf(const std::wstring& exe) {
  ResourceVersion v;
  DWORD handle = 0, size = ::GetFileVersionInfoSizeW(exe.c_str(), &handle);
  if (size == 0) return v;
  std::string block(size, '\0');
  if (!::GetFileVersionInfoW(exe.c_str(), 0, size, block.data())) return v;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  if (::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &len) && fixed) {
    std::wostringstream s;
    s << HIWORD(fixed->dwFileVersionMS) << L'.' << LOWORD(fixed->dwFileVersionMS) << L'.'
      << HIWORD(fixed->dwFileVersionLS) << L'.' << LOWORD(fixed->dwFileVersionLS);
    v.numbers = s.str();
  }
  struct Translation {
    WORD language, codepage;
  }* tr = nullptr;
  if (!::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&tr), &len) || !len)
    return v;
  wchar_t query[64];
  swprintf(query, 64, L"\\StringFileInfo\\%04x%04x\\FileVersion", tr->language, tr->codepage);
  wchar_t* text = nullptr;
  if (::VerQueryValueW(block.data(), query, reinterpret_cast<void**>(&text), &len) && text) {
    for (const wchar_t* p = text; *p; ++p) {
      if (*p == L' ') continue;
      v.text += *p == L',' ? L'.' : *p;
    }
  }
  return v;
}

std::wstring ShortcutTarget(const std::wstring& lnk) {
  win::CoInit com;
  IShellLinkW* link = nullptr;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
    return L"";
  std::wstring target;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    wchar_t buf[MAX_PATH]{};
    if (SUCCEEDED(file->Load(lnk.c_str(), STGM_READ)) && SUCCEEDED(link->GetPath(buf, MAX_PATH, nullptr, 0)))
      target = buf;
    file->Release();
  }
  link->Release();
  return target;
}

std::wstring ImageOf(DWORD pid) {
  win::Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return L"";
  wchar_t buf[MAX_PATH]{};
  DWORD size = MAX_PATH;
  return ::QueryFullProcessImageNameW(process.get(), 0, buf, &size) ? buf : L"";
}

// A visible top-level window with this caption whose process runs the given program file.
HWND WaitForWindowOf(const std::wstring& exe, const std::wstring& caption, DWORD ms = 30000) {
  struct Ctx {
    const std::wstring& exe;
    const std::wstring& caption;
    HWND found;
  } ctx{exe, caption, nullptr};
  WaitFor(
      [&] {
        ::EnumWindows(
            [](HWND wnd, LPARAM lp) -> BOOL {
              auto* c = reinterpret_cast<Ctx*>(lp);
              if (!::IsWindowVisible(wnd) || e2e::TextOf(wnd) != c->caption) return TRUE;
              DWORD pid = 0;
              ::GetWindowThreadProcessId(wnd, &pid);
              if (!SamePath(ImageOf(pid), c->exe)) return TRUE;
              c->found = wnd;
              return FALSE;
            },
            reinterpret_cast<LPARAM>(&ctx));
        return ctx.found != nullptr;
      },
      ms);
  return ctx.found;
}

// Selects an item of one of the dialog's lists as a click would, and answers the path box.
std::wstring SelectAndReadPath(HWND dlg, int list_id, int index) {
  HWND list = ::GetDlgItem(dlg, list_id);
  ::SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  ::SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(list_id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  return e2e::TextOf(::GetDlgItem(dlg, kPathEdit));
}

// The index of the list item whose path (shown in the path box when selected) is path; -1.
int FindInList(HWND dlg, int list_id, const std::wstring& path) {
  auto count = static_cast<int>(::SendMessageW(::GetDlgItem(dlg, list_id), LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i)
    if (SamePath(SelectAndReadPath(dlg, list_id, i), path)) return i;
  return -1;
}

// The About box's description line, reached through the system menu as the user does; empty
// when no About box opens.
std::wstring AboutDescription(HWND dlg, const std::wstring& exe) {
  ::PostMessageW(dlg, WM_SYSCOMMAND, kAboutCommand, 0);
  HWND about = WaitForWindowOf(exe, L"ﾊﾞｰｼﾞｮﾝ情報", 5000);
  if (!about) return L"";
  std::wstring text = e2e::TextOf(::GetDlgItem(about, kAboutDescription));
  ::PostMessageW(about, WM_COMMAND, IDOK, 0);
  WaitFor([&] { return !::IsWindow(about); }, 10000);
  return text;
}

bool CloseAndWait(HWND dlg) {
  DWORD pid = 0;
  ::GetWindowThreadProcessId(dlg, &pid);
  win::Handle process(::OpenProcess(SYNCHRONIZE, FALSE, pid));
  ::PostMessageW(dlg, WM_CLOSE, 0, 0);
  return process && ::WaitForSingleObject(process.get(), 15000) == WAIT_OBJECT_0;
}

using testing_support::ReadBytes;
using testing_support::WriteBytes;

// Leaves the prefix uninstalled however the case ends, so that a failure in one installer case
// does not fail the next with "the prefix is not fresh".
class UninstalledAfterwards {
 public:
  UninstalledAfterwards() = default;
  UninstalledAfterwards(const UninstalledAfterwards&) = delete;
  UninstalledAfterwards& operator=(const UninstalledAfterwards&) = delete;
  ~UninstalledAfterwards() {
    if (!KeyExists(HKEY_CURRENT_USER, kUninstallKey)) return;
    const std::wstring quiet = RegText(kUninstallKey, L"QuietUninstallString");
    if (!quiet.empty()) RunAndWait(quiet);
    WaitFor([] { return !KeyExists(HKEY_CURRENT_USER, kUninstallKey); }, 60000);
  }
};

std::wstring SettingsFolder() { return ShellFolder(CSIDL_COMMON_DOCUMENTS) + L"\\Temp\\Fennic\\_setting"; }

TEST(Installer, InstallsForTheUserStartsFromItsShortcutAndUninstallsCleanly) {
  const std::wstring setup = Env(L"KELPA_SETUP");
  const std::wstring version = VersionInName(setup, L"-setup.exe");
  ASSERT_FALSE(version.empty()) << "no version in the installer's name: " << testing::PrintToString(setup);

  const std::wstring dir = ShellFolder(CSIDL_LOCAL_APPDATA) + L"\\Programs\\Kelpa menu";
  const std::wstring exe = dir + L"\\Kelpa.exe";
  const std::wstring programs = ShellFolder(CSIDL_PROGRAMS);
  const std::wstring shortcut = programs + L"\\Kelpa menu.lnk";
  ASSERT_FALSE(Exists(exe) || Exists(shortcut) || KeyExists(HKEY_CURRENT_USER, kUninstallKey)) << "the prefix is not fresh";

  UninstalledAfterwards cleanUp;
  ASSERT_EQ(RunAndWait(L"\"" + setup + L"\" /S"), 0) << "the silent installer failed";

  // Where it says: the user's own programs folder, with its read-me and licence.
  EXPECT_TRUE(Exists(exe)) << testing::PrintToString(exe);
  EXPECT_TRUE(Exists(dir + L"\\README.txt"));
  EXPECT_TRUE(Exists(dir + L"\\LICENSE.txt"));
  EXPECT_TRUE(Exists(shortcut)) << testing::PrintToString(shortcut);
  EXPECT_TRUE(SamePath(ShortcutTarget(shortcut), exe)) << testing::PrintToString(ShortcutTarget(shortcut));

  // The uninstaller entry under the current user, as Settings > Apps lists it.
  EXPECT_EQ(RegText(kUninstallKey, L"DisplayName"), L"Kelpa menu");
  EXPECT_EQ(RegText(kUninstallKey, L"DisplayVersion"), version);
  EXPECT_TRUE(SamePath(RegText(kUninstallKey, L"InstallLocation"), dir));
  const std::wstring uninstall = RegText(kUninstallKey, L"UninstallString");
  ASSERT_FALSE(uninstall.empty());
  ASSERT_FALSE(RegText(kUninstallKey, L"QuietUninstallString").empty());

  // The installed program carries the version of the package name.
  ResourceVersion resource = VersionOf(exe);
  EXPECT_EQ(resource.numbers, version);
  EXPECT_EQ(resource.text, version);

  // Started the way the user starts it: through the Start-menu shortcut.
  {
    SHELLEXECUTEINFOW sei{};
    sei.cbSize = sizeof sei;
    sei.fMask = SEE_MASK_FLAG_NO_UI;
    sei.lpVerb = L"open";
    sei.lpFile = shortcut.c_str();
    sei.nShow = SW_SHOWNORMAL;
    ASSERT_TRUE(::ShellExecuteExW(&sei)) << "the shortcut did not open: " << ::GetLastError();
  }
  HWND dlg = WaitForWindowOf(exe, L"Kelpa menu");
  ASSERT_NE(dlg, nullptr) << "no \"Kelpa menu\" window of the installed program";
  // The left list holds the shortcut's own folder; selecting it lists the shortcut.
  EXPECT_GE(FindInList(dlg, kFolderList, programs), 0) << "the Programs folder is not in the folder list";
  EXPECT_GE(FindInList(dlg, kProgramList, shortcut), 0) << "the shortcut is not listed in its folder";
  // The About box, reached from the system menu, shows the version of the version resource.
  std::wstring about = AboutDescription(dlg, exe);
  const std::wstring tail = L"  Version " + version;
  EXPECT_FALSE(about.empty()) << "no About box opened from the system menu";
  EXPECT_TRUE(about.size() >= tail.size() && about.compare(about.size() - tail.size(), tail.size(), tail) == 0)
      << testing::PrintToString(about);
  ASSERT_TRUE(CloseAndWait(dlg));
  // Starting with Windows is offered unchecked: a silent installation leaves it off.
  EXPECT_EQ(RegText(kRunKey, L"Kelpa menu"), L"");

  // Settings of the user's own: silent uninstalling must keep them, byte for byte.
  const std::wstring settings = SettingsFolder();
  ::SHCreateDirectoryExW(nullptr, settings.c_str(), nullptr);
  ASSERT_TRUE(Exists(settings));
  const std::string ini = "[Position]\r\nfixture=kept\r\n";
  const std::string tool = "[IR_update]\r\nserver_name=example.invalid\r\n";
  ASSERT_TRUE(WriteBytes(settings + L"\\Kelpa.ini", ini));
  ASSERT_TRUE(WriteBytes(settings + L"\\Tool.ini", tool));

  ASSERT_EQ(RunAndWait(uninstall + L" /S"), 0) << "the silent uninstaller failed";
  // The uninstaller works on from a copy of itself in the temporary folder; its entry goes last.
  EXPECT_TRUE(WaitFor([] { return !KeyExists(HKEY_CURRENT_USER, kUninstallKey); }, 60000)) << "the uninstall key is still there";
  EXPECT_FALSE(Exists(exe));
  EXPECT_FALSE(Exists(dir)) << "the program folder is still there";
  EXPECT_FALSE(Exists(shortcut));
  EXPECT_EQ(ReadBytes(settings + L"\\Kelpa.ini"), ini);
  EXPECT_EQ(ReadBytes(settings + L"\\Tool.ini"), tool);
}

// A visible top-level dialog of any process whose caption begins with prefix and, when text is
// given, one of whose controls shows a text containing it.
HWND WaitForDialog(const std::wstring& prefix, const std::wstring& text, DWORD ms = 30000) {
  struct Ctx {
    const std::wstring& prefix;
    const std::wstring& text;
    HWND found;
  } ctx{prefix, text, nullptr};
  WaitFor(
      [&] {
        ::EnumWindows(
            [](HWND wnd, LPARAM lp) -> BOOL {
              auto* c = reinterpret_cast<Ctx*>(lp);
              if (!::IsWindowVisible(wnd) || e2e::TextOf(wnd).rfind(c->prefix, 0) != 0) return TRUE;
              bool shows = c->text.empty();
              for (HWND child = ::GetWindow(wnd, GW_CHILD); child && !shows; child = ::GetWindow(child, GW_HWNDNEXT))
                shows = e2e::TextOf(child).find(c->text) != std::wstring::npos;
              if (!shows) return TRUE;
              c->found = wnd;
              return FALSE;
            },
            reinterpret_cast<LPARAM>(&ctx));
        return ctx.found != nullptr;
      },
      ms);
  return ctx.found;
}

std::wstring IniText(const std::wstring& file, const wchar_t* section, const wchar_t* key) {
  wchar_t buf[256]{};
  ::GetPrivateProfileStringW(section, key, L"<none>", buf, 256, file.c_str());
  return buf;
}

std::wstring TempFolder() {
  wchar_t buf[MAX_PATH]{};
  ::GetTempPathW(MAX_PATH, buf);
  std::wstring t = buf;
  if (!t.empty() && t.back() == L'\\') t.pop_back();
  return t;
}

// A copy left running resident, hidden, with its start at logon turned on as its tray menu
// turns it on: the uninstaller ends it and removes the program and the value.
TEST(Installer, UninstallerEndsAResidentCopyAndRemovesItsStartAtLogon) {
  const std::wstring dir = ShellFolder(CSIDL_LOCAL_APPDATA) + L"\\Programs\\Kelpa menu";
  const std::wstring exe = dir + L"\\Kelpa.exe";
  ASSERT_FALSE(Exists(dir) || KeyExists(HKEY_CURRENT_USER, kUninstallKey)) << "the prefix is not fresh";
  UninstalledAfterwards cleanUp;
  ASSERT_EQ(RunAndWait(L"\"" + Env(L"KELPA_SETUP") + L"\" /S"), 0) << "the silent installer failed";
  const std::wstring uninstall = RegText(kUninstallKey, L"UninstallString");
  ASSERT_FALSE(uninstall.empty());

  const std::wstring atLogon = L"\"" + exe + L"\" /resident";
  ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, L"Kelpa menu", REG_SZ, atLogon.c_str(),
                              static_cast<DWORD>((atLogon.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  e2e::KelpaProcess resident;
  ASSERT_TRUE(resident.Start(exe, L"", L"/resident"));
  ASSERT_TRUE(WaitFor([] { return ::FindWindowW(L"Kelpa menu resident", nullptr) != nullptr; }, 30000))
      << "the resident copy has no tray window";

  ASSERT_EQ(RunAndWait(uninstall + L" /S"), 0) << "the silent uninstaller failed";
  EXPECT_TRUE(WaitFor([] { return !KeyExists(HKEY_CURRENT_USER, kUninstallKey); }, 60000));
  EXPECT_TRUE(resident.WaitForExit()) << "the resident copy still runs";
  EXPECT_FALSE(Exists(exe));
  EXPECT_EQ(RegText(kRunKey, L"Kelpa menu"), L"") << "the Run value is still there";
}

// Answered "yes", the uninstaller removes the program's own settings, work files and icon
// cache, and leaves what other programs of the tool set may share.
TEST(Installer, UninstallerAskedRemovesTheSettingsWhenTheUserSaysYes) {
  const std::wstring dir = ShellFolder(CSIDL_LOCAL_APPDATA) + L"\\Programs\\Kelpa menu";
  ASSERT_FALSE(Exists(dir) || KeyExists(HKEY_CURRENT_USER, kUninstallKey)) << "the prefix is not fresh";
  UninstalledAfterwards cleanUp;
  ASSERT_EQ(RunAndWait(L"\"" + Env(L"KELPA_SETUP") + L"\" /S"), 0) << "the silent installer failed";
  const std::wstring uninstall = RegText(kUninstallKey, L"UninstallString");
  ASSERT_FALSE(uninstall.empty());

  const std::wstring settings = SettingsFolder(), temp = TempFolder();
  ::SHCreateDirectoryExW(nullptr, settings.c_str(), nullptr);
  const std::wstring work = temp + L"\\Fennic.tmp\\Kelpa", trace = temp + L"\\Fennic.tmp\\_trace_";
  const std::wstring cache = temp + L"\\Cache.tmp\\CachMF";
  for (const std::wstring& folder : {work, trace, cache + L"\\Other\\EXE"})
    ::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  ASSERT_TRUE(WriteBytes(settings + L"\\Kelpa.ini", "[Position]\r\nfixture=1\r\n"));
  ASSERT_TRUE(WriteBytes(settings + L"\\Tool.ini", "[IR_update]\r\nupdate count=2\r\n[Other tool]\r\nkept=yes\r\n"));
  // The user's own update values, where the program keeps its count.
  const DWORD count = 2;
  ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Fennic\\Tool\\IR_update", L"update count", REG_DWORD, &count,
                              sizeof count),
            ERROR_SUCCESS);
  ASSERT_TRUE(WriteBytes(work + L"\\list.txt", "x"));
  ASSERT_TRUE(WriteBytes(trace + L"\\log.txt", "x"));
  ASSERT_TRUE(WriteBytes(cache + L"\\Other\\EXE\\C__x.exe.emf", "x"));

  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::wstring command = uninstall;
  ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  ::CloseHandle(pi.hProcess);
  ::CloseHandle(pi.hThread);
  // The wizard's confirmation page: its first button goes on.
  HWND wizard = WaitForDialog(L"Kelpa menu", L"");
  ASSERT_NE(wizard, nullptr) << "the uninstaller showed no window";
  ::PostMessageW(wizard, WM_COMMAND, IDOK, 0);
  HWND question = WaitForDialog(L"Kelpa menu", L"Kelpa.ini");
  ASSERT_NE(question, nullptr) << "the uninstaller did not ask about the settings";
  ::PostMessageW(question, WM_COMMAND, IDYES, 0);
  EXPECT_TRUE(WaitFor([] { return !KeyExists(HKEY_CURRENT_USER, kUninstallKey); }, 60000)) << "the uninstall key is still there";
  // The key goes before the last page is up, and its "Close" answers only once enabled: press it
  // when it can be pressed, until the wizard is gone.
  EXPECT_TRUE(WaitFor([&] {
    if (!::IsWindow(wizard)) return true;
    HWND close = ::GetDlgItem(wizard, IDOK);
    if (close && ::IsWindowEnabled(close)) ::PostMessageW(wizard, WM_COMMAND, IDOK, 0);
    return false;
  }, 60000)) << "the uninstaller's last page did not close";

  EXPECT_FALSE(Exists(dir));
  EXPECT_FALSE(Exists(settings + L"\\Kelpa.ini"));
  EXPECT_EQ(IniText(settings + L"\\Tool.ini", L"IR_update", L"update count"), L"<none>");
  EXPECT_EQ(IniText(settings + L"\\Tool.ini", L"Other tool", L"kept"), L"yes");
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\Fennic\\Tool\\IR_update"));
  EXPECT_FALSE(Exists(work));
  EXPECT_FALSE(Exists(cache));
  EXPECT_TRUE(Exists(trace + L"\\log.txt"));
}

TEST(Zip, UnpacksToOneFolderWhoseProgramStarts) {
  const std::wstring zip = Env(L"KELPA_ZIP"), unpacked = Env(L"KELPA_UNPACKED");
  const std::wstring version = VersionInName(zip, L".zip");
  ASSERT_FALSE(version.empty()) << "no version in the zip's name: " << testing::PrintToString(zip);

  std::vector<std::pair<std::wstring, bool>> entries;  // name, is a folder
  WIN32_FIND_DATAW fd{};
  HANDLE find = ::FindFirstFileW((unpacked + L"\\*").c_str(), &fd);
  ASSERT_NE(find, INVALID_HANDLE_VALUE) << testing::PrintToString(unpacked);
  do {
    std::wstring name = fd.cFileName;
    if (name != L"." && name != L"..") entries.emplace_back(name, (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
  } while (::FindNextFileW(find, &fd));
  ::FindClose(find);
  ASSERT_EQ(entries.size(), 1u) << "the zip does not hold exactly one folder";
  ASSERT_TRUE(entries[0].second) << testing::PrintToString(entries[0].first) << " is not a folder";

  const std::wstring folder = unpacked + L"\\" + entries[0].first;
  const std::wstring exe = folder + L"\\Kelpa.exe";
  EXPECT_TRUE(Exists(folder + L"\\LICENSE.txt"));
  const std::string readme = ReadBytes(folder + L"\\README.txt");
  EXPECT_EQ(readme.rfind("\xEF\xBB\xBF", 0), 0u) << "the read-me lacks its byte-order mark";
  EXPECT_NE(readme.find(std::string(version.begin(), version.end())), std::string::npos);
  ResourceVersion resource = VersionOf(exe);
  EXPECT_EQ(resource.numbers, version);
  EXPECT_EQ(resource.text, version);

  e2e::KelpaProcess kelpa;
  ASSERT_TRUE(kelpa.Start(exe)) << "cannot start " << testing::PrintToString(exe);
  HWND dlg = kelpa.WaitForWindow();
  ASSERT_NE(dlg, nullptr) << "no \"Kelpa menu\" window";
  ::PostMessageW(dlg, WM_CLOSE, 0, 0);
  ASSERT_TRUE(kelpa.WaitForExit());
  EXPECT_EQ(kelpa.ExitCode(), 0u);
}

}  // namespace
