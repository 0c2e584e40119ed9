/*
 * Text helpers for command lines and the batch folder of the day: trimming blanks, adding or
 * stripping quotes around one argument, and turning a command line into a batch file path whose
 * signs become underscores.
 */
#include "launch/command_lookup.h"

#include <windows.h>

#include <cwctype>

#include "util/environment.h"
#include "util/file_system.h"
#include "util/replace_all.h"
#include "util/strings.h"
#include "util/work_folder.h"

namespace {

bool IsBlank(wchar_t c) { return c == L'\0' || std::iswspace(c); }

bool IsQuote(wchar_t c) { return c == L'"' || c == L'\''; }

// Needs two characters at least, so a lone quote is never a pair; both ends must be the same quote
// sign.
bool QuotedByPair(const std::wstring& text) {
  return text.size() > 1 && IsQuote(text.front()) && text.front() == text.back();
}

}  // namespace

std::wstring TrimSpace(const std::wstring& text) {
  size_t first = 0, last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

std::wstring QuoteArgument(const std::wstring& text) {
  // Text without comma or white space is returned as it stands, even when it holds quotes.
  if (text.find_first_of(L", \t\r\n") == std::wstring::npos) return text;
  if (QuotedByPair(text)) return text;
  return L"\"" + text + L"\"";
}

std::wstring UnquoteArgument(const std::wstring& text) {
  std::wstring out = text;
  size_t removed = 0;
  // One pair is peeled per pass, so a value in single quotes inside double ones ends bare after
  // two passes.
  while (QuotedByPair(out) && removed < out.size()) {
    out = out.substr(1, out.size() - 2);
    ++removed;
  }
  return out;
}

std::wstring CommandWorkFolder() {
  std::wstring folder = JoinFolder(GetNamedWorkFolder(L"cmd_bat"), FormatNow(L"%Y%m%d"));
  MakeFolder(folder);
  return folder;
}

std::wstring BatchFilePath(const std::wstring& commandLine) {
  std::wstring text = commandLine;
  // Signs first become "/" so that they are then turned into underscores along with the other
  // separators.
  for (const wchar_t* sign : {L">", L":", L" "}) text = ReplaceAll(text, sign, L"/");
  text = NormalizeSeparators(text);
  for (const wchar_t* sign : {L"/", L"\\", L"\""}) text = ReplaceAll(text, sign, L"_");
  text = NormalizeSeparators(text);
  // The cut keeps the start of the line; ".bat" is added after it.
  if (text.size() > 50) text.resize(50);
  return JoinFolder(CommandWorkFolder(), text) + L".bat";
}

