// A list's picture requests at their boundary, with no window and no worker: the entries and
// where the list stands go in, jobs come out; outcomes go in, the entries to draw again come out.
#include "pictures/picture_requests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr SIZE kCell{20, 18};

MetafileLookup Missing(const std::wstring& metafile) {
  MetafileLookup lookup;
  lookup.metafile = metafile;
  return lookup;
}

MetafileLookup OnDisk(const std::wstring& metafile) {
  MetafileLookup lookup = Missing(metafile);
  lookup.exists = true;  // beside its source: never recorded again
  return lookup;
}

// Entries first to first + count - 1 whose pictures are not known: the worker looks them up.
std::vector<PictureRequests::Entry> Unknown(int first, int count) {
  std::vector<PictureRequests::Entry> entries;
  for (int i = first; i < first + count; ++i)
    entries.push_back({i, L"C:\\p\\tool" + std::to_wstring(i) + L".exe", std::nullopt});
  return entries;
}

// What the worker answers for a job.
PictureWorker::Outcome Answer(WPARAM ticket, size_t position, const PictureWorker::Job& job) {
  PictureWorker::Outcome outcome;
  outcome.ticket = ticket;
  outcome.position = position;
  outcome.job = job;
  return outcome;
}

PictureWorker::Outcome LookedUp(WPARAM ticket, size_t position, const PictureWorker::Job& job, MetafileLookup found,
                                bool recorded, bool shared) {
  PictureWorker::Outcome outcome = Answer(ticket, position, job);
  outcome.job.metafile = found.metafile;
  outcome.lookup = std::move(found);
  outcome.recorded = recorded;
  outcome.shared = shared;
  return outcome;
}

std::vector<int> Sorted(std::vector<int> v) {
  std::sort(v.begin(), v.end());
  return v;
}

struct Requests {
  PictureCache pictures;
  PictureRequests requests{pictures};
  PictureRequests::Handed Fill(std::vector<PictureRequests::Entry> entries, int top = 0, int last = 9,
                               bool shown = false) {
    requests.Drop();
    return requests.Fill(std::move(entries), {top, last, kCell, shown});
  }
};

// Two entries whose picture is one file: one recording, and both drawn again when it is back.
// Known from the fill, the two share one job; looked up behind the list, the second look-up
// hears that the other records it, before or after that recording is back.
TEST(PictureRequests, APictureSharedByTwoEntriesIsRecordedOnce) {
  const std::wstring shared = L"C:\\day\\tool.emf";
  {
    Requests r;
    const auto handed = r.Fill({{0, L"C:\\a\\tool.exe", Missing(shared)}, {1, L"C:\\b\\tool.exe", Missing(shared)}});
    ASSERT_EQ(handed.jobs.size(), 1u);
    EXPECT_TRUE(handed.jobs[0].record);
    EXPECT_EQ(handed.jobs[0].source, L"C:\\a\\tool.exe");
    EXPECT_EQ(Sorted(handed.waiting), (std::vector<int>{0, 1}));
    EXPECT_EQ(r.requests.PendingPictures(), 1u);
    const auto answers = r.requests.Take({Answer(r.requests.Ticket(), 0, handed.jobs[0])});
    EXPECT_EQ(Sorted(answers.settled), (std::vector<int>{0, 1}));
    EXPECT_EQ(r.requests.PendingPictures(), 0u);
  }
  for (bool recordingFirst : {true, false}) {
    SCOPED_TRACE(recordingFirst ? "the recording back first" : "the other look-up back first");
    Requests r;
    const auto handed = r.Fill(Unknown(0, 2));
    ASSERT_EQ(handed.jobs.size(), 2u);
    for (const auto& job : handed.jobs) EXPECT_TRUE(job.lookUp && !job.record);
    const WPARAM ticket = r.requests.Ticket();
    const auto recording = LookedUp(ticket, 0, handed.jobs[0], Missing(shared), true, false);
    const auto sharing = LookedUp(ticket, 1, handed.jobs[1], Missing(shared), false, true);
    std::vector<int> settled;
    std::vector<std::pair<int, std::wstring>> metafiles;
    for (const auto& outcome : recordingFirst ? std::vector{recording, sharing} : std::vector{sharing, recording}) {
      auto answers = r.requests.Take({outcome});
      settled.insert(settled.end(), answers.settled.begin(), answers.settled.end());
      metafiles.insert(metafiles.end(), answers.metafiles.begin(), answers.metafiles.end());
      if (!recordingFirst && settled.empty()) {
        EXPECT_EQ(r.requests.PendingPictures(), 2u) << "waits for the recording";
      }
    }
    EXPECT_EQ(Sorted(settled), (std::vector<int>{0, 1}));
    EXPECT_EQ(metafiles.size(), 2u);
    for (const auto& [entry, metafile] : metafiles) EXPECT_EQ(metafile, shared) << entry;
    EXPECT_EQ(r.requests.PendingPictures(), 0u);
  }
}

// The entries on the screen go first: the cells of pictures known on disk at once when the
// window does not show yet, else after its first paint, and before those below and above.
TEST(PictureRequests, ShownCellsGoFirst) {
  for (bool shown : {false, true}) {
    // Look-ups carry the cell: the worker renders those of the screen as it finds them. A shown
    // list's wait for its first paint.
    SCOPED_TRACE(shown ? "a shown list" : "a list not shown yet");
    Requests r;
    std::vector<int> now, after;
    for (const auto& job : r.Fill(Unknown(0, 14), 4, 6, shown).jobs) now.push_back(job.entry);
    EXPECT_TRUE(r.requests.TakeAsked().empty());
    r.requests.Painted();
    for (const auto& job : r.requests.TakeAsked()) {
      EXPECT_TRUE(job.lookUp && job.cell.cx == kCell.cx && job.cell.cy == kCell.cy) << job.entry;
      after.push_back(job.entry);
    }
    std::vector<int> all(14);
    for (int i = 0; i < 14; ++i) all[static_cast<size_t>(i)] = i;
    EXPECT_EQ(now, shown ? std::vector<int>{} : all);
    EXPECT_EQ(after, shown ? all : std::vector<int>{});
    EXPECT_EQ(r.requests.PendingPictures(), 14u);
  }
  auto onDisk = [] {
    std::vector<PictureRequests::Entry> entries;
    for (int i = 0; i < 8; ++i)
      entries.push_back({i, L"C:\\p\\t" + std::to_wstring(i) + L".exe", OnDisk(L"C:\\p\\t" + std::to_wstring(i) + L".emf")});
    return entries;
  };
  for (bool shown : {false, true}) {
    SCOPED_TRACE(shown ? "a shown list" : "a list not shown yet");
    Requests r;
    const auto handed = r.Fill(onDisk(), 3, 5, shown);
    EXPECT_TRUE(handed.waiting.empty());
    std::vector<int> now;
    for (const auto& job : handed.jobs) {
      EXPECT_TRUE(job.urgent);
      now.push_back(job.entry);
    }
    EXPECT_EQ(now, shown ? std::vector<int>{} : (std::vector<int>{3, 4, 5}));
    EXPECT_TRUE(r.requests.TakeAsked().empty()) << "nothing more before the list has painted";
    r.requests.Painted();
    std::vector<int> after;
    for (const auto& job : r.requests.TakeAsked()) after.push_back(job.entry);
    // From the top of the screen down, then those above it.
    EXPECT_EQ(after, shown ? (std::vector<int>{3, 4, 5, 6, 7, 0, 1, 2}) : (std::vector<int>{6, 7, 0, 1, 2}));
    EXPECT_EQ(r.requests.PendingRenders(), 8u);
  }
  // A look-up below the screen that found its picture on disk asks for its cell ahead.
  Requests r;
  r.Fill(Unknown(0, 12), 0, 2, true);
  r.requests.Painted();
  const auto later = r.requests.TakeAsked();
  const auto nine = std::find_if(later.begin(), later.end(), [](const auto& job) { return job.entry == 9; });
  ASSERT_NE(nine, later.end());
  const auto answers = r.requests.Take({LookedUp(r.requests.Ticket(), 3, *nine, OnDisk(L"C:\\p\\nine.emf"), false, false)});
  EXPECT_EQ(answers.settled, std::vector<int>{9});
  const auto asked = r.requests.TakeAsked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].metafile, L"C:\\p\\nine.emf");
  EXPECT_FALSE(asked[0].record || asked[0].lookUp || asked[0].urgent);
}

// Answers of a fill that was left (a new fill, a list closed) change nothing of the next one.
TEST(PictureRequests, ANewFillDropsTheAnswersOfTheOldOne) {
  Requests r;
  const auto first = r.Fill(Unknown(0, 3));
  const WPARAM old = r.requests.Ticket();
  EXPECT_EQ(Sorted(r.requests.Drop()), (std::vector<int>{0, 1, 2})) << "the entries that waited";
  const auto second = r.requests.Fill(Unknown(0, 2), {0, 9, kCell, false});
  ASSERT_NE(r.requests.Ticket(), old);
  const auto late = r.requests.Take({LookedUp(old, 0, first.jobs[0], OnDisk(L"C:\\old.emf"), false, false),
                                     LookedUp(old, 1, first.jobs[1], Missing(L"C:\\old1.emf"), true, false)});
  EXPECT_TRUE(late.settled.empty() && late.metafiles.empty() && late.cells.empty());
  EXPECT_EQ(r.requests.PendingPictures(), 2u);
  const auto answers =
      r.requests.Take({LookedUp(r.requests.Ticket(), 0, second.jobs[0], OnDisk(L"C:\\new.emf"), false, false)});
  EXPECT_EQ(answers.settled, std::vector<int>{0});
  ASSERT_EQ(answers.metafiles.size(), 1u);
  EXPECT_EQ(answers.metafiles[0].second, L"C:\\new.emf");
  EXPECT_EQ(r.requests.PendingPictures(), 1u);
}

// A cell the paint asks for goes to the worker once; one the worker could not render is drawn
// by the next paint itself, and asked again after that. A cell larger than memory keeps is
// never asked.
TEST(PictureRequests, ThePaintAsksEachCellOnceAndDrawsWhatCouldNotBeRendered) {
  Requests r;
  r.Fill({});
  const std::wstring picture = L"C:\\p\\held.emf";
  EXPECT_TRUE(r.requests.Ask(0, picture, kCell));
  EXPECT_TRUE(r.requests.Ask(1, picture, kCell));
  auto asked = r.requests.TakeAsked();
  ASSERT_EQ(asked.size(), 1u);
  PictureWorker::Outcome failed = Answer(r.requests.Ticket(), 0, asked[0]);
  failed.rendered.stamp.exists = true;  // there, but held open: nothing rendered
  failed.rendered.back = r.pictures.Background();
  const auto answers = r.requests.Take({failed});
  EXPECT_EQ(answers.cells, std::vector<std::wstring>{picture});
  EXPECT_EQ(r.requests.PendingRenders(), 0u);
  EXPECT_FALSE(r.requests.Ask(0, picture, kCell)) << "the paint draws it once";
  EXPECT_TRUE(r.requests.Ask(0, picture, kCell));
  EXPECT_EQ(r.requests.TakeAsked().size(), 1u);
  EXPECT_FALSE(r.requests.Ask(0, picture, SIZE{4000, 4000}));
}

}  // namespace
