#include "listbox/type_to_find.h"

#include "util/typed_match.h"
#include "win/seams.h"

namespace {

constexpr wchar_t kBackspace = 0x08;

bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// The first entry from start onward, wrapping, whose shown text starts with typed.
int FindFrom(int start, int count, const std::wstring& typed, const std::function<std::wstring(int)>& shownText) {
  const TypedPrefix prefix(typed);
  for (int n = 0; n < count; ++n) {
    const int i = (start + n) % count;
    if (prefix.Matches(shownText(i))) return i;
  }
  return -1;
}

}  // namespace

TypeToFind::Step TypeToFind::OnChar(wchar_t c, int current, int count,
                                    const std::function<std::wstring(int)>& shownText) {
  Step step;
  if (c != kBackspace && (c < 0x20 || c == 0x7F)) return step;  // Enter, Escape, Tab, Ctrl+key
  step.handled = true;
  // The pause is the one between the key presses themselves: a key that waited in the queue
  // behind the fill its predecessor started still belongs to the same search.
  const uint32_t now = seams::MessageTime();
  if (static_cast<uint32_t>(now - last_) > kPauseMs) text_.clear();
  last_ = now;
  if (current < 0 || current >= count) current = -1;

  int start = current < 0 ? 0 : current;
  if (c == kBackspace) {
    if (text_.empty()) return step;
    text_.pop_back();
    if (!text_.empty() && IsHighSurrogate(text_.back())) text_.pop_back();
    if (text_.empty()) return step;
  } else {
    // A new search moves on from the selected entry, so that one letter pressed again after a
    // pause walks through the entries with that letter; a longer text keeps the selected
    // entry while it still matches.
    // The two halves of a character beyond the basic plane arrive one after the other.
    const bool fresh = text_.empty() || (IsLowSurrogate(c) && text_.size() == 1 && IsHighSurrogate(text_[0]));
    if (fresh && current >= 0) start = current + 1;
    text_.push_back(c);
    if (IsHighSurrogate(c)) return step;
  }
  if (count <= 0) {
    step.beep = true;
    return step;
  }
  const int found = FindFrom(start % count, count, text_, shownText);
  if (found < 0)
    step.beep = true;
  else if (found != current)
    step.index = found;
  return step;
}

bool FindByTyping(const win::ListBox& list, TypeToFind& search, wchar_t c,
                  const std::function<std::wstring(int)>& shownText,
                  const std::function<bool(const std::wstring&)>& findElsewhere) {
  const TypeToFind::Step step = search.OnChar(c, list.GetCurSel(), list.GetCount(), shownText);
  if (!step.handled) return false;
  if (step.beep && !(findElsewhere && !search.Text().empty() && findElsewhere(search.Text()))) ::MessageBeep(MB_OK);
  if (step.index < 0) return true;
  list.SetCurSel(step.index);
  HWND wnd = list.Hwnd();
  if (::GetWindowLongW(wnd, GWL_STYLE) & LBS_NOTIFY)
    ::SendMessageW(::GetParent(wnd), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(wnd), LBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(wnd));
  return true;
}
