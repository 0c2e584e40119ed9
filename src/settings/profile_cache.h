// The profile cache: settings read and written in this process, shared by every profile, so
// that repeated reads are answered from memory. Write-through; both lists are emptied as a
// whole when a value is stored more than ten seconds after the last emptying.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ProfileC_1: one entry of the profile cache.
// One cached setting, identified by file, section and key (compared without regard to case).
class ProfileC_1 {
 public:
  ProfileC_1() = default;
  ProfileC_1(std::wstring file, std::wstring section, std::wstring key)
      : file_(std::move(file)), section_(std::move(section)), key_(std::move(key)) {}
  virtual ~ProfileC_1() = default;
  ProfileC_1(const ProfileC_1&) = default;
  ProfileC_1& operator=(const ProfileC_1&) = default;
  ProfileC_1(ProfileC_1&&) = default;
  ProfileC_1& operator=(ProfileC_1&&) = default;

  virtual bool SetIntValue(int32_t value) {
    int_value_ = value;
    return true;
  }
  virtual bool SetTextValue(const std::wstring& text) {
    text_value_ = text;
    return true;
  }
  virtual bool CountHit() {
    ++hits_;
    return true;
  }
  virtual std::wstring GetFile() const { return file_; }
  virtual std::wstring GetSection() const { return section_; }
  virtual std::wstring GetKey() const { return key_; }
  virtual int32_t GetIntValue() const { return int_value_; }
  virtual std::wstring GetTextValue() const { return text_value_; }
  virtual uint32_t GetHits() const { return hits_; }

  [[nodiscard]] bool Matches(const std::wstring& file, const wchar_t* section, const wchar_t* key) const;

 private:
  std::wstring file_;
  std::wstring section_;
  std::wstring key_;
  int32_t int_value_ = -1;
  std::wstring text_value_;
  uint32_t hits_ = 0;
};

using ProfileCache = std::vector<ProfileC_1>;

// Which of the two lists, shared by all profiles: integers, or texts.
enum class CachedKind { kInt, kText };
// The entries held, to read.
[[nodiscard]] const ProfileCache& CachedEntries(CachedKind kind);
// The cache switch: 0 turns the cache off ([Debug\2009_09] UseProfileCache).
[[nodiscard]] int32_t ProfileCacheSwitch();
void SetProfileCacheSwitch(int32_t value);

// The index of the entry (counting the hit), or -1; -1 always while the cache is off.
int FindCachedEntry(CachedKind kind, const std::wstring& file, const wchar_t* section, const wchar_t* key);
// Empties both lists (as FlushCache does) when the last emptying is more than ten seconds ago.
void ExpireProfileCaches(int32_t log);
// Keeps the value of the file's key, replacing the one held, after expiring the lists. False
// while the cache is off; a null section or key keeps nothing.
bool PutCachedInt(const std::wstring& file, const wchar_t* section, const wchar_t* key, int32_t value, int32_t log);
bool PutCachedText(const std::wstring& file, const wchar_t* section, const wchar_t* key, const wchar_t* text,
                   int32_t log);
// Drops the key's entries from the list, or those of the whole section when key is null.
void ForgetCachedEntries(CachedKind kind, const std::wstring& file, const wchar_t* section, const wchar_t* key);
