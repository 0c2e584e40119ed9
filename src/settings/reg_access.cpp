/*
 * Reads, writes, deletes and lists registry values, each public call opening its key through
 * OpenKey, doing one registry operation and closing the key again. OpenKey records root and path,
 * and CheckValueType records the value's name, type and byte size for the read that follows. Every
 * failure leaves a message built from a reg_message prefix and the path, read back with
 * GetLastMessage. Typed values are stored as REG_SZ text under suffixed names (_Flt_, _LTRB,
 * _L_XY, _I64_) or as two DWORD halves under _H and _L.
 */
#include "settings/reg_access.h"

#include <cwchar>
#include <vector>

#include "settings/typed_text.h"
#include "util/strings.h"
#include "util/value_text.h"

RegAccess::~RegAccess() { CloseKey(); }

// Example: path "Software\Tool", name "Width" gives "Software\Tool\[Width]".
std::wstring RegAccess::ValueLabel(const std::wstring& name) const { return path_ + L"\\[" + name + L"]"; }

HKEY RegAccess::OpenKey(HKEY root, const std::wstring& path, REGSAM rights, bool create) {
  root_ = root;
  path_ = path;
  // The message is cleared first and set again only when the open fails, so it always describes
  // the last call.
  message_.clear();
  CloseKey();
  // When opening fails and create is set, the key is created with KEY_READ | KEY_WRITE whatever
  // rights were asked for.
  if (::RegOpenKeyExW(root, path.c_str(), 0, rights, &key_) != ERROR_SUCCESS) {
    key_ = nullptr;
    if (create && ::RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                                    nullptr, &key_, nullptr) != ERROR_SUCCESS)
      key_ = nullptr;
  }
  if (!key_) message_ = reg_message::kCannotOpen + path;
  return key_;
}

DWORD RegAccess::CheckValueType(const std::wstring& name, DWORD expected) {
  name_ = name;
  type_ = 0;
  size_ = 0;
  // A query with no data buffer gives only the type and the byte size; on failure both are reset
  // to 0, the key is closed and 0 is returned.
  if (!key_ || ::RegQueryValueExW(key_, name.c_str(), nullptr, &type_, nullptr, &size_) != ERROR_SUCCESS) {
    type_ = 0;
    size_ = 0;
    message_ = reg_message::kNoEntry + ValueLabel(name);
    CloseKey();
    return type_;
  }
  // For any other expected type no check is made and the key stays open.
  if (expected != REG_DWORD && expected != REG_SZ) return type_;
  if (type_ != expected) {
    message_ = (expected == REG_DWORD ? reg_message::kNotDword : reg_message::kNotText) + ValueLabel(name);
    CloseKey();
  }
  return type_;
}

bool RegAccess::CloseKey() {
  if (key_) ::RegCloseKey(key_);
  key_ = nullptr;
  return true;
}

std::wstring RegAccess::GetString(HKEY root, const std::wstring& path, const std::wstring& name,
                                  const std::wstring& def) {
  if (!OpenKey(root, path, KEY_QUERY_VALUE, false)) return def;
  if (CheckValueType(name, REG_SZ) != REG_SZ) return def;
  // One unit more than the data, zero-filled: a value stored without its terminating zero
  // still ends inside the buffer.
  std::vector<wchar_t> buffer(size_ / 2 + 2, L'\0');
  // bytes starts at the size just queried.
  DWORD bytes = size_;
  const LONG status = ::RegQueryValueExW(key_, name.c_str(), nullptr, nullptr,
                                         reinterpret_cast<BYTE*>(buffer.data()), &bytes);
  CloseKey();
  if (status != ERROR_SUCCESS) return def;
  // The text ends at the first zero unit, so an embedded zero cuts it short.
  return std::wstring(buffer.data());
}

DWORD RegAccess::GetDword(HKEY root, const std::wstring& path, const std::wstring& name, DWORD def) {
  if (!OpenKey(root, path, KEY_QUERY_VALUE, false)) return def;
  if (CheckValueType(name, REG_DWORD) != REG_DWORD) return def;
  DWORD value = 0;
  DWORD bytes = sizeof value;
  const LONG status = ::RegQueryValueExW(key_, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &bytes);
  CloseKey();
  // A short REG_DWORD would leave bytes of the result unset: it counts as no value.
  return status == ERROR_SUCCESS && bytes == sizeof value ? value : def;
}

bool RegAccess::SetString(HKEY root, const std::wstring& path, const wchar_t* name, const wchar_t* text) {
  if (!OpenKey(root, path, KEY_SET_VALUE, true)) return false;
  // The key is opened, and created when missing, before the null checks; with a null name the path
  // is split into parent and last name for DeleteKey.
  if (!name) {
    CloseKey();
    return DeleteKey(root, FolderPart(path), FileNamePart(path));
  }
  if (!text) {
    CloseKey();
    return DeleteValue(root, path, name);
  }
  name_ = name;
  // The byte count includes the terminator: "abc" is 8 bytes.
  const DWORD bytes = static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(wchar_t));
  const LONG status = ::RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
  CloseKey();
  if (status == ERROR_SUCCESS) return true;
  message_ = reg_message::kWriteFailed + ValueLabel(name);
  return false;
}

bool RegAccess::SetDword(HKEY root, const std::wstring& path, const std::wstring& name, DWORD value) {
  if (!OpenKey(root, path, KEY_SET_VALUE, true)) return false;
  name_ = name;
  const LONG status = ::RegSetValueExW(key_, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                       sizeof value);
  CloseKey();
  if (status == ERROR_SUCCESS) return true;
  message_ = reg_message::kWriteFailed + ValueLabel(name);
  return false;
}

bool RegAccess::DeleteValue(HKEY root, const std::wstring& path, const std::wstring& name) {
  // An empty path or name is refused without touching the registry, so a key's default value is
  // not deleted here.
  if (path.empty() || name.empty()) return false;
  if (!OpenKey(root, path, KEY_SET_VALUE, false)) return false;
  name_ = name;
  const LONG status = ::RegDeleteValueW(key_, name.c_str());
  CloseKey();
  if (status == ERROR_SUCCESS) return true;
  message_ = reg_message::kValueNotDeleted + ValueLabel(name);
  return false;
}

bool RegAccess::DeleteKey(HKEY root, const std::wstring& parent, const std::wstring& sub) {
  if (parent.empty() || sub.empty()) return false;
  // A key path of one name has the parent "\": the root itself.
  const std::wstring open = parent == L"\\" ? std::wstring() : parent;
  if (!OpenKey(root, open, KEY_SET_VALUE, false)) return false;
  // OpenKey stored the opened path, empty for the root; the parent is recorded instead.
  path_ = parent;
  const LONG status = ::RegDeleteKeyW(key_, sub.c_str());
  CloseKey();
  if (status == ERROR_SUCCESS) return true;
  message_ = reg_message::kKeyNotDeleted + parent + L"\\[" + sub + L"]";
  return false;
}

bool RegAccess::Enumerate(HKEY root, const std::wstring& path, std::vector<std::wstring>& names, bool values) {
  names.clear();
  if (path.empty()) return false;
  if (!OpenKey(root, path, KEY_READ, false)) return false;
  // Room for the longest name the registry allows (16383 characters for a value), so that
  // no long name ends the listing early while it still reports success.
  std::vector<wchar_t> name(16384, L'\0');
  for (DWORD index = 0;; ++index) {
    // length is reset for every index because each call overwrites it with the number of
    // characters copied, terminator not counted.
    DWORD length = static_cast<DWORD>(name.size());
    const LONG status =
        values ? ::RegEnumValueW(key_, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr)
               : ::RegEnumKeyExW(key_, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
    // Any other status, ERROR_NO_MORE_ITEMS included, ends the listing, and the result is still
    // true.
    if (status != ERROR_SUCCESS) break;
    names.emplace_back(name.data(), length);
  }
  CloseKey();
  return true;
}

bool RegAccess::EnumKeys(HKEY root, const std::wstring& path, std::vector<std::wstring>& names) {
  return Enumerate(root, path, names, false);
}

bool RegAccess::EnumValues(HKEY root, const std::wstring& path, std::vector<std::wstring>& names) {
  return Enumerate(root, path, names, true);
}

double RegAccess::GetDouble(HKEY root, const std::wstring& path, const std::wstring& name, double def) {
  // The default goes in as FormatReal text, so a missing value parses back to def; wcstod gives 0
  // for text that does not start with a number.
  return std::wcstod(GetString(root, path, name + L"_Flt_", FormatReal(def)).c_str(), nullptr);
}

bool RegAccess::WriteDouble(HKEY root, const std::wstring& path, const std::wstring& name, double value) {
  return SetString(root, path, (name + L"_Flt_").c_str(), FormatReal(value).c_str());
}

RECT RegAccess::GetRect(HKEY root, const std::wstring& path, const std::wstring& name, const RECT& def) {
  // As with doubles, a missing value turns the default rectangle into text and back.
  return ParseLTRB(GetString(root, path, name + L"_LTRB", RectText(def)));
}

bool RegAccess::WriteRect(HKEY root, const std::wstring& path, const std::wstring& name, const RECT& value) {
  return SetString(root, path, (name + L"_LTRB").c_str(), RectText(value).c_str());
}

POINT RegAccess::GetPoint(HKEY root, const std::wstring& path, const std::wstring& name, const POINT& def) {
  return ParseXY(GetString(root, path, name + L"_L_XY", PointText(def)));
}

bool RegAccess::WritePoint(HKEY root, const std::wstring& path, const std::wstring& name, const POINT& value) {
  return SetString(root, path, (name + L"_L_XY").c_str(), PointText(value).c_str());
}

int64_t RegAccess::GetInt64Halves(HKEY root, const std::wstring& path, const std::wstring& name, int64_t def) {
  // Each half is read on its own, so when only one exists the other comes from def; the high half
  // is passed on as signed.
  const DWORD high = GetDword(root, path, name + L"_H", HighHalf(def));
  const DWORD low = GetDword(root, path, name + L"_L", LowHalf(def));
  return JoinHalves(static_cast<int32_t>(high), low);
}

bool RegAccess::WriteInt64Halves(HKEY root, const std::wstring& path, const std::wstring& name, int64_t value) {
  // Both halves are written; the result is false when either failed.
  const bool high = SetDword(root, path, name + L"_H", HighHalf(value));
  const bool low = SetDword(root, path, name + L"_L", LowHalf(value));
  return high && low;
}

int64_t RegAccess::GetInt64(HKEY root, const std::wstring& path, const std::wstring& name, int64_t def) {
  return GetInt64Halves(root, path, name, def);
}

bool RegAccess::WriteInt64(HKEY root, const std::wstring& path, const std::wstring& name, int64_t value) {
  // The value goes both as decimal text under _I64_ and as halves; GetInt64 reads only the halves,
  // and the result is true only when both writes succeeded.
  const bool text = SetString(root, path, (name + L"_I64_").c_str(), std::to_wstring(value).c_str());
  const bool halves = WriteInt64Halves(root, path, name, value);
  return text && halves;
}
