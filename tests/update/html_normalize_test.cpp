/*
 * Checks three steps of page handling: NormalizeHtml puts line breaks into page text,
 * RemoveEmptyLines drops zero-length lines, and SaveNormalized writes the result with copies in
 * the daily folder. Text arriving on one line and text already broken differ after normalizing but
 * agree once the empty lines are gone.
 */
#include "update/html_normalize.h"

#include <gtest/gtest.h>

#include "file_bytes.h"
#include "scoped_override.h"
#include "temp_tree.h"
#include "util/environment.h"
#include "util/work_folder.h"

namespace {

using testing_support::ReadBytes;

// Breaks follow closing tags, empty-element tags, some opening tags and each ";", with tag names
// matched regardless of case; a closing ul or ol at the very end gets none, and entities inside
// text stay as they are.
TEST(NormalizeHtml, RewriteTableExamples) {
  struct Case {
    const wchar_t *text, *expected;
  } const cases[] = {
      {L"<div><span>a</span></div>", L"<div>\r\n<span>a</span>\r\n</div>\r\n"},
      {L"<ul><li>A</li><li>B</li></ul>", L"<ul>\r\n<li>A</li>\r\n<li>B</li>\r\n</ul>"},
      {L"f(1);g(2);", L"f(1);\r\ng(2);\r\n"},
      {L"<DIV>a</DIV><div>b</div>", L"<DIV>a</DIV>\r\n<div>b</div>\r\n"},
      {L"<p><img src=x/><br/><a href=y>z</a>", L"<p>\r\n<img src=x/>\r\n<br/>\r\n<a href=y>z</a>\r\n"},
      {L"<head><style>s</style><script>t</script></head><ol><li>1</li></ol>",
       L"<head>\r\n<style>s</style>\r\n<script>t</script>\r\n</head>\r\n<ol>\r\n<li>1</li>\r\n</ol>"},
      {L"<p>plain &amp; text</p>", L"<p>plain &amp; text</p>"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizeHtml(c.text), c.expected) << c.text;
}

// Every result ends in CRLF, so empty input becomes a lone CRLF; whitespace-only lines count as
// lines and stay.
TEST(RemoveEmptyLines, DropsOnlyLinesOfLengthZero) {
  struct Case {
    const wchar_t *text, *expected;
  } const cases[] = {
      {L"", L"\r\n"},
      {L"abc", L"abc\r\n"},
      {L"a\r\n\r\n\r\nb\r\n", L"a\r\nb\r\n"},
      {L"a\r\n \r\n\t\r\nb", L"a\r\n \r\n\t\r\nb\r\n"},
      {L"\r\n\r\n", L"\r\n"},
      // A lone line feed is no line break here.
      {L"a\nb\n", L"a\nb\n\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(RemoveEmptyLines(c.text), c.expected) << c.text;
}

TEST(NormalizeHtml, BreaksAlreadyInPlaceGiveTheSameLinesAsTheOneLineForm) {
  const std::wstring oneLine = L"<div><span>a</span></div><ul><li>A</li></ul>f(1);";
  const std::wstring broken = L"<div>\r\n<span>a</span>\r\n</div>\r\n<ul>\r\n<li>A</li>\r\n</ul>f(1);\r\n";
  // Normalizing the broken form adds empty lines, so the two differ until those are removed.
  EXPECT_NE(NormalizeHtml(oneLine), NormalizeHtml(broken));
  EXPECT_EQ(RemoveEmptyLines(NormalizeHtml(oneLine)), RemoveEmptyLines(NormalizeHtml(broken)));
}

TEST(SaveNormalized, LeavesTwoCopiesInTheDailyFolderAndTheLinesAtThePath) {
  testing_support::TempTree tree;
  // The daily folder is made under the temporary tree through this override.
  testing_support::ScopedOverride<TempPathSource> temp{SetTempPathSource,
                                                       [root = tree.Root()] { return root + L"\\"; }};
  const std::wstring day = GetDailyFolder();
  const std::wstring oneLine = tree.Path(L"0930_01o.txt"), broken = tree.Path(L"0930_01n.txt");
  const std::wstring page = L"<div><span>\u65E5\u672C</span></div>f(1);";
  ASSERT_TRUE(SaveNormalized(oneLine, NormalizeHtml(page)));
  ASSERT_TRUE(SaveNormalized(broken, NormalizeHtml(L"<div>\r\n<span>\u65E5\u672C</span>\r\n\r\n</div>\r\nf(1);")));
  // UTF-16 with one mark at the path, without the empty lines.
  const std::wstring expected = L"\uFEFF<div>\r\n<span>\u65E5\u672C</span>\r\n</div>\r\nf(1);\r\n";
  // The expected bytes are the UTF-16 code units taken two bytes each, with the mark first.
  EXPECT_EQ(ReadBytes(oneLine), std::string(reinterpret_cast<const char*>(expected.data()), expected.size() * 2));
  EXPECT_EQ(ReadBytes(oneLine), ReadBytes(broken));
  // The copies keep the rewritten text as it was, empty lines included.
  const std::string utf8 = ReadBytes(day + L"0930_01o.utf_8.txt");
  EXPECT_EQ(utf8, "<div>\r\n<span>\xE6\x97\xA5\xE6\x9C\xAC</span>\r\n</div>\r\nf(1);\r\n");
  const std::string utf16 = ReadBytes(day + L"0930_01o.utf16.txt");
  ASSERT_GE(utf16.size(), 2u);
  // Only the FF FE mark of the UTF-16 copy is checked.
  EXPECT_EQ(utf16.substr(0, 2), "\xFF\xFE");
}

}  // namespace
