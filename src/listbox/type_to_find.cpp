#include "listbox/type_to_find.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "util/text_fold.h"
#include "win/seams.h"

namespace {

constexpr wchar_t kBackspace = 0x08;

bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }

}  // namespace

uint32_t KeyPressTime() {
  return (::InSendMessageEx(nullptr) & ISMEX_SEND) ? seams::TickCount32() : seams::MessageTime();
}

int RankedMatch(const TypedPrefix& typed, const std::vector<NameKey>& keys, int current, bool moveOn,
                const std::function<double(int)>& useOf, MatchTier lowest) {
  struct Candidate {
    MatchTier tier;
    double use;
    int index;
  };
  std::vector<Candidate> found;
  MatchTier best = MatchTier::kNone;
  const int count = static_cast<int>(keys.size());
  // A continued search needs only the best; moving on from a selection walks them all.
  const bool walk = moveOn && current >= 0;
  for (int i = 0; i < count; ++i) {
    const MatchTier tier = typed.Tier(keys[static_cast<size_t>(i)]);
    if (tier == MatchTier::kNone || tier < lowest || (!walk && tier < best)) continue;
    if (!walk && tier > best) found.clear();
    best = std::max(best, tier);
    found.push_back({tier, 0.0, i});
  }
  if (found.empty()) return -1;
  if (useOf)
    for (auto& c : found) c.use = useOf(c.index);
  auto rank = [](const Candidate& c) { return std::make_tuple(-static_cast<int>(c.tier), -c.use, c.index); };
  std::stable_sort(found.begin(), found.end(), [&](const Candidate& a, const Candidate& b) { return rank(a) < rank(b); });
  if (!walk) {
    // While typing on, the selected entry stays as long as it is among the best.
    for (const auto& c : found)
      if (c.index == current && c.tier == best) return current;
    return found.front().index;
  }
  for (size_t n = 0; n < found.size(); ++n)
    if (found[n].index == current) return found[(n + 1) % found.size()].index;
  return found.front().index;
}

const std::vector<NameKey>& TypeToFind::Keys(const Entries& entries) {
  if (keys_.size() != static_cast<size_t>(std::max(entries.count, 0))) {
    keys_.clear();
    keys_.reserve(static_cast<size_t>(std::max(entries.count, 0)));
    for (int i = 0; i < entries.count; ++i) keys_.emplace_back(entries.shownText(i));
  }
  return keys_;
}

TypeToFind::Step TypeToFind::OnChar(wchar_t c, int current, int count,
                                    const std::function<std::wstring(int)>& shownText) {
  return OnChar(c, seams::MessageTime(), current, Entries{count, shownText, nullptr, MatchTier::kInitials});
}

TypeToFind::Step TypeToFind::OnChar(wchar_t c, uint32_t when, int current, const Entries& entries) {
  Step step;
  if (c != kBackspace && (c < 0x20 || c == 0x7F)) return step;  // Enter, Escape, Tab, Ctrl+key
  step.handled = true;
  // The pause is the one between the key presses themselves: a key that waited in the queue
  // behind the fill its predecessor started still belongs to the same search.
  if (static_cast<uint32_t>(when - last_) > kPauseMs) previous_ = std::exchange(text_, std::wstring());
  last_ = when;
  const int count = entries.count;
  if (current < 0 || current >= count) current = -1;

  bool fresh = false;
  if (c == kBackspace) {
    if (text_.empty()) return step;
    text_.pop_back();
    if (!text_.empty() && IsHighSurrogate(text_.back())) text_.pop_back();
    if (text_.empty()) {
      previous_.clear();
      return step;
    }
  } else {
    // One letter pressed again after a pause moves on from the selected entry, so that it walks
    // through the entries with that letter; any other new search starts from the best (the
    // one used most, say, whatever is selected); a longer text keeps the selected entry while
    // it still matches as well as any.
    // The two halves of a character beyond the basic plane arrive one after the other.
    fresh = text_.empty() || (IsLowSurrogate(c) && text_.size() == 1 && IsHighSurrogate(text_[0]));
    text_.push_back(c);
    if (IsHighSurrogate(c)) return step;
  }
  if (count <= 0) {
    step.beep = true;
    return step;
  }
  const bool again = fresh && !previous_.empty() && FoldForSearch(previous_) == FoldForSearch(text_);
  // Only a search typed on keeps the selected entry; a new one looks from the best.
  const int from = fresh && !again ? -1 : current;
  const int found = RankedMatch(TypedPrefix(text_), Keys(entries), from, again, entries.useOf, entries.lowest);
  if (found < 0)
    step.beep = true;
  else if (found != current)
    step.index = found;
  return step;
}

bool FindByTyping(const win::ListBox& list, TypeToFind& search, wchar_t c, const TypeToFind::Entries& entries,
                  const std::function<bool(const std::wstring&)>& findElsewhere) {
  const TypeToFind::Step step = search.OnChar(c, KeyPressTime(), list.GetCurSel(), entries);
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

bool FindByTyping(const win::ListBox& list, TypeToFind& search, wchar_t c,
                  const std::function<std::wstring(int)>& shownText,
                  const std::function<bool(const std::wstring&)>& findElsewhere) {
  return FindByTyping(list, search, c, TypeToFind::Entries{list.GetCount(), shownText, nullptr, MatchTier::kStart},
                      findElsewhere);
}
