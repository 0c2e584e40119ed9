// The main dialog's decisions, kept apart from its window so that they can be tried without
// one: which state it is in, what a focus gain or a new model does in each, and where a list's
// selection and top go when its entries are replaced.
#pragma once

#include <string>
#include <vector>

class DialogFlow {
 public:
  enum class State {
    Starting,   // made, filled from the start's walk, not painted yet
    Shown,      // painted once; following the disk is about to begin
    Following,  // the disk watch runs; its models are applied as they come
    Closing,    // torn down: workers stopped, placement saved; late messages are let go
  };
  // What a focus gain of the folder list does to the program list.
  enum class Focus {
    Nothing,   // the focus of the dialog's own start, just after the lists were filled
    KeepList,  // the list is filled from the model only where it differs from what is shown
    Refill,    // filled anew from the model, so that pictures lost meanwhile are recorded again
  };

  [[nodiscard]] State Current() const { return state_; }

  // The window painted. True the first time: following the disk begins once it has shown.
  bool Painted();
  // The posted start of following arrived. True when the watch is to start.
  bool StartFollowing();
  Focus FolderFocus();
  // Whether a model the watch built is applied now.
  [[nodiscard]] bool TakesModels() const { return state_ == State::Shown || state_ == State::Following; }
  // The window is destroyed or the session ends. True only the first time: teardown runs once.
  bool Close();

 private:
  State state_ = State::Starting;
  bool startFocusSeen_ = false;  // the folder list's first focus gain, right after the start
};

// Where a list stood: the paths of its selected and its top entry, and the top's index.
struct ListPlace {
  std::wstring selected;  // empty: nothing selected
  std::wstring top;
  int topIndex = 0;
};
struct ListIndexes {
  int selected = -1;
  int top = 0;
};
// The place of a list with the given entries.
[[nodiscard]] ListPlace PlaceOf(const std::vector<std::wstring>& entries, int selected, int top);
// Where the same place lies among new entries: the selection and the top stay on their paths
// while these are there; a selection whose path went is dropped, a top whose path went stays
// at its index as far as the list reaches.
[[nodiscard]] ListIndexes PlaceIn(const std::vector<std::wstring>& entries, const ListPlace& place);
