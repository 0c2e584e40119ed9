/*
 * Works out where settings live: folders below the common documents folder (or the program's own
 * folder), file names derived from them, and registry bases read from the current user's keys.
 * GetDefaultSettingsFolder and GetRegistryBase feed GetIniBaseFolder. GetRegistryBase keeps its
 * answer in process-wide state that is computed on the first call only. Several functions make
 * folders or write registry values as a side effect of answering.
 */
#include "settings/location.h"

#include <shlobj.h>

#include <cwchar>
#include <vector>

#include "diag/folder_tree.h"
#include "settings/reg_access.h"
#include "util/delete_at_exit.h"
#include "util/environment.h"
#include "util/file_system.h"
#include "util/path_parts.h"
#include "util/strings.h"
#include "util/system.h"
#include "util/version_info.h"
#include "win/seams.h"
#include "win/window.h"

namespace {

constexpr wchar_t kSoftware[] = L"Software\\";

// An empty answer from GetSpecialFolder makes SettingsRoot fall back to the program's folder.
std::wstring CommonDocuments() { return SettingsRoot(GetSpecialFolder(CSIDL_COMMON_DOCUMENTS)); }

struct RegistryBaseState {
  std::wstring base;
  // Cleared by the first GetRegistryBase call, so the registry is consulted at most once even if
  // the result were empty.
  bool once = true;
};

RegistryBaseState& RegistryBase() {
  static RegistryBaseState state;
  // The lambda handed to seams::ProcessState puts the cached base back to its initial values.
  static seams::ProcessState reset([] { state = RegistryBaseState{}; });
  return state;
}

}  // namespace

bool SettingsInRegistry() {
  const win::App* app = win::App::Get();
  return app && !app->RegistryKey().empty();
}

std::wstring SettingsRoot(const std::wstring& commonDocuments) {
  if (!commonDocuments.empty()) return commonDocuments;
  // GetModuleFileNameW returns the buffer size when the path is cut short, so a full buffer counts
  // as failure and yields an empty path.
  std::vector<wchar_t> module(32768, L'\0');
  const DWORD n = ::GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
  const std::wstring path(module.data(), n < module.size() ? n : 0);
  return FolderPart(path);
}

std::wstring GetToolName() { return L"Fennic"; }

std::wstring GetToolSettingsFolder() {
  const std::wstring sub = WithTrailingSeparator(GetToolName()) + L"_setting";
  const std::wstring folder = WithTrailingSeparator(WithTrailingSeparator(CommonDocuments()) + L"Temp") + sub;
  MakeFolder(folder);
  return folder;
}

std::wstring GetAppSettingsFile() {
  const std::wstring path = WithTrailingSeparator(GetToolSettingsFolder()) + RecordedFileName();
  // The extension of the recorded file name is replaced by ".ini".
  return FolderPart(path) + L"\\" + FileTitle(path) + L".ini";
}

std::wstring GetUseRecordFile() {
  const std::wstring settings = GetAppSettingsFile();
  // Example: login "a:b" gives "<title>.a_b.use.txt"; an empty login gives "<title>.user.use.txt".
  std::wstring user = GetUserLoginName();
  // A login name may hold characters a file name may not.
  for (auto& c : user)
    if (c < 0x20 || std::wcschr(L"\\/:*?\"<>|", c)) c = L'_';
  if (user.empty()) user = L"user";
  return FolderPart(settings) + L"\\" + FileTitle(settings) + L"." + user + L".use.txt";
}

std::wstring GetToolRegistryBase() { return WithTrailingSeparator(L"Software") + GetToolName(); }

std::wstring TrimSeparators(const std::wstring& text) {
  std::wstring t = text;
  if (t.empty()) return t;
  // Each pass drops at most one separator from each end, and the loop stops at the first pass that
  // changes nothing.
  for (int i = 0; i < 10000; ++i) {
    const std::wstring before = t;
    if (!t.empty() && IsSeparator(t.back())) t.pop_back();
    if (!t.empty() && IsSeparator(t.front())) t.erase(0, 1);
    if (t == before) break;
  }
  return t;
}

std::wstring JoinPath(const std::wstring& a, const std::wstring& b) {
  const std::wstring left = TrimSeparators(a), right = TrimSeparators(b);
  // Example: JoinPath("Brenmor\\", "ORBA") gives "Brenmor\ORBA"; when one side trims to empty, the
  // other side is returned alone.
  if (!left.empty() && !right.empty()) return left + L"\\" + right;
  return left + right;
}

std::wstring GetSettingsSubPath() { return JoinPath(JoinPath(L"Brenmor\\", L"ORBA"), L"\\_Setting"); }

std::wstring GetDefaultSettingsFolder() {
  const std::wstring cd = CommonDocuments();
  std::wstring folder = WithTrailingSeparator(cd) + GetSettingsSubPath();
  if (FolderExists(folder)) return folder;
  folder = WithTrailingSeparator(cd) + L"Temp\\" + GetSettingsSubPath();
  if (FolderExists(folder)) return folder;
  CreateFolderTree(folder);
  // The folder and its parents below the documents folder go at exit when nothing was put
  // into them.
  static DelFileE fallbacks;
  // Every level from _Setting up to, but not including, the documents folder is registered. With
  // CD\Temp\Brenmor\ORBA\_Setting that is _Setting, ORBA, Brenmor and Temp, and the walk stops at
  // CD.
  std::wstring step = StripSeparator(folder);
  fallbacks.AddPath(step);
  for (int parents = 0; parents < 10; ++parents) {
    step = FolderPart(step);
    if (step == StripSeparator(cd) || step == L"\\") break;
    fallbacks.AddPath(step);
  }
  return folder;
}

std::wstring GetMakerBase() {
  const std::wstring key = L"Software\\Sallowby\\ORBAWin32\\ORBA\\FilePath";
  RegAccess reg;
  const std::wstring system = reg.GetString(CurrentUserRoot(), key, L"ORBA_System", L"");
  // The UseOldSY flag is read only when ORBA_System is set, and it defaults to 1, so a set system
  // path without the flag selects "Sallowby\ORBA".
  const DWORD old = system.empty() ? 0 : reg.GetDword(CurrentUserRoot(), key, L"UseOldSY", 1);
  return old != 0 ? std::wstring(L"Sallowby\\") + L"ORBA" : JoinPath(L"Brenmor\\", L"ORBA");
}

std::wstring GetRegistryBase() {
  RegistryBaseState& state = RegistryBase();
  if (state.base.empty() && state.once) {
    state.once = false;
    std::wstring base = GetMakerBase();
    const std::wstring key = kSoftware + base;
    RegAccess reg;
    // The key's unnamed value, when present, replaces the maker base.
    const std::wstring named = reg.GetString(CurrentUserRoot(), key, L"", L"");
    if (!named.empty()) base = named;
    (void)reg.SetString(CurrentUserRoot(), key, L"RegKey_Base は", base.c_str());
    state.base = base;
  }
  return state.base;
}

std::wstring GetIniBaseFolder() {
  std::wstring folder = GetDefaultSettingsFolder();
  const std::wstring key = kSoftware + GetRegistryBase() + L"\\" + L"ORBA";
  RegAccess reg;
  // A non-empty IniFullBase replaces the default folder, and the folder in effect is recorded
  // beside it.
  const std::wstring over = reg.GetString(CurrentUserRoot(), key, L"IniFullBase", L"");
  if (!over.empty()) folder = over;
  (void)reg.SetString(CurrentUserRoot(), key, L"IniFullBase は", folder.c_str());
  return folder;
}

bool NameAppSettingsFile(win::App& app, std::FILE* out) {
  const std::wstring path = GetAppSettingsFile();
  // An unchanged name returns false and prints nothing.
  if (path == app.ProfileName()) return false;
  const std::wstring old = app.ProfileName();
  app.SetProfileName(path);
  if (out) {
    std::fwprintf(out, L"org=%ls\n", old.c_str());
    std::fwprintf(out, L"new=%ls\n", path.c_str());
    std::fflush(out);
  }
  return true;
}
