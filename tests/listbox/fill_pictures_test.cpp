// Pictures during and after a fill: recordings that follow their files, a big folder whose
// pictures come between messages, and paints that replay nothing they replayed before.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <chrono>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "pictures/picture_support.h"
#include "listbox/drag_list.h"
#include "pictures/metafile_cache.h"
#include "pictures/metafile_recorder.h"
#include "temp_tree.h"
#include "util/file_system.h"
#include "util/path_parts.h"
#include "win/handles.h"
#include "win/window.h"
#include "worker_support.h"

namespace {

using testing_support::CacheClearedAround;
using testing_support::GatedRecorder;
using testing_support::IsRed;
using testing_support::PumpUntil;
using testing_support::PumpUntilRecorded;
using testing_support::ReadBytes;
using testing_support::RecordingJobs;
using testing_support::TempTree;
using testing_support::WorkerWith;

constexpr int kListId = 300;

struct Host {
  explicit Host(bool visible = false) : window(WS_OVERLAPPEDWINDOW | (visible ? WS_VISIBLE : 0)) {
    EXPECT_TRUE(window.Attach(
        list, ::CreateWindowExW(0, L"LISTBOX", L"",
                                WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS |
                                    LBS_NOINTEGRALHEIGHT,
                                0, 0, 260, 240, window.Hwnd(), reinterpret_cast<HMENU>(kListId),
                                ::GetModuleHandleW(nullptr), nullptr)));
    list.SubclassWindow();
    list.AttachPainter();
  }

  // A fill and the pictures it left to the worker.
  void Fill(const std::vector<std::wstring>& paths) {
    StartFill(paths);
    EXPECT_TRUE(PumpUntilRecorded(list));
  }
  // As in the dialog, a shown list paints right after its fill, and its pictures are looked
  // up from the message loop's next turn on.
  void StartFill(const std::vector<std::wstring>& paths) {
    list.SetODLB_D(paths);
    list.SetODLB_D_I(NameMode::kTitles);
    ::UpdateWindow(list.Hwnd());
    const UINT answer = ListBoxDragD_EMF::PictureRecordedMessage();
    MSG msg;
    while (::PeekMessageW(&msg, list.Hwnd(), answer, answer, PM_REMOVE)) ::DispatchMessageW(&msg);
  }

  win::ReflectingHost window;
  ListBoxDragD_EMF list;
};

// A program without a picture, then four with a red picture of the user's own beside them.
std::vector<std::wstring> FirstMissingThenFourBeside(const TempTree& t, const std::wstring& folder) {
  std::vector<std::wstring> paths{t.File(folder + L"\\first.exe")};
  for (int i = 0; i < 4; ++i) {
    paths.push_back(t.File(folder + L"\\tool" + std::to_wstring(i) + L".exe"));
    testing_support::RecordRedSquare(paths.back() + L".emf");
  }
  return paths;
}

// A shown list whose pictures come from a worker of the test's own, recording through a gate.
struct GatedHost {
  explicit GatedHost(int threads = 1) : worker(WorkerWith(recorder, threads)) { host.list.SetPictureWorker(worker); }
  ~GatedHost() {
    recorder.Release();
    host.list.SetPictureWorker(nullptr);
    worker.reset();
  }
  GatedRecorder recorder;  // outlives the worker that calls it
  std::shared_ptr<PictureWorker> worker;
  Host host{true};
};

ULONGLONG LastWrite(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

void SetLastWrite(const std::wstring& path, ULONGLONG when) {
  win::FileHandle file(::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  ASSERT_TRUE(file);
  FILETIME t{static_cast<DWORD>(when), static_cast<DWORD>(when >> 32)};
  ASSERT_TRUE(::SetFileTime(file.get(), nullptr, nullptr, &t));
}

ULONGLONG Now() {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  return (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

constexpr ULONGLONG kHour = 36000000000ULL;

void WriteText(const std::wstring& path, const std::string& text) {
  std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
  out << text;
}

TEST(PictureRefresh, ARecordingOlderThanItsSourceIsRecordedAgainAtTheNextFill) {
  TempTree t;
  const std::wstring tool = t.File(L"x\\Tool.exe");
  CacheClearedAround cleaner{{tool}};
  Host host;
  host.Fill({tool});
  const std::wstring recording = host.list.GetEntryMetafile(0);
  ASSERT_EQ(recording, MetafileCache().CachePath(tool));
  const std::string recorded = ReadBytes(recording);
  ASSERT_FALSE(recorded.empty());

  // A stale recording: other content, written an hour before the source's last write.
  WriteText(recording, "stale");
  SetLastWrite(tool, Now() - kHour);
  SetLastWrite(recording, Now() - 2 * kHour);
  host.Fill({tool});
  EXPECT_EQ(ReadBytes(recording), recorded) << "the stale recording was kept";
  EXPECT_GE(LastWrite(recording), LastWrite(tool));

  // A recording newer than its source stays as it is.
  const ULONGLONG kept = Now() - kHour / 2;
  SetLastWrite(recording, kept);
  host.Fill({tool});
  EXPECT_EQ(LastWrite(recording), kept);
}

TEST(PictureRefresh, PicturesBesideTheSourceAndSourcesDatedAheadAreLeftAlone) {
  TempTree t;
  const std::wstring app = t.File(L"y\\App.exe");
  const std::wstring own = t.File(L"y\\App.exe.emf", "the user's own picture");
  const std::wstring ahead = t.File(L"z\\Ahead.exe");
  CacheClearedAround cleaner{{app, ahead}};
  SetLastWrite(own, Now() - 2 * kHour);
  SetLastWrite(ahead, Now() + 24 * kHour);
  Host host;
  host.Fill({app, ahead});
  EXPECT_EQ(host.list.GetEntryMetafile(0), own);
  EXPECT_EQ(ReadBytes(own), "the user's own picture");
  const std::wstring recording = host.list.GetEntryMetafile(1);
  ASSERT_TRUE(FileExists(recording));
  // The source's date cannot be compared with anything recorded now: no new recording per fill.
  const ULONGLONG mark = Now() - kHour;
  SetLastWrite(recording, mark);
  host.Fill({app, ahead});
  EXPECT_EQ(LastWrite(recording), mark);
}

// A folder of many programs without pictures: the fill hands them all to the worker.
class BigFolder : public testing::Test {
 protected:
  static constexpr int kFiles = 24;
  TempTree t;
  std::vector<std::wstring> files = [this] {
    std::vector<std::wstring> made;
    for (int i = 0; i < kFiles; ++i) made.push_back(t.File(L"many\\program " + std::to_wstring(100 + i) + L".exe"));
    return made;
  }();
  CacheClearedAround cleaner{files};
  GatedRecorder recorder;  // outlives the worker that calls it
  std::shared_ptr<PictureWorker> worker = WorkerWith(recorder);
  Host host{true};

  BigFolder() { host.list.SetPictureWorker(worker); }
  ~BigFolder() override {
    recorder.Release();
    host.list.SetPictureWorker(nullptr);
    worker.reset();
  }

  [[nodiscard]] int Recorded() const {
    int n = 0;
    for (const auto& f : files) n += FileExists(MetafileCache().CachePath(f));
    return n;
  }
  // Nothing left half written beside the recordings.
  [[nodiscard]] int PartFiles() const {
    const std::wstring folder = FolderPart(MetafileCache().CachePath(files[0]));
    WIN32_FIND_DATAW data{};
    win::FindHandle find(::FindFirstFileW((folder + L"\\*.part").c_str(), &data));
    int n = 0;
    if (find)
      do ++n;
      while (::FindNextFileW(find.get(), &data));
    return n;
  }
  bool WorkerIdle() { return PumpUntil([this] { return worker->Idle(); }); }
};

TEST_F(BigFolder, TheListIsCompleteAtOnceAndThePicturesFollowFromTheWorker) {
  recorder.Hold();
  host.StartFill(files);
  ASSERT_EQ(host.list.GetCount(), kFiles);
  for (int i = 0; i < kFiles; ++i) EXPECT_EQ(host.list.GetEntryText(i), L"program " + std::to_wstring(100 + i));
  EXPECT_EQ(Recorded(), 0) << "the fill itself records nothing";
  EXPECT_EQ(host.list.PendingPictureCount(), static_cast<size_t>(kFiles));

  recorder.Release();
  EXPECT_TRUE(PumpUntilRecorded(host.list));
  EXPECT_EQ(Recorded(), kFiles);
  for (int i = 0; i < kFiles; ++i)
    EXPECT_EQ(host.list.GetEntryMetafile(i), MetafileCache().CachePath(files[static_cast<size_t>(i)])) << i;
  EXPECT_EQ(PartFiles(), 0);
  // A picture recorded by the worker is the same file a direct recording makes.
  const std::wstring direct = t.Path(L"direct.emf");
  RecordIconMetafile(files.back(), direct);
  EXPECT_EQ(ReadBytes(MetafileCache().CachePath(files.back())), ReadBytes(direct));
}

TEST_F(BigFolder, ThePicturesTheUserScrolledToComeNext) {
  recorder.Hold();
  host.StartFill(files);
  ASSERT_TRUE(recorder.WaitForArrivals(1));  // the worker holds the first entry's picture
  const int last = kFiles - 1;
  host.list.Send(LB_SETTOPINDEX, static_cast<WPARAM>(last));
  const int top = host.list.GetTopIndex();
  ASSERT_GT(top, 1);
  ::UpdateWindow(host.list.Hwnd());  // the paint tells the worker where the user looks
  recorder.Release();
  EXPECT_TRUE(PumpUntilRecorded(host.list));
  const std::vector<std::wstring> order = recorder.Order();
  ASSERT_EQ(order.size(), static_cast<size_t>(kFiles));
  EXPECT_EQ(order[0], files[0]);
  EXPECT_EQ(order[1], files[static_cast<size_t>(top)]);
}

TEST_F(BigFolder, ANewFillOrAClosedListStopsTheWorkAndTheNextFillRecordsWhatIsMissing) {
  recorder.Hold();
  host.StartFill(files);
  ASSERT_TRUE(recorder.WaitForArrivals(1));
  host.StartFill({files[1]});
  EXPECT_EQ(host.list.PendingPictureCount(), 1u);
  recorder.Release();
  EXPECT_TRUE(PumpUntilRecorded(host.list));
  EXPECT_TRUE(WorkerIdle());
  // The picture in hand when the first fill was left, and the one the second fill asked for.
  EXPECT_EQ(Recorded(), 2);

  host.Fill(files);
  EXPECT_EQ(Recorded(), kFiles) << "the next fill records the missing ones";

  // A list whose window closes while its object lives drops its work with it.
  cleaner.Clean();
  {
    Host closing;
    closing.list.SetPictureWorker(worker);
    recorder.Hold();
    closing.StartFill(files);
    ASSERT_TRUE(recorder.WaitForArrivals(kFiles + 1));
    ::DestroyWindow(closing.list.Hwnd());
    EXPECT_EQ(closing.list.PendingPictureCount(), 0u);
    recorder.Release();
    EXPECT_TRUE(WorkerIdle());
  }
  EXPECT_EQ(Recorded(), 1) << "only the picture in hand was finished";
  EXPECT_EQ(PartFiles(), 0);
}

TEST_F(BigFolder, AClosingThatMayNotWaitLeavesTheRecordingInHandToEndOnItsOwn) {
  auto gate = std::make_shared<GatedRecorder>();
  const std::weak_ptr<GatedRecorder> watch = gate;
  gate->Hold();
  auto bounded = std::make_unique<PictureWorker>(
      [gate](const std::wstring& source, const std::wstring& metafile) { return (*gate)(source, metafile); },
      std::chrono::milliseconds(0));
  const UINT answer = ListBoxDragD_EMF::PictureRecordedMessage();
  bounded->Submit(host.list.Hwnd(), answer, 7, RecordingJobs(files, 3));
  ASSERT_TRUE(gate->WaitForArrivals(1));

  // A close that waited for the held recording would return only once it is let go.
  auto closing = std::async(std::launch::async, [&bounded] { bounded.reset(); });
  const bool returned = closing.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (!returned) gate->Release();
  closing.get();
  ASSERT_TRUE(returned) << "the close waited for the recording in hand";

  gate.reset();
  ASSERT_FALSE(watch.expired()) << "the thread still holds what it records with";
  watch.lock()->Release();
  EXPECT_TRUE(PumpUntil([&watch] { return watch.expired(); })) << "the thread ends after its recording";
  EXPECT_EQ(Recorded(), 1) << "the recording in hand is put in place, nothing after it";
  EXPECT_EQ(PartFiles(), 0);
  MSG msg;
  EXPECT_FALSE(::PeekMessageW(&msg, host.list.Hwnd(), answer, answer, PM_NOREMOVE)) << "a closed worker posts nothing";
}

TEST_F(BigFolder, ARecordingThatThrowsLeavesTheRestComing) {
  recorder.throwFor = files[2];
  host.StartFill(files);
  EXPECT_TRUE(PumpUntilRecorded(host.list));
  EXPECT_EQ(Recorded(), kFiles - 1);
  EXPECT_FALSE(FileExists(MetafileCache().CachePath(files[2])));
  recorder.throwFor.clear();
  host.Fill(files);
  EXPECT_EQ(Recorded(), kFiles);
}

// Entries that share one picture file wait for one recording and are all drawn again when it
// comes.
TEST(ListPictures, APictureSharedByTwoEntriesIsRecordedOnceAndShownInBoth) {
  TempTree t;
  // Two missing programs of one name share the picture in the day's folder.
  const std::wstring name = L"shared " + std::to_wstring(::GetCurrentProcessId()) + L".exe";
  const std::vector<std::wstring> paths{t.Path(L"gone a\\") + name, t.Path(L"gone b\\") + name};
  const std::wstring picture = MetafileCache().MetafilePath(paths[0]);
  ASSERT_EQ(picture, MetafileCache().MetafilePath(paths[1]));
  ::DeleteFileW(picture.c_str());
  GatedHost gated;
  auto& [recorder, worker, host] = gated;
  recorder.Hold();
  host.StartFill(paths);
  EXPECT_EQ(host.list.PendingPictureCount(), 2u) << "one look-up each";
  ::UpdateWindow(host.list.Hwnd());
  ::ValidateRect(host.list.Hwnd(), nullptr);
  recorder.Release();
  // Only the answer is taken from the queue, so that the region it leaves to paint shows.
  const UINT answer = ListBoxDragD_EMF::PictureRecordedMessage();
  const ULONGLONG end = ::GetTickCount64() + 20000;
  while (host.list.PendingPictureCount() > 0 && ::GetTickCount64() < end) {
    MSG msg;
    if (::PeekMessageW(&msg, host.list.Hwnd(), answer, answer, PM_REMOVE))
      ::DispatchMessageW(&msg);
    else
      ::Sleep(5);
  }
  ASSERT_EQ(host.list.PendingPictureCount(), 0u);
  EXPECT_EQ(recorder.Order(), std::vector<std::wstring>{paths[0]});
  EXPECT_TRUE(FileExists(picture));
  win::Region waiting(::CreateRectRgn(0, 0, 0, 0));
  ::GetUpdateRgn(host.list.Hwnd(), waiting.get(), FALSE);
  for (int i = 0; i < 2; ++i) {
    RECT item{};
    host.list.Send(LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    EXPECT_TRUE(::RectInRegion(waiting.get(), &item)) << "entry " << i << " is not drawn again";
  }
  ::DeleteFileW(picture.c_str());
}

// The colour in the middle of each entry's picture cell, read from the list's window.
std::vector<COLORREF> CellMiddles(ListBoxDragD_EMF& list, int entries) {
  RECT client{};
  ::GetClientRect(list.Hwnd(), &client);
  testing_support::Canvas shot(client.right, client.bottom);
  {
    win::WindowDc dc(list.Hwnd());
    EXPECT_TRUE(::BitBlt(shot.Dc(), 0, 0, client.right, client.bottom, dc.get(), 0, 0, SRCCOPY));
  }
  const int h = list.GetItemHeight();
  std::vector<COLORREF> middles;
  for (int i = 0; i < entries; ++i) middles.push_back(shot.At(2 + h / 2, i * h + h / 2));
  return middles;
}

// Pictures already on disk are rendered by the worker too: the paint after the fill copies
// what memory holds and draws nothing else, and each cell shows its picture once it is back.
TEST(ListPictures, PicturesOnDiskAreRenderedBehindTheListAndShownWhenBack) {
  TempTree t;
  // The first entry's picture is missing: the worker is held on its recording meanwhile.
  const std::vector<std::wstring> paths = FirstMissingThenFourBeside(t, L"p");
  CacheClearedAround cleaner{paths};
  GatedHost gated;
  auto& [recorder, worker, host] = gated;
  recorder.Hold();
  host.StartFill(paths);
  ASSERT_TRUE(recorder.WaitForArrivals(1));
  EXPECT_EQ(host.list.PendingPictureCount(), paths.size()) << "looked up behind the list";
  ::InvalidateRect(host.list.Hwnd(), nullptr, TRUE);
  ::UpdateWindow(host.list.Hwnd());
  EXPECT_EQ(host.list.Painter().Pictures().RenderCount(), 0u) << "the paint rendered a picture itself";
  for (COLORREF middle : CellMiddles(host.list, 5)) EXPECT_FALSE(IsRed(middle));

  recorder.Release();
  EXPECT_TRUE(PumpUntil([&] { return host.list.PendingPictureCount() == 0 && host.list.PendingRenderCount() == 0; }));
  ::UpdateWindow(host.list.Hwnd());
  const std::vector<COLORREF> middles = CellMiddles(host.list, 5);
  for (int i = 1; i < 5; ++i) EXPECT_TRUE(IsRed(middles[static_cast<size_t>(i)])) << "entry " << i;
  EXPECT_EQ(host.list.Painter().Pictures().RenderCount(), paths.size()) << "each picture rendered once, behind";
}

// The dialog fills its lists before it shows itself: the cells of the first page are rendered
// meanwhile, and the list's first paint finds them in memory and draws each once, asking for
// nothing more.
TEST(ListPictures, AListFilledBeforeItShowsHasItsFirstPageReadyForItsFirstPaint) {
  TempTree t;
  std::vector<std::wstring> paths;
  for (int i = 0; i < 4; ++i) {
    paths.push_back(t.File(L"early\\tool" + std::to_wstring(i) + L".exe"));
    testing_support::RecordRedSquare(paths.back() + L".emf");
  }
  CacheClearedAround cleaner{paths};
  GatedRecorder recorder;
  auto worker = WorkerWith(recorder);
  Host host;
  host.list.SetPictureWorker(worker);
  host.StartFill(paths);
  // No message is taken meanwhile, so no paint comes before the worker is done.
  const ULONGLONG end = ::GetTickCount64() + 20000;
  while (!worker->Idle() && ::GetTickCount64() < end) ::Sleep(1);
  EXPECT_TRUE(worker->Idle());
  ::ShowWindow(host.window.Hwnd(), SW_SHOWNOACTIVATE);
  ::UpdateWindow(host.list.Hwnd());
  EXPECT_EQ(host.list.PendingRenderCount(), 0u) << "the first paint asked for cells";
  const std::vector<COLORREF> middles = CellMiddles(host.list, 4);
  for (size_t i = 0; i < middles.size(); ++i) EXPECT_TRUE(IsRed(middles[i])) << "entry " << i;
  EXPECT_EQ(host.list.Painter().Pictures().RenderCount(), paths.size());
  host.list.SetPictureWorker(nullptr);
}

// A picture held open by another program cannot be rendered behind the list: its cell shows the
// grey it always showed then, and the picture once the file is free.
TEST(ListPictures, APictureHeldOpenShowsTheGreyCellUntilItIsFree) {
  TempTree t;
  const std::vector<std::wstring> paths{t.File(L"held\\tool.exe")};
  const std::wstring picture = testing_support::RecordRedSquare(paths[0] + L".emf");
  GatedHost gated;
  Host& host = gated.host;
  const auto settled = [&] { return host.list.PendingPictureCount() == 0 && host.list.PendingRenderCount() == 0; };
  {
    win::FileHandle held(::CreateFileW(picture.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    host.StartFill(paths);
    ::UpdateWindow(host.list.Hwnd());
    ASSERT_TRUE(PumpUntil(settled));
    ::UpdateWindow(host.list.Hwnd());
    EXPECT_EQ(CellMiddles(host.list, 1)[0], RGB(224, 224, 224));
  }
  ::InvalidateRect(host.list.Hwnd(), nullptr, TRUE);
  ::UpdateWindow(host.list.Hwnd());
  ASSERT_TRUE(PumpUntil(settled));
  ::UpdateWindow(host.list.Hwnd());
  EXPECT_TRUE(IsRed(CellMiddles(host.list, 1)[0]));
}

// The cells of a fill's first page are rendered while a recording holds one of two threads.
TEST(ListPictures, TheFirstPageIsRenderedWhileARecordingHoldsAThread) {
  TempTree t;
  const std::vector<std::wstring> paths = FirstMissingThenFourBeside(t, L"page");
  CacheClearedAround cleaner{paths};
  GatedHost gated(2);
  auto& [recorder, worker, host] = gated;
  recorder.Hold();
  host.StartFill(paths);
  ASSERT_TRUE(recorder.WaitForArrivals(1));
  EXPECT_TRUE(PumpUntil([&] { return host.list.PendingPictureCount() == 1 && host.list.PendingRenderCount() == 0; }))
      << "the free thread left the page";
  for (int i = 1; i < 5; ++i)
    EXPECT_TRUE(host.list.Painter().Pictures().Holds(host.list.GetEntryMetafile(i), host.list.Painter().PictureCellSize()))
        << i;
  recorder.Release();
  EXPECT_TRUE(PumpUntilRecorded(host.list));
}

// A fill given the look-ups made a moment before (the start's own scan) takes them as they
// stand; look-ups that do not match the paths one for one are not taken, and the worker looks
// the pictures up.
TEST(ListPictures, AFillTakesTheLookUpsItIsGivenWhenTheyMatchItsPaths) {
  TempTree t;
  const std::vector<std::wstring> paths{t.File(L"given\\a.exe"), t.File(L"given\\b.exe")};
  CacheClearedAround cleaner{paths};
  const std::wstring elsewhere = testing_support::RecordRedSquare(t.Path(L"given\\elsewhere.emf"));
  MetafileLookup seen;
  seen.metafile = elsewhere;
  seen.exists = true;
  struct Case {
    const char* name;
    std::vector<MetafileLookup> looked;
    std::wstring firstPicture, secondPicture;  // as the fill leaves them
    size_t pending;
  } const cases[] = {
      {"one for each path", {seen, MetafileCache().LookUp(paths[1])}, elsewhere, MetafileCache().MetafilePath(paths[1]), 1},
      {"fewer than the paths: looked up behind the list", {seen}, L"", L"", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cleaner.Clean();  // the case before may have recorded a picture on its way out
    GatedHost gated;
    gated.recorder.Hold();
    gated.host.list.SetODLB_D(paths, &c.looked);
    gated.host.list.SetODLB_D_I(NameMode::kTitles);
    EXPECT_EQ(gated.host.list.GetEntryMetafile(0), c.firstPicture);
    EXPECT_EQ(gated.host.list.GetEntryMetafile(1), c.secondPicture);
    EXPECT_EQ(gated.host.list.PendingPictureCount(), c.pending);
  }
}

TEST(ListPictures, PaintsReplayEachPictureOnce) {
  TempTree t;
  std::vector<std::wstring> files;
  for (int i = 0; i < 5; ++i) files.push_back(t.File(L"p\\tool" + std::to_wstring(i) + L".exe"));
  CacheClearedAround cleaner{files};
  Host host(true);
  host.Fill(files);
  for (int round = 0; round < 3; ++round) {
    ::InvalidateRect(host.list.Hwnd(), nullptr, TRUE);
    ::UpdateWindow(host.list.Hwnd());
  }
  EXPECT_EQ(host.list.Painter().Pictures().RenderCount(), files.size());
  EXPECT_EQ(host.list.Painter().Pictures().SlotCount(), files.size());
}

}  // namespace
