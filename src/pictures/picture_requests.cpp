#include "pictures/picture_requests.h"

#include <algorithm>

namespace {

std::wstring Folded(std::wstring path) {
  if (!path.empty()) ::CharUpperBuffW(path.data(), static_cast<DWORD>(path.size()));
  return path;
}

// The key of a cell asked of the worker.
std::wstring CellKey(SIZE cell, const std::wstring& metafile) {
  return std::to_wstring(cell.cx) + L'x' + std::to_wstring(cell.cy) + L'|' + metafile;
}

}  // namespace

std::vector<int> PictureRequests::Drop() {
  ++ticket_;  // whatever was posted for the fill before is let go
  std::vector<int> were;
  for (const Group& g : groups_)
    if (!g.settled) were.insert(were.end(), g.entries.begin(), g.entries.end());
  groups_.clear();
  group_of_.clear();
  pending_ = 0;
  claimed_.clear();
  recorded_.clear();
  sharers_.clear();
  asked_.clear();
  draw_here_.clear();
  paint_asks_.clear();
  later_.clear();
  ahead_.clear();
  painted_ = false;
  room_ = 0;
  return were;
}

PictureRequests::Handed PictureRequests::Fill(std::vector<Entry> entries, const View& view) {
  Handed handed;
  cell_ = view.cell;
  top_ = view.top;
  last_ = view.last;
  // No more than half of what memory keeps, so that rendering ahead never pushes out the
  // cells on the screen.
  room_ = static_cast<size_t>(std::max(pictures_.RowsFor(cell_) / 2, 0));
  // A second entry of the same source waits for the same look-up; one of the same picture
  // file for the same recording, as it would find the file once recorded.
  std::unordered_map<std::wstring, size_t> bySource, byMetafile;
  std::vector<std::pair<int, std::wstring>> ready;  // entries whose picture is on disk
  for (Entry& e : entries) {
    if (!e.lookup) {
      auto [it, fresh] = bySource.emplace(Folded(e.source), groups_.size());
      if (fresh)
        groups_.push_back(Group{std::move(e.source), std::wstring(), {e.index}, true});
      else
        groups_[it->second].entries.push_back(e.index);
      handed.waiting.push_back(e.index);
    } else if (NeedsRecording(*e.lookup)) {
      auto [it, fresh] = byMetafile.emplace(Folded(e.lookup->metafile), groups_.size());
      if (fresh) {
        claimed_.insert(it->first);
        groups_.push_back(Group{std::move(e.source), e.lookup->metafile, {e.index}, false});
      } else {
        groups_[it->second].entries.push_back(e.index);
      }
      handed.waiting.push_back(e.index);
    } else if (e.lookup->exists) {
      ready.emplace_back(e.index, e.lookup->metafile);
    }
  }
  pending_ = groups_.size();
  const COLORREF back = pictures_.Background();
  // The worker takes them from the top of the screen down, as the list tells it. A shown list
  // paints right after its fill, and that paint has the processors to itself: its look-ups
  // wait for it. One not shown yet may not paint soon.
  for (size_t at = 0; at < groups_.size(); ++at) {
    const Group& g = groups_[at];
    group_of_.emplace(g.entries.front(), at);
    PictureWorker::Job job{g.entries.front(), g.source, g.metafile, !g.lookUp, cell_, false, back, g.lookUp};
    if (g.lookUp && view.shown)
      later_.push_back(std::move(job));
    else
      handed.jobs.push_back(std::move(job));
  }
  // The cells of pictures on disk, from the top of the screen down.
  std::stable_partition(ready.begin(), ready.end(), [this](const auto& r) { return r.first >= top_; });
  for (const auto& [entry, metafile] : ready) {
    if (room_ == 0) break;
    std::optional<PictureWorker::Job> job = Ahead(entry, metafile, entry >= top_ && entry <= last_);
    if (!job) continue;
    // A list filled before its window shows (the dialog's first build) sends the cells of its
    // first page now: rendered while the window shows itself, they are there for the first
    // paint. A shown list paints right after its fill, and that paint has the processors to
    // itself.
    if (!view.shown && job->urgent)
      handed.jobs.push_back(std::move(*job));
    else
      ahead_.push_back(std::move(*job));
  }
  return handed;
}

std::optional<PictureWorker::Job> PictureRequests::Ahead(int entry, const std::wstring& metafile, bool onScreen) {
  if (room_ == 0 || metafile.empty() || pictures_.Holds(metafile, cell_)) return std::nullopt;
  if (!claimed_.insert(Folded(metafile)).second) return std::nullopt;
  if (!asked_.insert(CellKey(cell_, metafile)).second) return std::nullopt;
  --room_;
  // The cells of the screen are wanted now: any thread may take them.
  return PictureWorker::Job{entry, std::wstring(), metafile, false, cell_, onScreen, pictures_.Background()};
}

void PictureRequests::Settle(Group& group, Answers& answers) {
  if (group.settled) return;
  group.settled = true;
  --pending_;
  answers.settled.insert(answers.settled.end(), group.entries.begin(), group.entries.end());
}

PictureRequests::Answers PictureRequests::Take(std::vector<PictureWorker::Outcome> outcomes) {
  Answers answers;
  for (PictureWorker::Outcome& outcome : outcomes) {
    if (outcome.ticket != ticket_) continue;
    const PictureWorker::Job& job = outcome.job;
    if (!job.record && !job.lookUp) {
      const std::wstring key = CellKey(job.cell, job.metafile);
      asked_.erase(key);
      const bool kept = !outcome.rendered.pixels.empty() && pictures_.Store(job.metafile, outcome.rendered);
      // A file there but not drawable just now (held open, damaged) is drawn once by the paint,
      // which shows the grey cell; a later paint asks the worker again. A cell played on the
      // colours before a change of look is simply asked again.
      const bool stale = outcome.rendered.back != pictures_.Background();
      if (!kept && outcome.rendered.stamp.exists && !stale) draw_here_.insert(key);
      if (!kept && !outcome.rendered.stamp.exists) continue;
      answers.cells.push_back(job.metafile);
      continue;
    }
    // Jobs come in more than one part, so their positions do not tell the group: their entry does.
    const auto found = group_of_.find(job.entry);
    if (found == group_of_.end()) continue;
    const size_t at = found->second;
    Group& group = groups_[at];
    if (group.answered) continue;
    group.answered = true;
    if (group.lookUp) {
      group.metafile = outcome.lookup.metafile;
      for (int entry : group.entries) answers.metafiles.emplace_back(entry, group.metafile);
    }
    const bool kept = !outcome.rendered.pixels.empty() && pictures_.Store(group.metafile, outcome.rendered);
    std::wstring folded = Folded(group.metafile);
    if (!group.lookUp || outcome.recorded) {
      // A recording may leave a file that looks like the one before (same size, same time).
      if (!kept) pictures_.Forget(group.metafile);
      Settle(group, answers);
      claimed_.insert(folded);
      auto sharing = sharers_.find(folded);
      if (sharing != sharers_.end()) {
        for (size_t other : sharing->second) Settle(groups_[other], answers);
        sharers_.erase(sharing);
      }
      recorded_.insert(std::move(folded));
    } else if (outcome.shared) {
      claimed_.insert(folded);
      if (recorded_.count(folded))
        Settle(group, answers);
      else
        sharers_[folded].push_back(at);
    } else {
      Settle(group, answers);
      // Not rendered by the look-up (below the screen): rendered ahead, room allowing.
      const bool rendered = kept || outcome.rendered.stamp.exists;
      if (!rendered && outcome.lookup.exists) {
        std::optional<PictureWorker::Job> ahead = Ahead(group.entries.front(), group.metafile, false);
        if (ahead) ahead_.push_back(std::move(*ahead));
      }
    }
  }
  return answers;
}

bool PictureRequests::Ask(int index, const std::wstring& metafile, SIZE cell) {
  // A cell larger than memory keeps could never be stored: it is drawn in the paint.
  if (pictures_.RowsFor(cell) < 1) return false;
  std::wstring key = CellKey(cell, metafile);
  if (!draw_here_.empty() && draw_here_.erase(key)) return false;
  if (!asked_.insert(std::move(key)).second) return true;
  paint_asks_.push_back(PictureWorker::Job{index, std::wstring(), metafile, false, cell, true, pictures_.Background()});
  return true;
}

std::vector<PictureWorker::Job> PictureRequests::TakeAsked() {
  std::vector<PictureWorker::Job> jobs = std::move(paint_asks_);
  paint_asks_.clear();
  if (painted_) {
    for (auto* part : {&later_, &ahead_}) {
      jobs.insert(jobs.end(), std::make_move_iterator(part->begin()), std::make_move_iterator(part->end()));
      part->clear();
    }
  }
  return jobs;
}
