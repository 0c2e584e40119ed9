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
      {"\xF8\x88\x80\x80\x80", 8},   // five-byte form still counts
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
      {""s, 65, "\0"s},
  };
  for (const auto& c : cases) {
    std::string bytes = c.bytes;
    EXPECT_EQ(DetectEncoding(bytes), c.code) << testing::PrintToString(c.bytes);
    EXPECT_EQ(bytes, c.after) << testing::PrintToString(c.bytes);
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

TEST(ByteImage, IsTheLittleEndianUnitsWithoutTerminator) {
  EXPECT_EQ(ByteImage(L"A\x3042" + kYoshi), "\x41\x00\x42\x30\x42\xD8\xB7\xDF"s);
  EXPECT_EQ(ByteImage(L""), "");
  EXPECT_EQ(DecodeText("\xFF\xFE" + ByteImage(kNihongo + kGrin)), kNihongo + kGrin);
}

TEST(ShiftJis, ConvertsBothWaysAndMarksWhatTheCodePageLacks) {
  EXPECT_EQ(ToShiftJis(kNihongo + L"\xFF71"), kNihongoSjis + "\xB1");
  EXPECT_EQ(FromShiftJis(kNihongoSjis), kNihongo);
  const std::string lacking = ToShiftJis(L"a" + kGrin + L"b");
  EXPECT_EQ(lacking.front(), 'a');
  EXPECT_EQ(lacking.back(), 'b');
  EXPECT_NE(lacking.find('_'), std::string::npos) << testing::PrintToString(lacking);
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
