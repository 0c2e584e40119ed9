#include "util/replace_all.h"

#include <algorithm>

#include "util/strings.h"

namespace {

// The next match at or after a position that only moves forward, in a text that never
// changes: remembered, so that a long text is scanned once per rule, not once per replacement.
class Finder {
 public:
  Finder(const std::wstring& text, const std::wstring& pattern) : text_(text), pattern_(pattern) {}
  size_t Next(size_t from) {
    if (!known_ || (next_ != std::wstring::npos && next_ < from)) {
      next_ = text_.find(pattern_, from);
      known_ = true;
    }
    return next_;
  }

 private:
  const std::wstring& text_;
  const std::wstring& pattern_;
  bool known_ = false;
  size_t next_ = std::wstring::npos;
};

}  // namespace

// The text being rewritten is kept as three pieces: `out` (before the scan position, never
// searched again), `pend` (the rest of the last replacement, always shorter than the pattern)
// and text[j..]. Rebuilding the whole text for every replacement would make a large page
// cost quadratic time.
std::wstring ReplaceAll(const std::wstring& text, const std::wstring& pattern, const std::wstring& replacement) {
  if (text.empty() || pattern.empty()) return text;
  const std::wstring lowerText = ToLowerCase(text);
  const std::wstring lowerPattern = ToLowerCase(pattern);
  Finder exact(text, pattern);
  Finder folded(lowerText, lowerPattern);
  const size_t f = pattern.size();

  std::wstring out;
  out.reserve(text.size());
  std::wstring pend;
  size_t j = 0;

  // A match that starts inside pend runs on into text[j..].
  auto matchInPend = [&](bool lower) -> size_t {
    if (pend.empty()) return std::wstring::npos;
    std::wstring window = pend + text.substr(j, f - 1);
    size_t at = lower ? ToLowerCase(window).find(lowerPattern) : window.find(pattern);
    return at < pend.size() ? at : std::wstring::npos;
  };

  while (!pend.empty() || j < text.size()) {
    size_t inPend = std::wstring::npos, inText = std::wstring::npos;
    for (bool lower : {false, true}) {  // an exact match anywhere ahead wins
      inPend = matchInPend(lower);
      if (inPend == std::wstring::npos) inText = (lower ? folded : exact).Next(j);
      if (inPend != std::wstring::npos || inText != std::wstring::npos) break;
    }
    if (inPend != std::wstring::npos) {
      out.append(pend, 0, inPend);
      j += f - (pend.size() - inPend);
    } else if (inText != std::wstring::npos) {
      out += pend;
      out.append(text, j, inText - j);
      j = inText + f;
    } else {
      break;
    }
    // The scan goes on just past the start of a replacement that does not shrink the text,
    // and at its start otherwise.
    const size_t skip = replacement.size() >= f ? replacement.size() - f + 1 : 0;
    out.append(replacement, 0, skip);
    pend = replacement.substr(skip);
  }
  out += pend;
  out.append(text, std::min(j, text.size()), std::wstring::npos);
  return out;
}
