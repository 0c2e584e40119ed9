// Pictures during and after a fill: recordings that follow their files, a big folder whose
// pictures come between messages, and paints that replay nothing they replayed before.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "listbox/drag_list.h"
#include "listbox/icon_cache.h"
#include "listbox/metafile_recorder.h"
#include "temp_tree.h"
#include "util/file_system.h"
#include "win/handles.h"
#include "win/window.h"

namespace {

using testing_support::TempTree;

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

  void Fill(const std::vector<std::wstring>& paths) {
    list.SetODLB_D(paths);
    list.SetODLB_D_I(0);
  }

  win::ReflectingHost window;
  ListBoxDragD_EMF list;
};

// Pictures recorded into the shared cache for fixture files: none before, none after.
struct CacheCleaner {
  explicit CacheCleaner(std::vector<std::wstring> sources) : paths(std::move(sources)) { Clean(); }
  ~CacheCleaner() { Clean(); }
  void Clean() const {
    for (const auto& p : paths) ::DeleteFileW(GetCachePath(p).c_str());
  }
  std::vector<std::wstring> paths;
};

std::string Bytes(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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
  CacheCleaner cleaner{{tool}};
  Host host;
  host.Fill({tool});
  const std::wstring recording = host.list.GetEntryMetafile(0);
  ASSERT_EQ(recording, GetCachePath(tool));
  const std::string recorded = Bytes(recording);
  ASSERT_FALSE(recorded.empty());

  // A stale recording: other content, written an hour before the source's last write.
  WriteText(recording, "stale");
  SetLastWrite(tool, Now() - kHour);
  SetLastWrite(recording, Now() - 2 * kHour);
  host.Fill({tool});
  EXPECT_EQ(Bytes(recording), recorded) << "the stale recording was kept";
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
  CacheCleaner cleaner{{app, ahead}};
  SetLastWrite(own, Now() - 2 * kHour);
  SetLastWrite(ahead, Now() + 24 * kHour);
  Host host;
  host.Fill({app, ahead});
  EXPECT_EQ(host.list.GetEntryMetafile(0), own);
  EXPECT_EQ(Bytes(own), "the user's own picture");
  const std::wstring recording = host.list.GetEntryMetafile(1);
  ASSERT_TRUE(FileExists(recording));
  // The source's date cannot be compared with anything recorded now: no new recording per fill.
  const ULONGLONG mark = Now() - kHour;
  SetLastWrite(recording, mark);
  host.Fill({app, ahead});
  EXPECT_EQ(LastWrite(recording), mark);
}

// Pumps the thread's messages until the list has recorded its pending pictures (or a
// generous number of rounds has passed).
void PumpUntilRecorded(const ListBoxDragD_EMF& list) {
  for (int round = 0; round < 4000 && list.PendingPictureCount() > 0; ++round) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
}

class BigFolder : public testing::Test {
 protected:
  static constexpr int kExtra = 16;
  TempTree t;
  std::vector<std::wstring> files = [this] {
    std::vector<std::wstring> made;
    for (int i = 0; i < ListBoxDragD_EMF::kPicturesRecordedAtOnce + kExtra; ++i)
      made.push_back(t.File(L"many\\program " + std::to_wstring(100 + i) + L".exe"));
    return made;
  }();
  CacheCleaner cleaner{files};
  Host host;

  [[nodiscard]] int Recorded() const {
    int n = 0;
    for (const auto& f : files) n += FileExists(GetCachePath(f));
    return n;
  }
};

TEST_F(BigFolder, TheListIsCompleteAtOnceAndThePicturesFollowBetweenMessages) {
  host.Fill(files);
  ASSERT_EQ(host.list.GetCount(), static_cast<int>(files.size()));
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(host.list.GetEntryText(static_cast<int>(i)), L"program " + std::to_wstring(100 + i));
    EXPECT_EQ(host.list.GetEntryMetafile(static_cast<int>(i)), GetCachePath(files[i])) << i;
  }
  EXPECT_EQ(Recorded(), ListBoxDragD_EMF::kPicturesRecordedAtOnce);
  EXPECT_EQ(host.list.PendingPictureCount(), static_cast<size_t>(kExtra));

  PumpUntilRecorded(host.list);
  EXPECT_EQ(host.list.PendingPictureCount(), 0u);
  EXPECT_EQ(Recorded(), static_cast<int>(files.size()));
  // A picture recorded later is the same file a recording during the fill makes.
  const std::wstring late = GetCachePath(files.back());
  const std::wstring direct = t.Path(L"direct.emf");
  RecordIconMetafile(files.back(), direct);
  EXPECT_EQ(Bytes(late), Bytes(direct));
}

TEST_F(BigFolder, VisiblePicturesComeFirst) {
  host.Fill(files);
  const int last = static_cast<int>(files.size()) - 1;
  host.list.Send(LB_SETTOPINDEX, static_cast<WPARAM>(last));
  ASSERT_GT(host.list.GetTopIndex(), ListBoxDragD_EMF::kPicturesRecordedAtOnce);
  EXPECT_TRUE(host.list.RecordPendingPictures(0));
  EXPECT_TRUE(FileExists(GetCachePath(files[static_cast<size_t>(host.list.GetTopIndex())])));
  EXPECT_FALSE(FileExists(GetCachePath(files[ListBoxDragD_EMF::kPicturesRecordedAtOnce])));
  EXPECT_EQ(host.list.PendingPictureCount(), static_cast<size_t>(kExtra - 1));
}

TEST_F(BigFolder, ANewFillAbandonsTheRestAndTheNextFillRecordsWhatIsMissing) {
  host.Fill(files);
  ASSERT_EQ(host.list.PendingPictureCount(), static_cast<size_t>(kExtra));
  host.Fill({files[0]});
  EXPECT_EQ(host.list.PendingPictureCount(), 0u);
  PumpUntilRecorded(host.list);
  for (int i = 0; i < 20; ++i) {  // a timer left behind would record now
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 15, QS_ALLINPUT);
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
  }
  EXPECT_EQ(Recorded(), ListBoxDragD_EMF::kPicturesRecordedAtOnce);

  host.Fill(files);
  EXPECT_EQ(Recorded(), static_cast<int>(files.size())) << "the missing ones are recorded first";
  EXPECT_EQ(host.list.PendingPictureCount(), 0u);

  // Closing the list with pictures pending ends the work with it.
  cleaner.Clean();
  {
    Host closing;
    closing.Fill(files);
    EXPECT_EQ(closing.list.PendingPictureCount(), static_cast<size_t>(kExtra));
  }
  PumpUntilRecorded(host.list);
  EXPECT_EQ(Recorded(), ListBoxDragD_EMF::kPicturesRecordedAtOnce);
}

TEST(ListPictures, PaintsReplayEachPictureOnce) {
  TempTree t;
  std::vector<std::wstring> files;
  for (int i = 0; i < 5; ++i) files.push_back(t.File(L"p\\tool" + std::to_wstring(i) + L".exe"));
  CacheCleaner cleaner{files};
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
