#include "util/text_encoding.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "util/value_text.h"

namespace {

using namespace std::string_literals;

// The system's own conversion, for expectations that are whatever the code page makes of bytes.
std::wstring System932(const std::string& bytes) {
  int n = ::MultiByteToWideChar(932, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring text(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(932, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), n);
  return text;
}

const std::wstring kNihongo = L"\x65E5\x672C\x8A9E";  // 日本語
const std::string kNihongoUtf8 = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";
const std::string kNihongoSjis = "\x93\xFA\x96\x7B\x8C\xEA";
const std::wstring kYoshi = L"\xD842\xDFB7";  // 𠮷, outside the Basic Multilingual Plane
const std::wstring kGrin = L"\xD83D\xDE00";   // 😀

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::wstring text;
};

class Decoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decoding, GivesTheTextTheBytesHold) { EXPECT_EQ(DecodeText(GetParam().bytes), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Bytes, Decoding,
    testing::Values(
        DecodeCase{"Empty", "", L""}, DecodeCase{"OnlyTheUtf16Mark", "\xFF\xFE"s, L""},
        DecodeCase{"Utf32LittleEndianMarkIsNotUtf16WithAZero", "\xFF\xFE\x00\x00\x41\x00\x00\x00\x42\x00\x00\x00"s,
                   L"AB"},
        DecodeCase{"Utf32BigEndian", "\x00\x00\xFE\xFF\x00\x00\x00\x41\x00\x00\x30\x42"s, L"A\x3042"},
        DecodeCase{"Utf16OddByteCountKeepsTheLastByteAsAUnit", "\xFF\xFE\x41\x00\x42"s, L"AB"},
        DecodeCase{"Utf16LoneSurrogateKept", "\xFF\xFE\x00\xD8\x41\x00"s, L"\xD800" L"A"},
        DecodeCase{"Utf16OutsideTheBasicPlane", "\xFF\xFE\x42\xD8\xB7\xDF\x3D\xD8\x00\xDE"s, kYoshi + kGrin},
        DecodeCase{"Utf16BigEndian", "\xFE\xFF\x00\x41\x30\x42"s, L"A\x3042"},
        DecodeCase{"Utf8WithMark", "\xEF\xBB\xBF" + kNihongoUtf8, kNihongo},
        DecodeCase{"Utf8WithoutMark", "x " + kNihongoUtf8, L"x " + kNihongo},
        DecodeCase{"Utf8OutsideTheBasicPlane", "\xF0\xA0\xAE\xB7\xF0\x9F\x98\x80"s, kYoshi + kGrin},
        DecodeCase{"ShiftJis", kNihongoSjis, kNihongo},
        DecodeCase{"HalfWidthKatakana", "\xB1\xB2\xB3"s, L"\xFF71\xFF72\xFF73"},
        // Pairs that look like the start of UTF-8 sequences: ﾃﾞｰﾀ and ﾃｽﾄ.
        DecodeCase{"HalfWidthKatakanaLikeUtf8", "Name=\xC3\xDE\xB0\xC0 \xC3\xBD\xC4"s,
                   L"Name=\xFF83\xFF9E\xFF70\xFF80 \xFF83\xFF7D\xFF84"},
        DecodeCase{"Utf32AboveTheBasicPlane", "\xFF\xFE\x00\x00\x00\xF6\x01\x00\x41\x00\x00\x00"s, kGrin + L"A"},
        DecodeCase{"Utf32BigEndianAboveTheBasicPlane", "\x00\x00\xFE\xFF\x00\x02\x0B\xB7"s, kYoshi},
        DecodeCase{"Utf32ZeroCharactersAreLeftOut", "\xFF\xFE\x00\x00\x41\x00\x00\x00\x00\x00\x00\x00\x42\x00\x00\x00"s,
                   L"AB"},
        DecodeCase{"EmbeddedZeroByteEndsTheText", "ab\0cd"s, L"ab"},
        DecodeCase{"EmbeddedZeroUnitEndsTheText", "\xFF\xFE\x61\x00\x00\x00\x62\x00"s, L"a"},
        DecodeCase{"PlainAscii", "Hello", L"Hello"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Decoding, BytesThatFormNoCharactersGoThroughTheSystemConversionWithoutCrashing) {
  // Invalid UTF-8, Shift_JIS ending in a lead byte, a one-byte file: code page 932 decides.
  for (const std::string& bytes : {"abc\xC3("s, "\x82\xA0\x82"s, "\xE9"s, "\x80\x80\xFE"s, "\xF0\x9F\x98"s}) {
    EXPECT_EQ(DecodeText(bytes), System932(bytes)) << testing::PrintToString(bytes);
  }
  EXPECT_EQ(DecodeText("\x82\xA0\x82"s).substr(0, 1), L"\x3042");
  // A lone FE is a byte of its own, not half a UTF-16 mark that would leave nothing.
  EXPECT_EQ(DecodeText("\xFE"s), System932("\xFE"s));
  EXPECT_FALSE(DecodeText("\xFE"s).empty());
}

struct GuessCase {
  std::string bytes;
  int code;
};

TEST(GuessEncoding, ReadsLeadBytesThenTestsUtf8) {
  const GuessCase cases[] = {
      {"", 65},
      {"\xE9", 65},                  // fewer than two bytes
      {"plain text", 65},
      {"ab\xE9", 65},                // a high byte at the very end never leads a pair
      {kNihongoSjis, 74},
      {"\xE0\x40", 74},              // second lead range with a low trail byte
      {kNihongoUtf8, 8},
      {"\xF8\x88\x80\x80\x80", 0},   // five-byte forms are not UTF-8
      {"\xC3\xDE\xB0\xC0", 0},          // ﾃﾞｰﾀ: a lead byte without its continuation spoils it
      {"x\xC3\xBD\xC4", 0},             // ﾃｽﾄ
      {"\xC0\xAF\xC0\xAF", 0},          // overlong forms
      {"\xED\xA0\x80", 0},              // a surrogate
      {"\xC3\xA9", 8},
      {"\xB1\xB2\xB3", 0},           // half-width katakana: not a pair, not UTF-8
      {"abc\xC3(", 0},               // a lead without its continuation counts for nothing
      {"\xC3\xA9\xFF", 0},           // one bad byte spoils UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(GuessEncoding(c.bytes), c.code) << testing::PrintToString(c.bytes);
}

TEST(DetectEncoding, RemovesTheMarkAndAppendsTheTerminatorOfTheUnitSize) {
  struct Case {
    std::string bytes;
    int code;
    std::string after;
  };
  const Case cases[] = {
      {"\xFF\xFE\x41\x00"s, 16, "\x41\x00\x00\x00"s},
      {"\xFF\xFE"s, 16, "\x00\x00"s},
      {"\xFF\xFE\x00\x00"s, 32, "\x00\x00\x00\x00"s},
      {"\xFE\xFF\x00\x41"s, 17, "\x00\x41\x00\x00"s},
      {"\x00\x00\xFE\xFF"s, 33, "\x00\x00\x00\x00"s},
      {"\xEF\xBB\xBFx"s, 8, "x\0"s},
      {"ab"s, 65, "ab\0"s},
      // A mark lies wholly inside the bytes; missing bytes never complete one.
      {"\xFE"s, 65, "\xFE\0"s},
      {"\x00\x00\xFE"s, 65, "\x00\x00\xFE\0"s},
      {"\xFF"s, 65, "\xFF\0"s},
      {""s, 65, "\0"s},
  };
  for (const auto& c : cases) {
    std::string bytes = c.bytes;
    EXPECT_EQ(DetectEncoding(bytes), c.code) << testing::PrintToString(c.bytes);
    EXPECT_EQ(bytes, c.after) << testing::PrintToString(c.bytes);
  }
}

// The decoding of whole text files: the mark, else UTF-8 beyond doubt, else the code page
// given; false when the text would not hold everything the bytes do.
TEST(DecodeFileText, KeepsEveryCharacterOrSaysItCannot) {
  struct Case {
    const char* name;
    std::string bytes;
    unsigned codePage;
    std::wstring text;
    bool whole;
  };
  const Case cases[] = {
      {"ansi 1252", "Name=caf\xE9 M\xFCller", 1252, L"Name=caf\x00E9 M\x00FCller", true},
      {"half-width kana at 932", "\xC3\xDE\xB0\xC0", 932, L"\xFF83\xFF9E\xFF70\xFF80", true},
      {"half-width kana bytes at 1252", "\xC3\xDE\xB0\xC0", 1252, L"\x00C3\x00DE\x00B0\x00C0", true},
      {"kanji at 932", kNihongoSjis, 932, kNihongo, true},
      {"1252 text is no Shift_JIS", "caf\xE9\r\n", 932, L"", false},
      {"utf-8 without mark", "x " + kNihongoUtf8, 1252, L"x " + kNihongo, true},
      {"utf-8 with mark", "\xEF\xBB\xBF" + kNihongoUtf8, 932, kNihongo, true},
      {"broken utf-8 with mark", "\xEF\xBB\xBFk=\xC3(", 1252, L"", false},
      {"utf-16", "\xFF\xFE\x41\x00\x42\x30"s, 1252, L"A\x3042", true},
      {"utf-16 big-endian", "\xFE\xFF\x00\x41\x30\x42"s, 1252, L"A\x3042", true},
      {"utf-32 above the basic plane", "\x00\x00\xFE\xFF\x00\x01\xF6\x00"s, 1252, kGrin, true},
      {"zero before more text", "ab\0cd"s, 1252, L"ab", false},
      {"zeros at the end", "ab\0\0"s, 1252, L"ab", true},
      {"one byte", "\xFE"s, 1252, L"\x00FE", true},
      {"empty", "", 932, L"", true},
      // Half-width kana in pairs are also two-byte UTF-8: at 932 they are the kana, elsewhere
      // the UTF-8. A three-byte sequence (any Japanese in UTF-8) is UTF-8 at 932 too, and so
      // is two-byte UTF-8 that is not valid 932.
      {"half-width pairs at 932", "\xCA\xB2\xC3\xB8", 932, L"\xFF8A\xFF72\xFF83\xFF78", true},
      {"half-width pairs at 1252", "\xCA\xB2\xC3\xB8", 1252, L"\x02B2\x00F8", true},
      {"three-byte utf-8 at 932", "\xCA\xB2" + kNihongoUtf8, 932, L"\x02B2" + kNihongo, true},
      {"two-byte utf-8 not 932 at 932", "Name=\xC3\x81", 932, L"Name=\x00C1", true},
      // Words of an XML declaration decide nothing.
      {"xml words", "[xml]\nencoding=UTF-8\nName=" + kNihongoSjis, 932, L"[xml]\nencoding=UTF-8\nName=" + kNihongo, true},
  };
  for (const Case& c : cases) {
    std::wstring text = L"old";
    const bool whole = DecodeFileText(c.bytes, c.codePage, text);
    EXPECT_EQ(whole, c.whole) << c.name;
    if (c.whole) {
      EXPECT_EQ(text, c.text) << c.name;
    }
  }
}

TEST(ToUtf8, RoundTripsEveryPlaneAndStopsAtAZero) {
  const std::wstring text = L"A\x00E9" + kNihongo + kYoshi + kGrin + L"\xFF71";
  const std::string bytes = ToUtf8(text);
  EXPECT_EQ(bytes.substr(bytes.size() - 11), "\xF0\xA0\xAE\xB7\xF0\x9F\x98\x80\xEF\xBD\xB1"s);
  EXPECT_EQ(DecodeText(bytes), text);
  EXPECT_EQ(FromUtf8(bytes), text);
  EXPECT_EQ(ToUtf8(L"ab"s + L'\0' + L"cd"), "ab");
  EXPECT_EQ(ToUtf8(L""), "");
  // A lone surrogate becomes the replacement character, not a broken sequence.
  EXPECT_EQ(ToUtf8(L"\xD800"), "\xEF\xBF\xBD");
}

TEST(Utf16LeBytes, IsTheLittleEndianUnitsWithoutTerminator) {
  EXPECT_EQ(Utf16LeBytes(L"A\x3042" + kYoshi), "\x41\x00\x42\x30\x42\xD8\xB7\xDF"s);
  EXPECT_EQ(Utf16LeBytes(L""), "");
  EXPECT_EQ(DecodeText("\xFF\xFE" + Utf16LeBytes(kNihongo + kGrin)), kNihongo + kGrin);
}

TEST(ShiftJis, ConvertsBothWaysAndMarksWhatTheCodePageLacks) {
  EXPECT_EQ(ToShiftJis(kNihongo + L"\xFF71"), kNihongoSjis + "\xB1");
  EXPECT_EQ(FromShiftJis(kNihongoSjis), kNihongo);
  const std::string lacking = ToShiftJis(L"a" + kGrin + L"b");
  EXPECT_EQ(lacking.front(), 'a');
  EXPECT_EQ(lacking.back(), 'b');
  EXPECT_NE(lacking.find('_'), std::string::npos) << testing::PrintToString(lacking);
  // A missing character becomes "__", and no look-alike stands in: the yen sign must not
  // become the backslash of a batch line.
  EXPECT_EQ(ToShiftJis(L"a\x00E9" L"b"), "a__b");
  EXPECT_EQ(ToShiftJis(L"a\x00A5" L"b"), "a__b");
  EXPECT_FALSE(FitsShiftJis(L"a\x00A5" L"b"));
  EXPECT_FALSE(FitsShiftJis(L"a" + kGrin));
  EXPECT_TRUE(FitsShiftJis(kNihongo + L"\xFF71 a\\b"));
  std::string exact;
  EXPECT_TRUE(ToShiftJisExact(kNihongo + L"\xFF71", exact));
  EXPECT_EQ(exact, kNihongoSjis + "\xB1");
}

TEST(XmlEncoding, ReadsTheDeclarationInTheFirstTenLines) {
  const std::wstring declaration = L"<?xml version=\"1.0\" encoding=\"utf-8\"?>";
  EXPECT_EQ(XmlEncoding(declaration), 8);
  EXPECT_EQ(XmlEncoding(L"<?xml version=\"1.0\" encoding='UTF-16'?>\r\n<a/>"), 16);
  EXPECT_EQ(XmlEncoding(L"<?xml encoding=\"Shift_JIS\"?>"), 74);
  EXPECT_EQ(XmlEncoding(L"<?xml encoding=\"EUC-JP\"?>"), 0);
  EXPECT_EQ(XmlEncoding(L"<html><body>encoding=utf-8</body></html>"), 0);   // no "xml"
  EXPECT_EQ(XmlEncoding(L"encoding=\"UTF-8\" xml"), 0);                      // "encoding" before "xml"
  EXPECT_EQ(XmlEncoding(L"<?xml encoding=" + std::wstring(16, L' ') + L"UTF-8"), 0);  // beyond 20 characters
  EXPECT_EQ(XmlEncoding(L"<?xml encoding=" + std::wstring(15, L' ') + L"UTF-8"), 8);

  std::wstring nine, ten;
  for (int i = 0; i < 9; ++i) nine += L"line\r\n";
  for (int i = 0; i < 10; ++i) ten += L"line\r\n";
  EXPECT_EQ(XmlEncoding(nine + declaration), 8);
  EXPECT_EQ(XmlEncoding(ten + declaration), 0);
  // Only CR LF ends a line, and quotes do not join lines.
  EXPECT_EQ(XmlEncoding(L"\"open quote\r\n" + declaration), 8);
}

}  // namespace
