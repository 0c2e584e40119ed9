#include "update/html_normalize.h"

#include <gtest/gtest.h>

namespace {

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
  EXPECT_NE(NormalizeHtml(oneLine), NormalizeHtml(broken));
  EXPECT_EQ(RemoveEmptyLines(NormalizeHtml(oneLine)), RemoveEmptyLines(NormalizeHtml(broken)));
}

}  // namespace
