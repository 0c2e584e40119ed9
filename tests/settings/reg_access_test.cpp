// Registry access against the prefix's real registry, under a private key of each test.
#include "settings/reg_access.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "settings_env.h"

namespace {

using testing_support::KeyExists;
using testing_support::PrivateKey;

// What the registry holds, read with the platform directly.
struct RawValue {
  // Registry type as the query reports it; stays 0 when the key cannot be opened.
  DWORD type = 0;
  // The value's bytes exactly as stored, including any terminating zeros of a text.
  std::vector<BYTE> data;
  // True only when both queries succeed; false for a missing key or a missing value.
  bool found = false;
};

// Reads a value in two queries: the first, with no buffer, learns the type and byte size, and the
// second fills a buffer of that size. A missing key returns the default RawValue, and a missing
// value leaves found false and data empty.
RawValue ReadRaw(HKEY root, const std::wstring& path, const std::wstring& name) {
  RawValue raw;
  HKEY key = nullptr;
  // Only query rights are asked for, so this read never creates the key it looks at.
  if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return raw;
  DWORD size = 0;
  if (::RegQueryValueExW(key, name.c_str(), nullptr, &raw.type, nullptr, &size) == ERROR_SUCCESS) {
    raw.data.resize(size);
    // found follows the second query alone, so if the value no longer fits the sized buffer it
    // shows as not found rather than cut short.
    raw.found = ::RegQueryValueExW(key, name.c_str(), nullptr, &raw.type, raw.data.data(), &size) == ERROR_SUCCESS;
  }
  ::RegCloseKey(key);
  return raw;
}

// Reads the bytes as UTF-16: the byte count is halved, so an odd last byte is dropped. Every
// trailing zero character is then stripped, so a stored terminator never takes part in
// comparisons.
std::wstring RawText(const RawValue& raw) {
  std::wstring text(reinterpret_cast<const wchar_t*>(raw.data.data()), raw.data.size() / 2);
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

// Writes a value of any type and size straight through the platform, creating the key path as
// needed, so tests can plant values that RegAccess itself would not write. A failing ASSERT
// returns only from this helper, not from the calling test.
void PutRaw(HKEY root, const std::wstring& path, const std::wstring& name, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(::RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  ::RegCloseKey(key);
}

// A value name longer than the registry allows (16383 characters) cannot be written.
TEST(RegAccess, AValueThatCannotBeWrittenGivesFalseAndItsMessage) {
  // Each test works under a key of its own, so its values never meet those of another test.
  PrivateKey root;
  RegAccess reg;
  // 16384 characters is one past the limit stated above.
  const std::wstring tooLong(16384, L'n');
  // The text setter gets the name as a C string and the DWORD setter as a std::wstring; both must
  // fail the same way.
  EXPECT_FALSE(reg.SetString(root.Get(), L"W", tooLong.c_str(), L"text"));
  // The message is a fixed label followed by the key path, a backslash and the value name in
  // brackets.
  EXPECT_EQ(reg.GetLastMessage(), std::wstring(L"登録に失敗　　　　　　　　") + L"W\\[" + tooLong + L"]");
  EXPECT_FALSE(reg.SetDword(root.Get(), L"W", tooLong, 1));
  EXPECT_EQ(reg.GetLastMessage(), std::wstring(L"登録に失敗　　　　　　　　") + L"W\\[" + tooLong + L"]");
  // A write that succeeds leaves no message of an earlier failure.
  EXPECT_TRUE(reg.SetDword(root.Get(), L"W", L"fine", 1));
  EXPECT_EQ(reg.GetLastMessage(), L"");
}

TEST(RegAccess, TextsAndDwordsRoundTripAndMissingOnesGiveDefaultsWithTheirMessage) {
  PrivateKey root;
  RegAccess reg;
  // Neither level of A\B exists yet; the setter creates both on the way.
  EXPECT_TRUE(reg.SetString(root.Get(), L"A\\B", L"name", L"日本語 text"));
  // 0xFFFFFFFE keeps the top bit set, so the round trip shows the DWORD is handled unsigned.
  EXPECT_TRUE(reg.SetDword(root.Get(), L"A\\B", L"count", 0xFFFFFFFEu));
  EXPECT_EQ(reg.GetString(root.Get(), L"A\\B", L"name", L"d"), L"日本語 text");
  EXPECT_EQ(reg.GetDword(root.Get(), L"A\\B", L"count", 7), 0xFFFFFFFEu);
  // The text is stored with its terminating zero.
  EXPECT_EQ(ReadRaw(root.Get(), L"A\\B", L"name").data.size(), (std::wstring(L"日本語 text").size() + 1) * 2);

  // A missing key gives the default and a message that names only the key path, with no bracketed
  // value name.
  EXPECT_EQ(reg.GetString(root.Get(), L"A\\Missing", L"name", L"def"), L"def");
  EXPECT_EQ(reg.GetLastMessage(), std::wstring(L"指定セクションを開けない　") + L"A\\Missing");
  // Here the key exists but the value does not, so the message adds the value name in brackets.
  EXPECT_EQ(reg.GetDword(root.Get(), L"A\\B", L"none", 9u), 9u);
  EXPECT_EQ(reg.GetLastMessage(), std::wstring(L"エントリが存在しない　　　") + L"A\\B\\[none]");
  // The key's default value is read through an empty value name.
  EXPECT_TRUE(reg.SetString(root.Get(), L"A\\B", L"", L"unnamed"));
  EXPECT_EQ(reg.GetString(root.Get(), L"A\\B", L"", L"d"), L"unnamed");
}

// Each planted value has a type or size that the matching getter does not accept; the last one, a
// proper DWORD, is also offered to GetRect.
TEST(RegAccess, ValuesOfTheWrongTypeOrSizeGiveTheDefault) {
  PrivateKey root;
  const wchar_t five[] = L"5";
  // A text "5" is REG_SZ, so GetDword refuses it even though it would parse as a number.
  PutRaw(root.Get(), L"K", L"sz", REG_SZ, five, sizeof five);
  const WORD shortDword = 0x1234;
  // Two bytes under REG_DWORD: the type is right but the size is not four, and the default still
  // comes back.
  PutRaw(root.Get(), L"K", L"short", REG_DWORD, &shortDword, sizeof shortDword);
  // These bytes form a UTF-16 text with its terminator, but typed REG_BINARY, so GetString must
  // refuse them by type alone.
  const BYTE binary[] = {'a', 0, 'b', 0, 0, 0};
  PutRaw(root.Get(), L"K", L"bin", REG_BINARY, binary, sizeof binary);
  // REG_EXPAND_SZ is not accepted as a text either; the default comes back, neither expanded nor
  // raw.
  const wchar_t expand[] = L"%TEMP%";
  PutRaw(root.Get(), L"K", L"exp", REG_EXPAND_SZ, expand, sizeof expand);
  const DWORD number = 12;
  PutRaw(root.Get(), L"K", L"dw", REG_DWORD, &number, sizeof number);

  RegAccess reg;
  EXPECT_EQ(reg.GetDword(root.Get(), L"K", L"sz", 77), 77u);
  EXPECT_EQ(reg.GetLastMessage(), std::wstring(L"ＲＥＧ＿ＤＷＯＲＤでない　") + L"K\\[sz]");
  EXPECT_EQ(reg.GetDword(root.Get(), L"K", L"short", 77), 77u);
  EXPECT_EQ(reg.GetString(root.Get(), L"K", L"bin", L"def"), L"def");
  EXPECT_EQ(reg.GetLastMessage(), std::wstring(L"ＲＥＧ＿ＳＺでない　　　　") + L"K\\[bin]");
  EXPECT_EQ(reg.GetString(root.Get(), L"K", L"exp", L"def"), L"def");
  EXPECT_EQ(reg.GetString(root.Get(), L"K", L"dw", L"def"), L"def");
  // A DWORD-typed name read as a rectangle also gives the default, whose right is 3.
  EXPECT_EQ(reg.GetRect(root.Get(), L"K", L"dw", RECT{1, 2, 3, 4}).right, 3);
}

// REG_SZ data that breaks the usual form still reads as its whole text instead of falling back to
// the default.
TEST(RegAccess, TextsStoredWithoutTerminatorOrWithOddSizeReadWhole) {
  PrivateKey root;
  // Three characters in six bytes, with no terminating zero.
  const wchar_t bare[] = {L'a', L'b', L'c'};
  PutRaw(root.Get(), L"K", L"bare", REG_SZ, bare, sizeof bare);
  // Five bytes: two whole UTF-16 characters and a lone low byte for 'z'.
  const char odd[] = {'x', 0, 'y', 0, 'z'};
  PutRaw(root.Get(), L"K", L"odd", REG_SZ, odd, sizeof odd);
  // Zero bytes: the value exists but is empty, so it reads as an empty text rather than as the
  // default.
  PutRaw(root.Get(), L"K", L"empty", REG_SZ, nullptr, 0);
  RegAccess reg;
  EXPECT_EQ(reg.GetString(root.Get(), L"K", L"bare", L"def"), L"abc");
  EXPECT_EQ(reg.GetString(root.Get(), L"K", L"odd", L"def"), L"xyz");  // the odd byte completed by a zero
  EXPECT_EQ(reg.GetString(root.Get(), L"K", L"empty", L"def"), L"");
}

// A null value name makes the key itself the target: any text is ignored and the key is deleted,
// which fails while the key has sub-keys.
TEST(RegAccess, WritingWithoutValueNameDeletesTheKeyUnlessItHasSubKeys) {
  PrivateKey root;
  RegAccess reg;
  // P\Fresh did not exist before, yet the call succeeds; only the last level goes, and P stays
  // behind.
  EXPECT_TRUE(reg.SetString(root.Get(), L"P\\Fresh", nullptr, L"ignored"));
  EXPECT_FALSE(KeyExists(root.Get(), L"P\\Fresh"));
  EXPECT_TRUE(KeyExists(root.Get(), L"P"));

  ASSERT_TRUE(reg.SetString(root.Get(), L"P\\Q\\R", L"v", L"x"));
  // Q still holds the sub-key R, so the delete fails, and the message names the parent path with Q
  // in brackets.
  EXPECT_FALSE(reg.SetString(root.Get(), L"P\\Q", nullptr, nullptr));
  EXPECT_EQ(reg.GetLastMessage(), std::wstring(L"削除に失敗　　キー　　　　") + L"P\\[Q]");
  EXPECT_TRUE(KeyExists(root.Get(), L"P\\Q\\R"));

  // A value name without text deletes the value; deleting it again fails and says so.
  EXPECT_TRUE(reg.SetString(root.Get(), L"P\\Q\\R", L"v", nullptr));
  EXPECT_FALSE(ReadRaw(root.Get(), L"P\\Q\\R", L"v").found);
  EXPECT_FALSE(reg.DeleteValue(root.Get(), L"P\\Q\\R", L"v"));
  EXPECT_EQ(reg.GetLastMessage(), std::wstring(L"削除に失敗　　値　　　　　") + L"P\\Q\\R\\[v]");
  // An empty key path gives no place to delete from, so the call fails.
  EXPECT_FALSE(reg.DeleteValue(root.Get(), L"", L"v"));
  // A key path of one name has the root as parent.
  EXPECT_TRUE(reg.SetString(root.Get(), L"Solo", nullptr, nullptr));
  EXPECT_FALSE(KeyExists(root.Get(), L"Solo"));
}

// The output vector is replaced on every call, so the stale entry is gone after the first listing
// and a failed listing leaves the vector empty.
TEST(RegAccess, ListsSubKeysAndValueNames) {
  PrivateKey root;
  RegAccess reg;
  std::vector<std::wstring> names{L"stale"};
  ASSERT_TRUE(reg.SetString(root.Get(), L"E", L"one", L"1"));
  // E has a value but no sub-key, so the key listing succeeds with nothing in it.
  EXPECT_TRUE(reg.EnumKeys(root.Get(), L"E", names));
  EXPECT_TRUE(names.empty());
  ASSERT_TRUE(reg.SetDword(root.Get(), L"E", L"two", 2));
  ASSERT_TRUE(reg.SetString(root.Get(), L"E\\Sub", L"x", L"y"));
  EXPECT_TRUE(reg.EnumKeys(root.Get(), L"E", names));
  EXPECT_EQ(names, std::vector<std::wstring>{L"Sub"});
  // The registry's order of values is not relied on; the list is sorted before the comparison.
  EXPECT_TRUE(reg.EnumValues(root.Get(), L"E", names));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"one", L"two"}));
  // A long value name is listed whole and does not end the listing.
  const std::wstring longName(2000, L'v');
  ASSERT_TRUE(reg.SetString(root.Get(), L"E", longName.c_str(), L"3"));
  EXPECT_TRUE(reg.EnumValues(root.Get(), L"E", names));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"one", L"two", longName}));
  // A missing key makes the listing fail, and the three names from the call before are dropped as
  // well.
  EXPECT_FALSE(reg.EnumValues(root.Get(), L"E\\Missing", names));
  EXPECT_TRUE(names.empty());
  // An empty key path is refused rather than listing the sub-keys of the root.
  EXPECT_FALSE(reg.EnumKeys(root.Get(), L"", names));
}

// Rectangles, points, doubles and 64-bit integers are stored as texts under the given name plus a
// suffix for their type, and each must read back exactly at its extreme values.
TEST(RegAccess, TypedValuesRoundTripAtTheirLimitsInTheirTextForms) {
  PrivateKey root;
  RegAccess reg;
  const HKEY r = root.Get();
  ASSERT_TRUE(reg.WriteRect(r, L"T", L"box", RECT{1, 2, 3, 4}));
  // The rectangle is one quoted text of left, top, right and bottom, stored under box_LTRB.
  EXPECT_EQ(RawText(ReadRaw(r, L"T", L"box_LTRB")), L"\"1 2 3 4\"");
  const RECT box = reg.GetRect(r, L"T", L"box", RECT{});
  EXPECT_EQ((std::vector<LONG>{box.left, box.top, box.right, box.bottom}), (std::vector<LONG>{1, 2, 3, 4}));

  // INT_MIN and INT_MAX check that the text form keeps the sign and the full range of LONG.
  ASSERT_TRUE(reg.WriteRect(r, L"T", L"neg", RECT{-12, INT_MIN, INT_MAX, -1}));
  const RECT neg = reg.GetRect(r, L"T", L"neg", RECT{});
  EXPECT_EQ((std::vector<LONG>{neg.left, neg.top, neg.right, neg.bottom}), (std::vector<LONG>{-12, INT_MIN, INT_MAX, -1}));
  ASSERT_TRUE(reg.WritePoint(r, L"T", L"pt", POINT{-5, 7}));
  EXPECT_EQ(RawText(ReadRaw(r, L"T", L"pt_L_XY")), L"\"-5 7\"");
  EXPECT_EQ(reg.GetPoint(r, L"T", L"pt", POINT{}).x, -5);
  // Nothing is stored for missing, so the whole default point comes back, with y -4.
  EXPECT_EQ(reg.GetPoint(r, L"T", L"missing", POINT{3, -4}).y, -4);

  // Exact equality needs the text to carry enough digits for every double to round-trip, down to
  // -2.5e-300 and up to DBL_MAX.
  for (const double x : {0.1, 1e308, -2.5e-300, DBL_MAX}) {
    ASSERT_TRUE(reg.WriteDouble(r, L"T", L"real", x));
    EXPECT_EQ(reg.GetDouble(r, L"T", L"real", 0.0), x);
  }
  // The last value the loop wrote was DBL_MAX, whose text starts with 1.79.
  EXPECT_EQ(RawText(ReadRaw(r, L"T", L"real_Flt_")).substr(0, 4), L"1.79");
  EXPECT_EQ(reg.GetDouble(r, L"T", L"nothing", 0.1), 0.1);

  // 4294967301 is 2^32 + 5, so it needs both 32-bit halves; INT64_MIN and -1 check the sign.
  for (const int64_t v : {INT64_MIN, INT64_MAX, int64_t{4294967301}, int64_t{-1}}) {
    ASSERT_TRUE(reg.WriteInt64(r, L"T", L"big", v));
    EXPECT_EQ(reg.GetInt64(r, L"T", L"big", 0), v);
    // The _I64_ value holds the same plain decimal text that std::to_wstring gives.
    EXPECT_EQ(RawText(ReadRaw(r, L"T", L"big_I64_")), std::to_wstring(v));
  }
  // WriteInt64 also leaves a big_H value of type REG_DWORD beside the text.
  EXPECT_EQ(ReadRaw(r, L"T", L"big_H").type, static_cast<DWORD>(REG_DWORD));
  // An absent name returns the default untouched, here INT64_MIN + 5.
  EXPECT_EQ(reg.GetInt64Halves(r, L"T", L"absent", INT64_MIN + 5), INT64_MIN + 5);
}

}  // namespace
