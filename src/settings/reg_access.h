// Registry values for the settings: texts and DWORDs with defaults, deletion, listing, and the
// typed values (64-bit integers, floating point, rectangles, points) in their text forms.
// Each call opens the key it needs and closes it again. Nothing throws and nothing reaches
// the user: reads give their defaults, writes give false, and GetLastMessage says why.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

class RegAccess {
 public:
  RegAccess() = default;
  RegAccess(const RegAccess&) = delete;
  RegAccess& operator=(const RegAccess&) = delete;
  // Closes a key a caller of OpenKey left open.
  virtual ~RegAccess();

  // An empty value name reads the key's default value. Only REG_SZ counts as a text.
  virtual std::wstring GetString(HKEY root, const std::wstring& path, const std::wstring& name,
                                 const std::wstring& def);
  // Only a four-byte REG_DWORD counts.
  virtual DWORD GetDword(HKEY root, const std::wstring& path, const std::wstring& name, DWORD def);
  // Creates the key when missing. A null name deletes the key itself (the last part of the
  // path), a null text deletes the value.
  virtual bool SetString(HKEY root, const std::wstring& path, const wchar_t* name, const wchar_t* text);
  virtual bool SetDword(HKEY root, const std::wstring& path, const std::wstring& name, DWORD value);
  virtual int64_t GetInt64(HKEY root, const std::wstring& path, const std::wstring& name, int64_t def);
  virtual bool WriteInt64(HKEY root, const std::wstring& path, const std::wstring& name, int64_t value);
  virtual double GetDouble(HKEY root, const std::wstring& path, const std::wstring& name, double def);
  virtual bool WriteDouble(HKEY root, const std::wstring& path, const std::wstring& name, double value);
  virtual RECT GetRect(HKEY root, const std::wstring& path, const std::wstring& name, const RECT& def);
  virtual bool WriteRect(HKEY root, const std::wstring& path, const std::wstring& name, const RECT& value);
  virtual POINT GetPoint(HKEY root, const std::wstring& path, const std::wstring& name, const POINT& def);
  virtual bool WritePoint(HKEY root, const std::wstring& path, const std::wstring& name, const POINT& value);
  virtual int64_t GetInt64Halves(HKEY root, const std::wstring& path, const std::wstring& name, int64_t def);
  virtual bool WriteInt64Halves(HKEY root, const std::wstring& path, const std::wstring& name, int64_t value);
  virtual bool DeleteValue(HKEY root, const std::wstring& path, const std::wstring& name);
  // A key that still has sub-keys is not deleted.
  virtual bool DeleteKey(HKEY root, const std::wstring& parent, const std::wstring& sub);
  // False when the key cannot be opened; the names otherwise, possibly none.
  virtual bool EnumKeys(HKEY root, const std::wstring& path, std::vector<std::wstring>& names);
  virtual bool EnumValues(HKEY root, const std::wstring& path, std::vector<std::wstring>& names);
  virtual std::wstring GetLastMessage() { return message_; }
  // The open key (the caller closes it with CloseKey), or null.
  virtual HKEY OpenKey(HKEY root, const std::wstring& path, REGSAM rights, bool create);
  // The type of the value in the open key. The key stays open when the type is the expected
  // REG_DWORD or REG_SZ (or when another type was asked for); otherwise it is closed.
  virtual DWORD CheckValueType(const std::wstring& name, DWORD expected);
  virtual bool CloseKey();

 private:
  std::wstring ValueLabel(const std::wstring& name) const;
  bool Enumerate(HKEY root, const std::wstring& path, std::vector<std::wstring>& names, bool values);

  HKEY root_ = nullptr;
  std::wstring path_;
  std::wstring name_;
  HKEY key_ = nullptr;
  DWORD type_ = 0;
  DWORD size_ = 0;
  std::wstring message_;
};

// The fixed message prefixes, thirteen characters each.
namespace reg_message {
inline constexpr wchar_t kCannotOpen[] = L"指定セクションを開けない　";
inline constexpr wchar_t kNoEntry[] = L"エントリが存在しない　　　";
inline constexpr wchar_t kNotDword[] = L"ＲＥＧ＿ＤＷＯＲＤでない　";
inline constexpr wchar_t kNotText[] = L"ＲＥＧ＿ＳＺでない　　　　";
inline constexpr wchar_t kWriteFailed[] = L"登録に失敗　　　　　　　　";
inline constexpr wchar_t kValueNotDeleted[] = L"削除に失敗　　値　　　　　";
inline constexpr wchar_t kKeyNotDeleted[] = L"削除に失敗　　キー　　　　";
}  // namespace reg_message
