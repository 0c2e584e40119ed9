#include "app/dialog_flow.h"

#include <algorithm>
#include <utility>

bool DialogFlow::Painted() {
  if (state_ != State::Starting) return false;
  state_ = State::Shown;
  return true;
}

bool DialogFlow::StartFollowing() {
  if (state_ != State::Shown) return false;
  state_ = State::Following;
  return true;
}

DialogFlow::Focus DialogFlow::FolderFocus() {
  switch (state_) {
    case State::Starting:
      // The dialog's own start gives the folder list the focus before the window has painted,
      // moments after the lists were filled: nothing to do.
      startFocusSeen_ = true;
      return Focus::Nothing;
    case State::Shown:
    case State::Following:
      // The first gain after the window shows may still be the start's; later ones fill the
      // list anew.
      return std::exchange(startFocusSeen_, true) ? Focus::Refill : Focus::KeepList;
    case State::Closing: break;
  }
  return Focus::Nothing;
}

bool DialogFlow::Close() { return std::exchange(state_, State::Closing) != State::Closing; }

namespace {

int IndexOf(const std::vector<std::wstring>& list, const std::wstring& path) {
  if (path.empty()) return -1;
  auto it = std::find(list.begin(), list.end(), path);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

std::wstring PathAt(const std::vector<std::wstring>& list, int index) {
  return index >= 0 && static_cast<size_t>(index) < list.size() ? list[static_cast<size_t>(index)] : std::wstring();
}

}  // namespace

ListPlace PlaceOf(const std::vector<std::wstring>& entries, int selected, int top) {
  return ListPlace{PathAt(entries, selected), PathAt(entries, top), std::max(top, 0)};
}

ListIndexes PlaceIn(const std::vector<std::wstring>& entries, const ListPlace& place) {
  ListIndexes at;
  at.selected = IndexOf(entries, place.selected);
  at.top = IndexOf(entries, place.top);
  if (at.top < 0) at.top = std::min(place.topIndex, std::max(static_cast<int>(entries.size()) - 1, 0));
  return at;
}
