// What one list asks of the picture worker, and what of it came back: the entries that wait
// for a look-up or a recording, the cells asked and not back, the cells rendered ahead of the
// paint, and which fill the answers belong to. It knows no window: the list hands in its
// entries and where it stands, sends the jobs it is given, and brings the outcomes back.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "pictures/metafile_cache.h"
#include "pictures/picture_cache.h"
#include "pictures/picture_worker.h"

class PictureRequests {
 public:
  // An entry of a fill and what the fill knows of its picture.
  struct Entry {
    int index = 0;
    std::wstring source;
    // Known (looked up moments before, or a picture known to be there): the worker records
    // or renders it. Unknown: the worker looks it up first, and the disk is not asked here.
    std::optional<MetafileLookup> lookup;
  };
  // Where the list stands as it fills.
  struct View {
    int top = 0;   // the entries on the screen, first and last
    int last = -1;
    SIZE cell{};   // the cell its pictures are drawn into
    bool shown = false;  // the window shows: it paints right after the fill
  };
  // What a fill hands over.
  struct Handed {
    std::vector<PictureWorker::Job> jobs;  // for the worker now, under Ticket()
    std::vector<int> waiting;  // entries drawn without their picture until it comes
  };
  // What outcomes taken in change in the list.
  struct Answers {
    std::vector<std::pair<int, std::wstring>> metafiles;  // entries whose picture file is now known
    std::vector<int> settled;  // entries that wait no more: drawn again
    std::vector<std::wstring> cells;  // pictures whose cells came back: shown entries drawn again
  };

  // The pictures that come back are kept in pictures, the list's own.
  explicit PictureRequests(PictureCache& pictures) : pictures_(pictures) {}

  // Lets everything asked before go: their answers are dropped from now on. Answers the
  // entries that were waiting.
  std::vector<int> Drop();
  // The fill whose answers are awaited; jobs go to the worker under it.
  [[nodiscard]] WPARAM Ticket() const { return ticket_; }
  // A new fill (after Drop): one recording per picture file two entries share, one look-up
  // per source two entries share. The look-ups go now, or in a shown list once it has painted
  // (that paint has the processors to itself). Cells of pictures on disk
  // are rendered ahead, no more than half of what memory keeps: those on the screen now when
  // the window does not show yet, the rest once the list has painted.
  Handed Fill(std::vector<Entry> entries, const View& view);
  // Takes the worker's outcomes; those of another fill are let go.
  Answers Take(std::vector<PictureWorker::Outcome> outcomes);

  // The painter's question for a cell not kept in memory: true when the worker renders it
  // (asked now or before), false when the paint draws it itself (too large to keep, or one
  // the worker could not render just now).
  bool Ask(int index, const std::wstring& metafile, SIZE cell);
  // The list has painted: cells rendered ahead may go to the worker from now on.
  void Painted() { painted_ = true; }
  // Look-ups wait for the list's first paint.
  [[nodiscard]] bool LookUpsWait() const { return !later_.empty(); }
  // The cells asked since the last call, and, once the list has painted, the look-ups left
  // for then and the cells rendered ahead.
  [[nodiscard]] std::vector<PictureWorker::Job> TakeAsked();

  // Entries waiting for a look-up or a recording of this fill.
  [[nodiscard]] size_t PendingPictures() const { return pending_; }
  // Cells the worker renders and that are not back yet.
  [[nodiscard]] size_t PendingRenders() const { return asked_.size(); }

 private:
  // The entries that wait for one job's answer: one look-up (by source) or one recording (by
  // picture file).
  struct Group {
    std::wstring source;
    std::wstring metafile;
    std::vector<int> entries;
    bool lookUp = false;
    bool answered = false;
    bool settled = false;
  };
  void Settle(Group& group, Answers& answers);
  // A cell of a picture on disk to render ahead, if there is room and it is not there yet.
  std::optional<PictureWorker::Job> Ahead(int entry, const std::wstring& metafile, bool onScreen);

  PictureCache& pictures_;
  WPARAM ticket_ = 0;
  SIZE cell_{};
  size_t room_ = 0;  // cells that may still be rendered ahead
  int top_ = 0, last_ = -1;
  bool painted_ = false;
  std::vector<Group> groups_;
  std::unordered_map<int, size_t> group_of_;  // by the entry a group's job names
  size_t pending_ = 0;
  std::unordered_set<std::wstring> claimed_;  // pictures (folded) recorded or rendered ahead
  std::unordered_set<std::wstring> recorded_;  // pictures (folded) whose recording came back
  std::unordered_map<std::wstring, std::vector<size_t>> sharers_;  // groups waiting for another's recording
  std::unordered_set<std::wstring> asked_;      // cells asked and not back, by size and picture file
  std::unordered_set<std::wstring> draw_here_;  // cells the worker could not render: the paint draws them once
  std::vector<PictureWorker::Job> paint_asks_;  // asked since the last TakeAsked
  std::vector<PictureWorker::Job> later_;       // look-ups sent once the list has painted
  std::vector<PictureWorker::Job> ahead_;       // rendered ahead once the list has painted
};
