#include "util/replace_all.h"

#include <gtest/gtest.h>

#include <random>

#include "util/strings.h"

namespace {

// The rule written out step by step, rebuilding the text for every replacement: what the
// program's one-pass form must match on every input.
std::wstring ReplaceAllByTheRule(std::wstring t, const std::wstring& f, const std::wstring& r) {
  if (t.empty() || f.empty()) return t;
  size_t position = 0;
  for (;;) {
    size_t found = t.find(f, position);
    if (found == std::wstring::npos) found = ToLowerCase(t).find(ToLowerCase(f), position);
    if (found == std::wstring::npos) break;
    t.replace(found, f.size(), r);
    position = r.size() >= f.size() ? found + (r.size() - f.size()) + 1 : found;
    if (position >= t.size()) break;
  }
  return t;
}

TEST(ReplaceAll, Examples) {
  struct Case {
    const wchar_t *text, *pattern, *replacement, *expected;
  } const cases[] = {
      {L"", L"a", L"b", L""},
      {L"abc", L"", L"x", L"abc"},
      {L"a</div>b</div>", L"</div>", L"</div>\r\n", L"a</div>\r\nb</div>\r\n"},
      // Found without regard to case, replaced as written.
      {L"x</DIV>y", L"</div>", L"</div>\r\n", L"x</div>\r\ny"},
      // An exact match later wins; the case-different one before it is passed over.
      {L"<DIV>a</DIV><div>b</div>", L"</div>", L"</div>\r\n", L"<DIV>a</DIV><div>b</div>\r\n"},
      // The inserted text is not searched again.
      {L"aa", L"a", L"aa", L"aaaa"},
      {L"https://x/https:", L"https:", L"http:", L"http://x/http:"},
      {L"a..b...c", L"..", L".", L"a.b.c"},
      {L"p=1&q=2", L"&", L"/", L"p=1/q=2"},
      {L"remove me", L"me", L"", L"remove "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReplaceAll(c.text, c.pattern, c.replacement), c.expected) << c.text << " / " << c.pattern;
}

TEST(ReplaceAll, MatchesTheStepByStepRuleOnRandomTexts) {
  std::mt19937 random(1234);
  const std::wstring letters = L"aAbB<>/";
  auto text = [&](size_t max) {
    std::wstring s(random() % (max + 1), L'a');
    for (wchar_t& c : s) c = letters[random() % letters.size()];
    return s;
  };
  for (int i = 0; i < 20000; ++i) {
    const std::wstring t = text(14), f = text(3), r = text(4);
    ASSERT_EQ(ReplaceAll(t, f, r), ReplaceAllByTheRule(t, f, r)) << t << " | " << f << " | " << r;
  }
}

TEST(ReplaceAll, ALargePageWithManyMatchesStaysLinear) {
  std::wstring page;
  for (int i = 0; i < 200000; ++i) page += L"<a>x</a>";
  const std::wstring out = ReplaceAll(page, L"</a>", L"</a>\r\n");
  EXPECT_EQ(out.size(), page.size() + 2 * 200000u);
}

}  // namespace
