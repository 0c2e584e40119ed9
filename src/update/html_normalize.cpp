/*
 * Rewrites fetched page text so that copies differing only in line breaks compare equal:
 * NormalizeHtml applies the kRules table in order, RemoveEmptyLines drops blank lines, and
 * SaveNormalized writes encoded copies to the daily folder before writing the target.
 */
#include "update/html_normalize.h"

#include <vector>

#include "util/encoded_file.h"
#include "util/replace_all.h"
#include "util/strings.h"
#include "util/text_file.h"
#include "util/work_folder.h"

namespace {

struct Rule {
  const wchar_t* pattern;
  const wchar_t* replacement;
};

// The order matters: the closing tags first, then the breaks between adjacent tags.
constexpr Rule kRules[] = {
    {L"</div>", L"</div>\r\n"},     {L"</script>", L"</script>\r\n"}, {L"</span>", L"</span>\r\n"},
    {L"</li>", L"</li>\r\n"},       {L"</a>", L"</a>\r\n"},           {L"><div", L">\r\n<div"},
    {L"><script", L">\r\n<script"}, {L"><span", L">\r\n<span"},       {L"><style", L">\r\n<style"},
    {L"><img", L">\r\n<img"},       {L"><li", L">\r\n<li"},           {L"><ul", L">\r\n<ul"},
    {L"><ol", L">\r\n<ol"},         {L"/><", L"/>\r\n<"},             {L");", L");\r\n"},
};

}  // namespace

std::wstring NormalizeHtml(const std::wstring& text) {
  std::wstring out = text;
  // Each rule runs on the previous rule's output, so "</div><div" becomes "</div>\r\n<div" first
  // and the later "><div" rule no longer finds a match there.
  for (const Rule& rule : kRules) out = ReplaceAll(out, rule.pattern, rule.replacement);
  return out;
}

std::wstring RemoveEmptyLines(const std::wstring& text) {
  std::vector<std::wstring> kept;
  // An empty text skips splitting, giving JoinLines of an empty list.
  if (!text.empty()) {
    for (std::wstring& line : SplitLines(text))
      if (!line.empty()) kept.push_back(std::move(line));
  }
  return JoinLines(kept);
}

bool SaveNormalized(const std::wstring& path, const std::wstring& text) {
  // Both copies take the target's file name but go into the daily folder, marked "utf_8" or
  // "utf16" with the lower-cased extension appended.
  const std::wstring base = JoinFolder(GetDailyFolder(), FileNamePart(path));
  const std::wstring ext = ToLowerCase(FileExtension(base));
  const std::wstring utf16 = ReplaceExtension(base, L"utf16") + L"." + ext;
  WriteUtf8Text(ReplaceExtension(base, L"utf_8") + L"." + ext, text);
  WriteUnicodeText(utf16, text);
  // What reaches path is what reading the UTF-16 copy gives, as the comparison reads it.
  return WriteUnicodeText(path, RemoveEmptyLines(ReadTextFile(utf16)));
}
