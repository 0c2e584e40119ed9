/*
 * Stores an application's settings either under a registry key named after the application,
 * without its extension, or in an INI file of that name in the tool settings folder. The
 * constructor picks the mode, and a name ending in ".ini" always means the file. In registry mode
 * one key is held open at a time and reused while the root and path stay the same, so calls on the
 * same group do not reopen it. Numbers are REG_DWORD or REG_QWORD values, or decimal text in the
 * INI read by their leading digits; texts are REG_SZ. Failures print one line to stderr and give
 * the default or false.
 */
#include "settings/ri_store.h"

#include <cstdio>
#include <cwchar>
#include <vector>

#include "settings/location.h"
#include "util/strings.h"
#include "util/system.h"
#include "util/version_info.h"

namespace {

constexpr REGSAM kReadWrite = KEY_READ | KEY_WRITE;  // 0x2001F

// A null pointer and an empty string count alike here.
bool IsNullOrEmpty(const wchar_t* text) { return !text || !*text; }
std::wstring OrEmpty(const wchar_t* text) { return text ? text : L""; }

void ErrorLine(const std::wstring& line) {
  // The flush makes the line appear at once, even when stderr is buffered.
  std::fwprintf(stderr, L"%ls\n", line.c_str());
  std::fflush(stderr);
}

// The name without the extension of its file-name part.
std::wstring WithoutExtension(const std::wstring& name) {
  // A dot counts only after the last separator: "C:\a.b\tool" is unchanged, "tool.ini" gives
  // "tool".
  const size_t sep = name.find_last_of(L"\\/");
  const size_t dot = name.rfind(L'.');
  return dot != std::wstring::npos && (sep == std::wstring::npos || dot > sep) ? name.substr(0, dot) : name;
}

// The number the leading digits make, held at limit when it would be larger.
uint64_t LeadingDigits(const std::wstring& text, uint64_t limit) {
  uint64_t value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') break;
    const uint64_t digit = static_cast<uint64_t>(c - L'0');
    // value * 10 + digit stays within limit only while value <= (limit - digit) / 10. With limit
    // 4294967295 and text "4294967296": at 429496729 and digit 6 the bound is 429496728, so the
    // limit is returned. A leading non-digit gives 0, as "-1" does.
    if (value > (limit - digit) / 10) return limit;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::wstring ReadIniText(const std::wstring& file, const wchar_t* section, const wchar_t* key, const std::wstring& def) {
  // Any empty argument gives def without touching the file.
  if (file.empty() || IsNullOrEmpty(section) || IsNullOrEmpty(key)) return def;
  // Values longer than 4095 units come back truncated by the platform call.
  std::vector<wchar_t> buffer(4096, L'\0');
  ::GetPrivateProfileStringW(section, key, def.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()), file.c_str());
  return buffer.data();
}

bool WriteIniText(const std::wstring& file, const wchar_t* section, const wchar_t* key, const wchar_t* text) {
  if (file.empty() || IsNullOrEmpty(section)) return false;
  // With both key and text null, the platform call removes the whole section.
  if (IsNullOrEmpty(key)) key = text = nullptr;  // no key: the whole section goes
  // Up to eleven attempts with 10 ms pauses between them and none after the last; only the first
  // failure is logged.
  for (int attempt = 0; attempt <= 10; ++attempt) {
    if (::WritePrivateProfileStringW(section, key, text, file.c_str())) return true;
    const DWORD error = ::GetLastError();  // before anything else can change it
    if (attempt == 0)
      ErrorLine(L"::WritePrivateProfileString " + OrEmpty(section) + L" " + OrEmpty(key) + L" " + std::to_wstring(error));
    if (attempt < 10) ::Sleep(10);
  }
  return false;
}

RI_app::RI_app(const std::wstring& name) : name_(name) {
  // Registry mode needs a registry key named by the application (a name ending in ".ini"
  // still means the file).
  SetRegistryMode(SettingsInRegistry());
  if (name_.empty()) name_ = FileTitle(RecordedFileName());
  // Both paths are built at once; the mode decides which one is used.
  registry_path_ = GetToolRegistryBase() + L"\\" + WithoutExtension(name_);
  const std::wstring folder = GetToolSettingsFolder();
  ini_path_ = WithTrailingSeparator(folder) + WithoutExtension(name_) + L".ini";
  // In registry mode this opens the application's own key; in file mode it does nothing.
  OpenGroup(L"");
}

RI_app::~RI_app() { CloseStoreKey(); }

bool RI_app::SetRegistryMode(bool registry) {
  // A name ending in ".ini" always means the file.
  registry_ = registry && ToLowerCase(FileExtension(FileNamePart(name_))) != L"ini";
  return true;
}

bool RI_app::OpenGroup(const wchar_t* group) {
  if (!registry_) return false;
  // An empty group leaves the joined path ending in a backslash, which StripSeparator handles.
  const std::wstring path = StripSeparator(registry_path_ + L"\\" + OrEmpty(group));
  // A non-null CurrentUserRoot() takes the place of HKEY_CURRENT_USER.
  return OpenStoreKey(CurrentUserRoot() ? CurrentUserRoot() : HKEY_CURRENT_USER, path);
}

bool RI_app::OpenStoreKey(HKEY root, const std::wstring& path) {
  if (key_ && root_ == root && key_path_ == path && rights_ == kReadWrite) return true;
  // The old key is closed before opening, so after a failure no key is held and key_ is null.
  CloseStoreKey();
  HKEY key = nullptr;
  if (::RegOpenKeyExW(root, path.c_str(), 0, kReadWrite, &key) != ERROR_SUCCESS &&
      ::RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, kReadWrite, nullptr, &key, nullptr) !=
          ERROR_SUCCESS) {
    ErrorLine(L"REG_get_key error " + path);
    return false;
  }
  root_ = root;
  key_ = key;
  key_path_ = path;
  rights_ = kReadWrite;
  return true;
}

void RI_app::CloseStoreKey() {
  if (key_) ::RegCloseKey(key_);
  key_ = nullptr;
  root_ = nullptr;
  key_path_.clear();
  rights_ = 0;
}

bool RI_app::QueryValue(const wchar_t* name, DWORD& type, DWORD& size) {
  // size is reset and no data buffer is passed, so only the type and the byte size come back.
  size = 0;
  if (::RegQueryValueExW(key_, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) return true;
  ErrorLine(L"REG_get error " + key_path_ + L" " + OrEmpty(name));
  return false;
}

uint32_t RI_app::GetNumber(const wchar_t* group, const wchar_t* name, uint32_t def) {
  // The default goes in as decimal text, so a missing key reads back as def; larger numbers are
  // held at UINT32_MAX.
  if (!registry_)
    return static_cast<uint32_t>(LeadingDigits(ReadIniText(ini_path_, group, name, std::to_wstring(def)), UINT32_MAX));
  if (!OpenGroup(group)) return def;
  DWORD type = 0, size = 0;
  if (!QueryValue(name, type, size)) return def;
  if (type != REG_DWORD) {
    ErrorLine(L"REG_get != REG_DWORD " + key_path_ + L" " + OrEmpty(name));
    return def;
  }
  // A short value would fill only part of the number.
  if (size != sizeof(DWORD)) return def;
  DWORD value = 0;
  size = sizeof value;
  return ::RegQueryValueExW(key_, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS && size == sizeof value
             ? value
             : def;
}

uint64_t RI_app::GetNumber64(const wchar_t* group, const wchar_t* name, uint64_t def) {
  if (!registry_) return LeadingDigits(ReadIniText(ini_path_, group, name, std::to_wstring(def)), UINT64_MAX);
  if (!OpenGroup(group)) return def;
  DWORD type = 0, size = 0;
  if (!QueryValue(name, type, size)) return def;
  if (type != REG_QWORD) {
    ErrorLine(L"REG_get != REG_QWORD " + key_path_ + L" " + OrEmpty(name));
    return def;
  }
  // Only an eight-byte value counts.
  if (size != sizeof(uint64_t)) return def;
  uint64_t value = 0;
  size = sizeof value;
  return ::RegQueryValueExW(key_, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS && size == sizeof value
             ? value
             : def;
}

std::wstring RI_app::GetText(const wchar_t* group, const wchar_t* name, const wchar_t* def) {
  if (!registry_) return ReadIniText(ini_path_, group, name, OrEmpty(def));
  // The open's result is not checked here; a failed open leaves key_ null, and ReadStoreText
  // returns the default.
  OpenGroup(group);
  return ReadStoreText(name, def);
}

std::wstring RI_app::ReadStoreText(const wchar_t* name, const wchar_t* def) {
  if (!key_) return OrEmpty(def);
  DWORD type = 0, size = 0;
  if (!QueryValue(name, type, size)) return OrEmpty(def);
  if (type != REG_SZ) {
    ErrorLine(L"REG_get != REG_SZ " + key_path_ + L" " + OrEmpty(name));
    return OrEmpty(def);
  }
  // One unit more than the data, zero-filled. Example: 7 bytes gives 3 + 1 units, and bytes offers
  // the whole buffer.
  std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
  DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  if (::RegQueryValueExW(key_, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &bytes) != ERROR_SUCCESS)
    return OrEmpty(def);
  // The last unit is forced to zero, so text stored without a terminator still ends.
  buffer.back() = L'\0';
  return buffer.data();
}

bool RI_app::SetNumber(const wchar_t* group, const wchar_t* name, uint32_t value) {
  // In file mode the number is written as decimal text, the form GetNumber parses.
  if (!registry_) return WriteIniText(ini_path_, group, name, std::to_wstring(value).c_str());
  if (!OpenGroup(group)) return false;
  if (::RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) == ERROR_SUCCESS)
    return true;
  ErrorLine(L"REG_set error " + key_path_ + L" " + OrEmpty(name));
  return false;
}

bool RI_app::SetNumber64(const wchar_t* group, const wchar_t* name, uint64_t value) {
  if (!registry_) return WriteIniText(ini_path_, group, name, std::to_wstring(value).c_str());
  if (!OpenGroup(group)) return false;
  if (::RegSetValueExW(key_, name, 0, REG_QWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) == ERROR_SUCCESS)
    return true;
  ErrorLine(L"REG_set error " + key_path_ + L" " + OrEmpty(name));
  return false;
}

bool RI_app::SetText(const wchar_t* group, const wchar_t* name, const wchar_t* text) {
  if (!registry_) return WriteIniText(ini_path_, group, name, text);
  OpenGroup(group);
  return WriteStoreText(name, text);
}

bool RI_app::WriteStoreText(const wchar_t* name, const wchar_t* text) {
  if (!key_) return false;
  // The path is split at its last separator; the parent is opened, or the root itself when there
  // is no separator, and the last part deleted from it. After this key_ holds the parent.
  if (!name) {  // the group's own key goes
    const size_t cut = key_path_.find_last_of(L"\\/");
    const std::wstring parent = cut == std::wstring::npos ? std::wstring() : key_path_.substr(0, cut);
    const std::wstring last = cut == std::wstring::npos ? key_path_ : key_path_.substr(cut + 1);
    if (!OpenStoreKey(root_, parent) || ::RegDeleteKeyW(key_, last.c_str()) != ERROR_SUCCESS) {
      ErrorLine(L"delete_key error " + last);
      return false;
    }
    return true;
  }
  if (text) {
    const DWORD bytes = static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(wchar_t));
    // The byte count includes the terminator.
    if (::RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes) == ERROR_SUCCESS) return true;
    ErrorLine(L"REG_set error " + key_path_ + L" " + OrEmpty(name));
    return false;
  }
  // A null text deletes the value; OpenStoreKey finds the same key already open and keeps it.
  if (OpenStoreKey(root_, key_path_) && ::RegDeleteValueW(key_, name) == ERROR_SUCCESS) return true;
  ErrorLine(L"delete_value error " + OrEmpty(name));
  return false;
}
