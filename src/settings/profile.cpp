/*
 * Reads and writes settings for one profile name, held either in an INI file or under a registry
 * key of the current user, depending on SettingsInRegistry. Public Get/Write methods take the
 * settings guard and call the Raw methods. The Raw methods consult the profile cache before the
 * store, and they update or forget cache entries around each store write. The constructor resolves
 * the profile name first and then reads the [Debug] switches, so those reads already go through
 * the same path. Typed values are written twice: once as a suffixed text key, and once in the
 * plain or halves form that reads actually return.
 */
#include "settings/profile.h"

#include <cwchar>
#include <cwctype>
#include <vector>

#include "diag/trace.h"
#include "settings/location.h"
#include "settings/profile_cache.h"
#include "settings/reg_access.h"
#include "settings/typed_text.h"
#include "util/environment.h"
#include "util/strings.h"
#include "util/system.h"
#include "util/value_text.h"
#include "win/seams.h"
#include "win/window.h"

namespace {

// A text read fills at most this many characters, its terminating zero included.
constexpr DWORD kTextBuffer = 10000;

using Hold = LockHolder<CriticalS>;

// Whether construction still reads the cache switch from the file.
bool& CacheSwitchUnread() {
  // Stays true after unnamed profiles are built, so each of them re-reads the cache switch until a
  // named profile has been constructed.
  static bool pending = true;
  static seams::ProcessState reset([] { pending = true; });
  return pending;
}

bool IsBlank(wchar_t c) { return std::iswspace(c) || c == 0x1A; }

// The text the INI reader gives back for a written one, when it is sure: the reader drops
// blanks around a value and then one pair of enclosing quotes. A text whose reading is not
// this plain has no sure answer and is not cached.
bool PlainReadOf(const std::wstring& written, std::wstring& read) {
  // Example: " abc" has a leading blank the reader would drop, so the function returns false and
  // the caller forgets the cache entry rather than storing a guess.
  if (!written.empty() && (IsBlank(written.front()) || IsBlank(written.back()))) return false;
  read = UnquoteValue(written);
  return true;
}

// A read text as the INI file must hold it to read back whole: in double quotes when it
// begins or ends with a blank or a quote, which the reader would otherwise take off.
std::wstring ProtectedForIni(const std::wstring& value) {
  if (value.empty()) return value;
  const auto lost = [](wchar_t c) { return IsBlank(c) || c == L'"' || c == L'\''; };
  // Example: a value read as ' x' is written back as "\" x\"", so the next read still yields ' x'.
  return lost(value.front()) || lost(value.back()) ? L"\"" + value + L"\"" : value;
}

std::wstring Suffixed(const wchar_t* key, const wchar_t* suffix) { return std::wstring(key) + suffix; }

}  // namespace

CriticalS& SettingsGuard() {
  static CriticalS guard;
  return guard;
}

std::wstring MakeProfileKeyPath(const std::wstring& name, const std::wstring& section) {
  const win::App* app = win::App::Get();
  // With no application object there is no registry key, so the section alone is returned.
  if (!app) return section;
  return L"Software\\" + app->RegistryKey() + L"\\" + name + L"\\" + section;
}

Profile::Profile(const std::wstring& name) {
  const win::App* app = win::App::Get();
  const bool registry = SettingsInRegistry();
  // A named registry profile keeps the bare name, because it becomes a key path component and not
  // a file.
  if (!name.empty())
    name_ = registry ? name : PrepareProfileFile(name + L".ini");
  else if (registry)
    name_ = app->ProfileName();
  else if (app)
    name_ = PrepareProfileFile(app->ProfileName());
  else
    name_ = PrepareProfileFile(FileTitle(get_arv()) + L".ini");

  if (CacheSwitchUnread()) {
    int value;
    {
      Hold hold(SettingsGuard());
      // The current process-wide switch serves as the default, so a file lacking the key keeps the
      // switch as it was.
      value = ReadIntRaw(L"Debug\\2009_09", L"UseProfileCache", ProfileCacheSwitch());
    }
    if (write_back_) (void)WriteInt(L"Debug\\2009_09", L"UseProfileCache", value);
    SetProfileCacheSwitch(value);
    if (!name.empty()) CacheSwitchUnread() = false;
  }
  int value;
  {
    Hold hold(SettingsGuard());
    // Write is read before Log so that the Log write-back below already obeys this profile's own
    // Write flag.
    value = ReadIntRaw(L"Debug", L"Write", write_back_);
  }
  write_back_ = value;
  {
    Hold hold(SettingsGuard());
    value = ReadIntRaw(L"Debug", L"Log", log_);
  }
  if (write_back_) (void)WriteInt(L"Debug", L"Log", value);
  log_ = value;
}

// --- the store -------------------------------------------------------------------------

int Profile::ReadIntRaw(const wchar_t* section, const wchar_t* key, int def) {
  if (!section || !key) return def;
  const int hit = FindCachedInt(section, key);
  // A non-negative index means a hit, and the cached value is returned without touching the store
  // or the trace.
  if (hit >= 0) return CachedEntries(CachedKind::kInt)[static_cast<size_t>(hit)].GetIntValue();
  // With no application object the INI file is read directly, and the result is neither cached nor
  // traced.
  if (!win::App::Get()) return static_cast<int>(::GetPrivateProfileIntW(section, key, def, name_.c_str()));
  int value;
  if (SettingsInRegistry()) {
    RegAccess reg;
    value = static_cast<int>(
        reg.GetDword(CurrentUserRoot(), MakeProfileKeyPath(name_, section), key, static_cast<DWORD>(def)));
  } else {
    value = static_cast<int>(::GetPrivateProfileIntW(section, key, def, name_.c_str()));
  }
  // What lands in the cache is whatever was read, and that includes the default for a missing key.
  CacheInt(section, key, value);
  if (log_)
    Trace(L"GetInt\t " + name_ + L"\t " + section + L"\t " + key + L"\t " + std::to_wstring(def) + L"\t " +
          std::to_wstring(value));
  return value;
}

std::wstring Profile::ReadStringRaw(const wchar_t* section, const wchar_t* key, const wchar_t* def) {
  const wchar_t* fallback = def ? def : L"";
  if (!section || !key) return fallback;
  const int hit = FindCachedString(section, key);
  // The cache is checked even without an application object; only filling it needs one.
  if (hit >= 0) return CachedEntries(CachedKind::kText)[static_cast<size_t>(hit)].GetTextValue();
  std::wstring value;
  if (SettingsInRegistry()) {
    RegAccess reg;
    value = reg.GetString(CurrentUserRoot(), MakeProfileKeyPath(name_, section), key, fallback);
  } else {
    std::vector<wchar_t> buffer(kTextBuffer, L'\0');
    ::GetPrivateProfileStringW(section, key, fallback, buffer.data(), kTextBuffer, name_.c_str());
    // The platform cuts the text to kTextBuffer - 1 characters, so a longer stored value comes
    // back shortened.
    value = buffer.data();
  }
  if (!win::App::Get()) return value;
  CacheString(section, key, value.c_str());
  if (log_) Trace(L"GetStr\t " + name_ + L"\t " + section + L"\t " + key + L"\t " + fallback + L"\t " + value);
  return value;
}

bool Profile::StoreIntRaw(const wchar_t* section, const wchar_t* key, int value) {
  if (!section || !key) return false;
  CacheInt(section, key, value);
  // The same key read as text must not answer from before this write.
  ForgetCachedEntries(CachedKind::kText, name_, section, key);
  bool stored;
  if (SettingsInRegistry()) {
    RegAccess reg;
    stored = reg.SetDword(CurrentUserRoot(), MakeProfileKeyPath(name_, section), key, static_cast<DWORD>(value));
  } else {
    stored = ::WritePrivateProfileStringW(section, key, std::to_wstring(value).c_str(), name_.c_str()) != FALSE;
  }
  // On failure the int entry just cached is dropped, so a later read goes back to the store.
  if (!stored) ForgetCached(false, section, key);
  return stored;
}

bool Profile::StoreStringRaw(const wchar_t* section, const wchar_t* key, const wchar_t* text) {
  if (!section) return false;
  // A text needs a key: without one the store would delete the whole section instead.
  if (!key && text) return false;
  // An INI line cannot hold a line end: the rest would become keys or sections of their own.
  if (text && !SettingsInRegistry() && std::wcspbrk(text, L"\r\n")) return false;
  std::wstring read = text ? text : L"";
  // A null key deletes the section and a null text deletes the key; both cached kinds are dropped
  // so that reads reach the store again.
  if (!key || !text) {
    // A deleted section or key must read as missing again, not as what the cache held.
    ForgetCached(false, section, key);
    ForgetCached(true, section, key);
  } else if (SettingsInRegistry() || PlainReadOf(text, read)) {
    // Kept as a read would give it back.
    CacheString(section, key, read.c_str());
    ForgetCachedEntries(CachedKind::kInt, name_, section, key);
  } else {
    ForgetCached(false, section, key);
    ForgetCached(true, section, key);
  }
  bool stored;
  if (SettingsInRegistry()) {
    RegAccess reg;
    stored = reg.SetString(CurrentUserRoot(), MakeProfileKeyPath(name_, section), key, text);
  } else {
    stored = ::WritePrivateProfileStringW(section, key, text, name_.c_str()) != FALSE;
  }
  // Only a text write can leave a stale cache entry behind after a refusal; deletes have already
  // cleared theirs.
  if (!stored && key && text) ForgetCached(true, section, key);
  return stored;
}

void Profile::ReadSuffixed(const wchar_t* section, const wchar_t* key, const std::wstring& def) {
  std::wstring value;
  {
    Hold hold(SettingsGuard());
    // The raw read runs under the guard, and the write-back re-enters through WriteString, which
    // takes the guard itself.
    value = ReadStringRaw(section, key, def.c_str());
  }
  // The platform hands texts back without their quotes; the suffixed keys keep them.
  if (write_back_ && value.size() < kTextBuffer - 1) (void)WriteString(section, key, QuoteValue(value).c_str());
}

void Profile::ForgetCached(bool text, const wchar_t* section, const wchar_t* key) {
  ForgetCachedEntries(text ? CachedKind::kText : CachedKind::kInt, name_, section, key);
}

// --- guarded reads and writes ------------------------------------------------------------

int Profile::GetInt(const wchar_t* section, const wchar_t* key, int def) {
  if (!section || !key) return def;
  int value;
  {
    Hold hold(SettingsGuard());
    value = ReadIntRaw(section, key, def);
  }
  // Write-back happens outside the guard because WriteInt acquires it on its own.
  if (write_back_) (void)WriteInt(section, key, value);
  return value;
}

bool Profile::WriteInt(const wchar_t* section, const wchar_t* key, int value) {
  if (!section || !key) return false;
  Hold hold(SettingsGuard());
  return StoreIntRaw(section, key, value);
}

std::wstring Profile::GetString(const wchar_t* section, const wchar_t* key, const wchar_t* def) {
  if (!section || !key) return def ? def : L"";
  std::wstring value;
  {
    Hold hold(SettingsGuard());
    value = ReadStringRaw(section, key, def);
  }
  // A text that filled the read buffer may be cut short: writing it back would lose the rest.
  if (write_back_ && value.size() < kTextBuffer - 1)
    (void)WriteString(section, key, (SettingsInRegistry() ? value : ProtectedForIni(value)).c_str());
  return value;
}

bool Profile::WriteString(const wchar_t* section, const wchar_t* key, const wchar_t* text) {
  if (!section) return false;
  Hold hold(SettingsGuard());
  return StoreStringRaw(section, key, text);
}

namespace {

// Whether the store holds the key, asked of the store itself: after a read the cache holds
// the default for a missing key, which would make every key look present.
bool StoreHasKey(const std::wstring& name, const wchar_t* section, const wchar_t* key) {
  if (SettingsInRegistry()) {
    RegAccess reg;
    if (!reg.OpenKey(CurrentUserRoot(), MakeProfileKeyPath(name, section), KEY_QUERY_VALUE, false)) return false;
    // The default REG_NONE is 0, so a zero result means the value is absent.
    const DWORD type = reg.CheckValueType(key, REG_NONE);
    reg.CloseKey();
    return type != 0;
  }
  wchar_t probe[4];
  ::GetPrivateProfileStringW(section, key, L"0", probe, 4, name.c_str());
  if (std::wcscmp(probe, L"0") != 0) return true;
  ::GetPrivateProfileStringW(section, key, L"1", probe, 4, name.c_str());
  return std::wcscmp(probe, L"1") != 0;
}

}  // namespace

bool Profile::AddStringIfMissing(const wchar_t* section, const wchar_t* key, const wchar_t* def) {
  (void)GetString(section, key, def);
  if (!section || !key) return false;
  bool missing;
  {
    Hold hold(SettingsGuard());
    missing = !StoreHasKey(name_, section, key);
  }
  return missing ? WriteString(section, key, def ? def : L"") : false;
}

bool Profile::AddIntIfMissing(const wchar_t* section, const wchar_t* key, int def) {
  (void)GetInt(section, key, def);
  if (!section || !key) return false;
  bool missing;
  {
    Hold hold(SettingsGuard());
    missing = !StoreHasKey(name_, section, key);
  }
  return missing ? WriteInt(section, key, def) : false;
}

// --- typed values ------------------------------------------------------------------------

int64_t Profile::GetInt64(const wchar_t* section, const wchar_t* key, int64_t def) {
  // The suffixed text key is only read and possibly written back; the returned value comes from
  // the _H and _L halves alone.
  if (section && key) ReadSuffixed(section, Suffixed(key, L"_I64_").c_str(), std::to_wstring(def));
  return GetInt64Halves(section, key, def);
}

bool Profile::WriteInt64(const wchar_t* section, const wchar_t* key, int64_t value) {
  if (!section || !key) return false;
  // Both forms are attempted even when the first one fails, and the result is true only when both
  // succeed.
  const bool text = WriteString(section, Suffixed(key, L"_I64_").c_str(), std::to_wstring(value).c_str());
  const bool halves = WriteInt64Halves(section, key, value);
  return text && halves;
}

double Profile::GetDouble(const wchar_t* section, const wchar_t* key, double def) {
  if (section && key) ReadSuffixed(section, Suffixed(key, L"_Flt_").c_str(), FormatReal(def));
  return GetDoublePlain(section, key, def);
}

bool Profile::WriteDouble(const wchar_t* section, const wchar_t* key, double value) {
  if (!section || !key) return false;
  const bool text = WriteString(section, Suffixed(key, L"_Flt_").c_str(), FormatReal(value).c_str());
  const bool plain = WriteDoublePlain(section, key, value);
  return text && plain;
}

RECT Profile::GetRect(const wchar_t* section, const wchar_t* key, const RECT& def) {
  if (section && key) ReadSuffixed(section, Suffixed(key, L"_LTRB").c_str(), RectText(def));
  return GetRectPlain(section, key, def);
}

bool Profile::WriteRect(const wchar_t* section, const wchar_t* key, const RECT& value) {
  if (!section || !key) return false;
  const bool text = WriteString(section, Suffixed(key, L"_LTRB").c_str(), RectText(value).c_str());
  const bool plain = WriteRectPlain(section, key, value);
  return text && plain;
}

POINT Profile::GetPoint(const wchar_t* section, const wchar_t* key, const POINT& def) {
  if (section && key) ReadSuffixed(section, Suffixed(key, L"_L_XY").c_str(), PointText(def));
  return GetPointPlain(section, key, def);
}

bool Profile::WritePoint(const wchar_t* section, const wchar_t* key, const POINT& value) {
  if (!section || !key) return false;
  const bool text = WriteString(section, Suffixed(key, L"_L_XY").c_str(), PointText(value).c_str());
  const bool plain = WritePointPlain(section, key, value);
  return text && plain;
}

int64_t Profile::GetInt64Halves(const wchar_t* section, const wchar_t* key, int64_t def) {
  if (!section || !key) return def;
  const int high = GetInt(section, Suffixed(key, L"_H").c_str(), static_cast<int>(HighHalf(def)));
  const int low = GetInt(section, Suffixed(key, L"_L").c_str(), static_cast<int>(LowHalf(def)));
  // The low half is passed as unsigned so that JoinHalves does not sign-extend it into the high
  // half.
  return JoinHalves(high, static_cast<uint32_t>(low));
}

bool Profile::WriteInt64Halves(const wchar_t* section, const wchar_t* key, int64_t value) {
  if (!section || !key) return false;
  const bool high = WriteInt(section, Suffixed(key, L"_H").c_str(), static_cast<int>(HighHalf(value)));
  const bool low = WriteInt(section, Suffixed(key, L"_L").c_str(), static_cast<int>(LowHalf(value)));
  return high && low;
}

double Profile::GetDoublePlain(const wchar_t* section, const wchar_t* key, double def) {
  if (!section || !key) return def;
  // wcstod parses as much of the text as it can and yields 0 when nothing is numeric.
  return std::wcstod(GetString(section, key, ShortReal(def).c_str()).c_str(), nullptr);
}

bool Profile::WriteDoublePlain(const wchar_t* section, const wchar_t* key, double value) {
  if (!section || !key) return false;
  return WriteString(section, key, ShortReal(value).c_str());
}

RECT Profile::GetRectPlain(const wchar_t* section, const wchar_t* key, const RECT& def) {
  if (!section || !key) return def;
  return ParseLTRB(GetString(section, key, RectPlainText(def).c_str()));
}

bool Profile::WriteRectPlain(const wchar_t* section, const wchar_t* key, const RECT& value) {
  if (!section || !key) return false;
  return WriteString(section, key, RectPlainText(value).c_str());
}

POINT Profile::GetPointPlain(const wchar_t* section, const wchar_t* key, const POINT& def) {
  if (!section || !key) return def;
  return ParseXY(GetString(section, key, PointPlainText(def).c_str()));
}

bool Profile::WritePointPlain(const wchar_t* section, const wchar_t* key, const POINT& value) {
  if (!section || !key) return false;
  return WriteString(section, key, PointPlainText(value).c_str());
}

// --- the cache ---------------------------------------------------------------------------

int Profile::FindCachedInt(const wchar_t* section, const wchar_t* key) {
  return FindCachedEntry(CachedKind::kInt, name_, section, key);
}

int Profile::FindCachedString(const wchar_t* section, const wchar_t* key) {
  return FindCachedEntry(CachedKind::kText, name_, section, key);
}

bool Profile::CacheInt(const wchar_t* section, const wchar_t* key, int value) {
  return PutCachedInt(name_, section, key, value, log_);
}

bool Profile::CacheString(const wchar_t* section, const wchar_t* key, const wchar_t* text) {
  return PutCachedText(name_, section, key, text, log_);
}

bool Profile::ExpireCaches() {
  ExpireProfileCaches(log_);
  return true;
}

// --- Env ---------------------------------------------------------------------------------

std::wstring Env::GetFilePath(const wchar_t* key, const wchar_t* def) {
  std::wstring path = GetString(L"FilePath", key, def);
  // An empty setting gives ".\"; anything else gets exactly one trailing separator.
  return path.empty() ? std::wstring(L".\\") : WithTrailingSeparator(path);
}

bool Env::WriteFilePath(const wchar_t* key, const std::wstring& path) {
  if (!key) return false;
  return WriteString(L"FilePath", key, WithTrailingSeparator(path).c_str());
}
