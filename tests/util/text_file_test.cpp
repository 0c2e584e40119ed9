/*
 * Tests line joining and splitting, and the two file writers. JoinLines ends every element with CR
 * LF, and SplitLines breaks only at CR LF. Two tests check that splitting undoes joining: one uses
 * fixed lists and one uses 5000 generated lists. WriteUnicodeText and WriteBinary are checked by
 * reading the raw bytes back from a TempTree folder. The expected Unicode bytes are built with
 * Utf16File.
 */
#include "util/text_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "temp_tree.h"

namespace {

using testing_support::ReadBytes;
using testing_support::Utf16File;

using testing_support::TempTree;
using Lines = std::vector<std::wstring>;

// Uses gtest's printable form, so wide text appears in failure messages.
std::string Narrow(const std::wstring& w) { return testing::PrintToString(w); }

TEST(JoinLines, FollowsEveryElementWithCrLf) {
  const struct {
    Lines list;
    std::wstring text;
  } cases[] = {
      {{}, L"\r\n"},
      {{L"a", L"b"}, L"a\r\nb\r\n"},
      {{L""}, L"\r\n"},
      {{L"", L""}, L"\r\n\r\n"},
      {{L"C:\\Program Files\\日本語.lnk"}, L"C:\\Program Files\\日本語.lnk\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(JoinLines(c.list), c.text) << Narrow(c.text);
}

TEST(SplitLines, SplitsAtCrLfOnly) {
  EXPECT_TRUE(SplitLines(L"").empty());
  // A text without a final CR LF still yields its last line. An empty text yields no lines at all.
  EXPECT_EQ(SplitLines(L"a\r\nb"), (Lines{L"a", L"b"})) << "a last line without CR LF counts too";
  EXPECT_EQ(SplitLines(L"a\nb\rc\r\n"), (Lines{L"a\nb\rc"})) << "a lone LF or CR does not split";
  EXPECT_EQ(SplitLines(L"\r\n"), (Lines{L""}));
}

TEST(SplitLines, UndoesJoinLines) {
  const Lines lists[] = {
      {L"a", L"b"},
      {L"", L"x", L""},
      {L"C:\\Users\\me\\Desktop\\Tool.lnk", L"D:\\日本語\\プログラム.exe"},
      {L"\"quoted line\"", L"after"},
      {L"\"unclosed", L"next", L"'", L"'"},
      {L"a, b; c", L"tab\there"},
  };
  for (const auto& list : lists) {
    const std::wstring text = JoinLines(list);
    EXPECT_EQ(SplitLines(text), list) << Narrow(text);
  }
}

// Any lines come back: quotation marks and apostrophes anywhere, lone CR and LF, empty
// lines. A line cannot hold CR LF itself, and an empty list joins to the same text as one
// empty line, so neither is generated. The seed is fixed, so a failure repeats.
TEST(SplitLines, UndoesJoinLinesForGeneratedLines) {
  const wchar_t alphabet[] = {L'a', L'b', L'"', L'\'', L'\r', L'\n', L',', L' ', L'日'};
  std::mt19937 random(20240506);
  // Gives a value from 0 to n - 1, so a list holds one to six lines and a line holds up to eight
  // characters.
  auto below = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
  for (int round = 0; round < 5000; ++round) {
    Lines lines(1 + below(6));
    for (auto& line : lines) {
      for (unsigned n = below(9); n > 0; --n) {
        wchar_t c = alphabet[below(std::size(alphabet))];
        // Drops an LF right after a CR, so a line never holds CR LF. For example, "a\r" stays
        // "a\r", and joining gives "a\r\r\n", which splits back at its last two characters.
        if (c == L'\n' && !line.empty() && line.back() == L'\r') continue;
        line += c;
      }
    }
    const std::wstring text = JoinLines(lines);
    ASSERT_EQ(SplitLines(text), lines) << "round " << round << ": " << Narrow(text);
  }
}

TEST(WriteUnicodeText, WritesOneByteOrderMarkAndLittleEndianText) {
  TempTree t;
  const struct {
    std::wstring text, stored;
  } cases[] = {
      {L"", L""},
      {L"A", L"A"},
      {L"\xFEFF" L"ab", L"ab"},
      {L"\xFEFF\xFEFF\xFEFF" L"ab", L"ab"},
      {L"a\xFEFF", L"a\xFEFF"},  // only leading marks are dropped
      {L"\xFEFF", L""},
      {L"日本語のテキスト\r\n", L"日本語のテキスト\r\n"},
  };
  // Numbers the cases so each one writes a file of its own.
  int n = 0;
  for (const auto& c : cases) {
    const std::wstring path = t.Path(L"text" + std::to_wstring(n++) + L".txt");
    EXPECT_TRUE(WriteUnicodeText(path, c.text)) << Narrow(c.text);
    // The expected file has exactly one mark before the stored text. All leading U+FEFF characters
    // of the input are dropped first, so "\xFEFF\xFEFF\xFEFFab" is stored as "ab".
    EXPECT_EQ(ReadBytes(path), Utf16File(c.stored)) << Narrow(c.text);
  }
}

TEST(WriteUnicodeText, ReplacesALongerFile) {
  TempTree t;
  // The old file is 100 bytes, far longer than the new content, so any leftover tail would show in
  // the bytes read back.
  const std::wstring path = t.File(L"list.txt", std::string(100, 'x'));
  EXPECT_TRUE(WriteUnicodeText(path, L"ok"));
  EXPECT_EQ(ReadBytes(path), Utf16File(L"ok"));
}

TEST(WriteBinary, WritesTheBytesAndReplacesWhatWasThere) {
  TempTree t;
  const std::wstring path = t.File(L"data.bin", "old content that is longer");
  // The length is given explicitly because the bytes hold a zero that would otherwise end the
  // literal.
  const std::string bytes("a\0b\r\n\xFF", 6);
  EXPECT_TRUE(WriteBinary(path, bytes));
  EXPECT_EQ(ReadBytes(path), bytes) << "byte mode: no line-end translation, zeros kept";
}

TEST(WriteBinary, NoBytesIsSuccessAndLeavesAnEmptyFile) {
  TempTree t;
  const std::wstring fresh = t.Path(L"new.bin");
  EXPECT_TRUE(WriteBinary(fresh, ""));
  EXPECT_EQ(ReadBytes(fresh), "");
  const std::wstring existing = t.File(L"old.bin", "something");
  EXPECT_TRUE(WriteBinary(existing, ""));
  EXPECT_EQ(ReadBytes(existing), "") << "the file is truncated";
}

TEST(WriteBinary, AFileThatCannotBeOpenedGivesFalse) {
  TempTree t;
  // A missing folder does not go away by waiting: the open gives up at once.
  EXPECT_FALSE(WriteBinary(t.Path(L"no such folder\\data.bin"), "bytes"));
  // The failed write must not create the missing folder on its way.
  EXPECT_EQ(::GetFileAttributesW(t.Path(L"no such folder").c_str()), INVALID_FILE_ATTRIBUTES)
      << "no folder is made";
}

}  // namespace
