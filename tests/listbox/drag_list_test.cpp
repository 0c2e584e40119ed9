/*
 * Exercises list boxes that take files dropped on them and drag their selected paths out. The
 * tests cover the dropped-file payload and its reader, the horizontal extent, the two passes that
 * fill an owner-drawn list (shortened provisional texts, then names and recorded metafile
 * pictures), replacement of the whole list on WM_DROPFILES, drags started only with the primary
 * button, the data object and drop source, a full OLE drag into a window, and large lists with a
 * GDI leak check. Host builds a parent and an attached, subclassed list; the probe subclasses
 * replace the button state and the drag itself, so no real mouse is needed.
 */
#include "listbox/drag_list.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <cstring>
#include <functional>
#include <new>
#include <type_traits>
#include <string>
#include <vector>

#include "pictures/gdi_probe.h"
#include "pictures/picture_support.h"
#include "scoped_override.h"
#include "listbox/data_object.h"
#include "pictures/metafile_recorder.h"
#include "pictures/metafile_cache.h"
#include "pictures/memory_dc.h"
#include "scoped_override.h"
#include "temp_tree.h"
#include "util/file_system.h"
#include "util/strings.h"
#include "win/handles.h"
#include "win/seams.h"
#include "win/window.h"
#include "worker_support.h"

namespace {

using testing_support::CacheCleaner;
using testing_support::FakeClock;
using testing_support::PumpUntilRecorded;
using testing_support::TempTree;

// The control id of every test list; DrawEveryItem puts the same id in its DRAWITEMSTRUCT, so the
// reflected draw request matches the list.
constexpr int kListId = 200;

// Registers a class with the given window procedure and hands the name back, so the call can sit
// inside CreateWindowExW's class argument.
const wchar_t* RegisteredClass(const wchar_t* name, WNDPROC proc) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = name;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  ::RegisterClassW(&wc);  // a second registration fails harmlessly
  return name;
}

// A visible 260 by 240 child list at the parent's origin; a child window's id travels in the menu
// argument, hence the cast of kListId.
HWND CreateListBox(HWND parent, DWORD style) {
  return ::CreateWindowExW(0, L"LISTBOX", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | style, 0,
                           0, 260, 240, parent, reinterpret_cast<HMENU>(kListId), ::GetModuleHandleW(nullptr), nullptr);
}

// A parent window with one list of type List, attached through it and subclassed; the parent
// hands the list's owner-draw requests back to the list object.
template <typename List = ListBoxDragD_EMF>
struct Host {
  // Attach comes before SubclassWindow, and the painter is attached only for lists derived from
  // ListBoxDragD_EMF; the if constexpr lets Host also build plain ListBoxDrag lists, which have no
  // painter. The default style is owner-drawn with strings, without integral height so the list
  // keeps the size it was given.
  explicit Host(DWORD extraStyle = 0,
                DWORD listStyle = LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT) {
    EXPECT_TRUE(window.Attach(list, CreateListBox(parent, listStyle | extraStyle)));
    list.SubclassWindow();
    if constexpr (std::is_base_of_v<ListBoxDragD_EMF, List>) list.AttachPainter();
  }

  // Declared before parent and list, so it is built first: parent reads its handle, and the list
  // is created inside it.
  win::ReflectingHost window;
  HWND parent = window.Hwnd();
  List list;
};

// Asks for the file list as CF_HDROP in global memory, reads it and releases the medium. A failed
// request returns one marker string rather than an empty list, so a comparison with any expected
// paths fails visibly.
std::vector<std::wstring> PathsOf(IDataObject* data) {
  FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  if (FAILED(data->GetData(&format, &medium))) return {L"<no CF_HDROP>"};
  std::vector<std::wstring> paths = GetDroppedFiles(static_cast<HDROP>(medium.hGlobal));
  ::ReleaseStgMedium(&medium);
  return paths;
}

// A list whose button state is chosen by the test and whose drags are only recorded.
class ProbeList : public ListBoxDragD_EMF {
 public:
  // Each key IsButtonDown was asked about, in order; mutable because the query is const.
  mutable std::vector<int> asked;  // the keys IsButtonDown was asked about
  // By default no button is down, so mouse moves start no drag.
  std::function<bool(int)> buttonDown = [](int) { return false; };
  std::function<HRESULT(IDataObject*)> runner;  // the drag itself; none: just record
  int drags = 0;
  std::vector<std::wstring> dragged;

 protected:
  bool IsButtonDown(int virtualKey) const override {
    asked.push_back(virtualKey);
    return buttonDown(virtualKey);
  }
  // The paths are read from the data object before runner is called, so dragged is filled even
  // when only the count is wanted.
  HRESULT RunDrag(IDataObject* data) override {
    ++drags;
    dragged = PathsOf(data);
    return runner ? runner(data) : S_OK;
  }
};

// A list with the real button state; drags are recorded instead of run.
class RealButtonList : public ListBoxDragD_EMF {
 public:
  int drags = 0;

 protected:
  // Only the drag is replaced: IsButtonDown stays the base's, which reads the real mouse.
  HRESULT RunDrag(IDataObject*) override {
    ++drags;
    return S_OK;
  }
};

// The list box's own strings, counted by the list box; EntryTexts below counts the painter's
// entries, and the tests compare the two to show they stay in step.
std::vector<std::wstring> ItemTexts(const win::ListBox& list) {
  std::vector<std::wstring> texts;
  for (int i = 0; i < list.GetCount(); ++i) texts.push_back(list.GetItemText(i));
  return texts;
}

std::vector<std::wstring> EntryTexts(const ListBoxDragD_EMF& list) {
  std::vector<std::wstring> texts;
  for (int i = 0; i < list.Painter().GetEntryCount(); ++i) texts.push_back(list.GetEntryText(i));
  return texts;
}

std::vector<std::wstring> EntryPaths(const ListBoxDragD_EMF& list) {
  std::vector<std::wstring> paths;
  for (int i = 0; i < list.Painter().GetEntryCount(); ++i) paths.push_back(list.GetEntryPath(i));
  return paths;
}

// The 30-character shortened form the first fill pass gives as provisional text.
std::vector<std::wstring> Shortened(const std::vector<std::wstring>& paths) {
  std::vector<std::wstring> out;
  for (const auto& p : paths) out.push_back(ShortenPath(p, 30));
  return out;
}

// ---- payload ----

TEST(DropPayload, FileListEndsInTwoNuls) {
  using namespace std::string_literals;
  struct Case {
    std::vector<std::wstring> paths;
    std::wstring list;
  } cases[] = {
      {{}, L"\0\0"s},
      {{L"C:\\a.exe"}, L"C:\\a.exe\0\0"s},
      {{L"C:\\p1", L"D:\\dir\\p2\\"}, L"C:\\p1\0D:\\dir\\p2\\\0\0"s},
  };
  // Each path ends in one NUL and the list in one more; an empty list is just the two NULs.
  for (const auto& c : cases) EXPECT_EQ(BuildDropList(c.paths), c.list) << c.paths.size() << " paths";
}

TEST(DropPayload, TwoPathsGiveTheDropFilesLayout) {
  using namespace std::string_literals;
  const std::vector<std::wstring> paths{L"C:\\p1", L"D:\\メモ\\p2.txt"};
  const std::wstring list = L"C:\\p1\0D:\\メモ\\p2.txt\0\0"s;
  const size_t listBytes = list.size() * sizeof(wchar_t);
  win::GlobalMemory block = BuildDropPayload(paths);
  HGLOBAL payload = block.get();
  ASSERT_NE(payload, nullptr);
  // The 20-byte DROPFILES header plus two zero bytes past the list (read at the end) account for
  // the 22; list already holds its own two terminators.
  EXPECT_GE(::GlobalSize(payload), 22 + listBytes);  // the heap may round up
  const auto* bytes = static_cast<const BYTE*>(::GlobalLock(payload));
  ASSERT_NE(bytes, nullptr);
  // GlobalLock of a fixed block returns the handle itself, so a different pointer shows the block
  // is movable.
  EXPECT_NE(static_cast<const void*>(bytes), static_cast<const void*>(payload)) << "not a movable block";
  DWORD header[5];
  std::memcpy(header, bytes, sizeof header);
  // pFiles is the offset of the list, right after the 20-byte header; fWide set means the names
  // are wide characters.
  EXPECT_EQ(header[0], 20u);  // pFiles
  EXPECT_EQ(header[1], 0u);   // pt.x
  EXPECT_EQ(header[2], 0u);   // pt.y
  EXPECT_EQ(header[3], 0u);   // fNC
  EXPECT_EQ(header[4], 1u);   // fWide
  EXPECT_EQ(std::memcmp(bytes + 20, list.data(), listBytes), 0);
  EXPECT_EQ(bytes[20 + listBytes], 0);
  EXPECT_EQ(bytes[21 + listBytes], 0);
  ::GlobalUnlock(payload);

  auto drop = static_cast<HDROP>(payload);
  // 0xFFFFFFFF asks DragQueryFileW for the number of files instead of a name.
  EXPECT_EQ(::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0), 2u);
  wchar_t second[MAX_PATH]{};
  // The return is the number of characters copied, without the terminating NUL, hence the path's
  // size.
  EXPECT_EQ(::DragQueryFileW(drop, 1, second, MAX_PATH), paths[1].size());
  EXPECT_EQ(std::wstring(second), paths[1]);
  EXPECT_EQ(GetDroppedFiles(drop), paths);

  // An empty list reads as no paths, however the system counts its lone empty name.
  win::GlobalMemory none = BuildDropPayload({});
  // The payload holds only the two NULs, which DragQueryFileW may count as one empty name;
  // GetDroppedFiles must still give no paths.
  EXPECT_EQ(GetDroppedFiles(static_cast<HDROP>(none.get())), std::vector<std::wstring>{});
}

// ---- horizontal extent ----

TEST(HorizontalExtent, WidestTrimmedStringPlusEdgesAndScrollBar) {
  // The extent the list is given is the widest text plus two window edges and the vertical scroll
  // bar's width; an empty list gets the frame alone.
  const int frame = 2 * ::GetSystemMetrics(SM_CXEDGE) + ::GetSystemMetrics(SM_CXVSCROLL);
  // No window: nothing to measure, false.
  EXPECT_FALSE(UpdateHorizontalExtent(nullptr));
  Host<ListBoxDrag> host(0, LBS_HASSTRINGS);
  HWND list = host.list.Hwnd();
  EXPECT_TRUE(UpdateHorizontalExtent(list));
  EXPECT_EQ(::SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0), frame) << "empty list";

  // A 20-pixel Tahoma font makes "abcdefgh" wide enough that the check against 40 below is
  // meaningful.
  win::Font font(::CreateFontW(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma"));
  ::SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
  host.list.AddString(L"abcdefgh");
  host.list.AddString(L"abc" + std::wstring(60, L' ') + L"\t");  // trailing white space does not count
  // An empty string adds nothing to the width.
  host.list.AddString(L"");
  int widest = 0;
  {
    // The text is measured in the list's own DC with the same font, the way the list's extent is
    // expected to be measured.
    win::WindowDc dc(list);
    win::SelectedObject selected(dc.get(), font.get());
    SIZE size{};
    ::GetTextExtentPoint32W(dc.get(), L"abcdefgh", 8, &size);
    widest = size.cx;
  }
  ASSERT_GT(widest, 40);
  EXPECT_TRUE(UpdateHorizontalExtent(list));
  EXPECT_EQ(::SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0), widest + frame);
  ::SendMessageW(list, WM_SETFONT, 0, FALSE);

  // A handle whose window was just destroyed, so the call must fail rather than set an extent.
  HWND gone = CreateListBox(host.parent, LBS_HASSTRINGS);
  ::DestroyWindow(gone);
  EXPECT_FALSE(UpdateHorizontalExtent(gone));
}

// ---- filling ----

TEST(Filling, FirstPassGivesProvisionalTextsAndKeepsItemsEntriesAndPathsInStep) {
  TempTree t;
  const std::vector<std::wstring> paths{t.File(L"deep\\er\\folder\\Notepad.lnk"), t.Folder(L"Tools"),
                                        t.File(L"a.exe")};
  // The cleaner is handed the paths whose pictures the fill may record.
  CacheCleaner cleaner{paths};
  FakeClock clock;
  Host<> host;
  // A first fill of two items, so the second must replace them rather than append.
  host.list.SetODLB_D({L"C:\\old\\one.exe", L"C:\\old\\two.exe"});
  // The list box, the painter and the drag paths hold one item per path, in the given order.
  EXPECT_TRUE(host.list.SetODLB_D(paths));
  EXPECT_EQ(host.list.GetCount(), 3);
  EXPECT_EQ(host.list.Painter().GetEntryCount(), 3);
  EXPECT_EQ(host.list.DragPaths(), paths);
  EXPECT_EQ(EntryPaths(host.list), paths);
  EXPECT_EQ(ItemTexts(host.list), Shortened(paths));
  EXPECT_EQ(EntryTexts(host.list), Shortened(paths));
  // Precondition: the first path is longer than 30 characters, so shortening really happens.
  ASSERT_GT(paths[0].size(), 30u) << "the fixture must need shortening";
  EXPECT_LE(host.list.GetItemText(0).size(), 30u);
  // The first pass asks the disk nothing: the pictures are looked up after the second.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(host.list.GetEntryMetafile(i), L"") << i;
}

// The second pass: kFolderNames names a folder by its last component, kTitles names a file by its
// name without the last extension, so "Tool.v2.exe" becomes "Tool.v2".
TEST(Filling, SecondPassNamesFoldersOrTitlesAndRecordsPictures) {
  TempTree t;
  const std::wstring desktop = t.Folder(L"Users\\u\\Desktop");
  const std::wstring app = t.File(L"x\\App.lnk");
  const std::wstring tool = t.File(L"x\\Tool.v2.exe");
  CacheCleaner cleaner{{desktop, app, tool}};
  // Pictures left from earlier runs are removed, so the existence checks below prove a fresh
  // recording.
  for (const auto& p : cleaner.paths) ::DeleteFileW(MetafileCache().MetafilePath(p).c_str());

  Host<> folders;
  folders.list.SetODLB_D({desktop});
  EXPECT_TRUE(folders.list.SetODLB_D_I(NameMode::kFolderNames));
  EXPECT_EQ(folders.list.GetEntryText(0), L"Desktop");

  Host<> programs;
  programs.list.SetODLB_D({app, tool});
  EXPECT_TRUE(programs.list.SetODLB_D_I(NameMode::kTitles));
  // The pictures are recorded by a worker; both lists are pumped until it has finished.
  EXPECT_TRUE(PumpUntilRecorded(folders.list));
  EXPECT_TRUE(PumpUntilRecorded(programs.list));
  EXPECT_EQ(EntryTexts(programs.list), (std::vector<std::wstring>{L"App", L"Tool.v2"}));
  // The list box keeps the provisional strings; only the painter's texts change.
  EXPECT_EQ(ItemTexts(programs.list), Shortened({app, tool}));
  // Every entry's picture is the cache's path for its source, and the file exists on disk.
  for (const auto* list : {&folders.list, &programs.list})
    for (int i = 0; i < list->GetCount(); ++i) {
      const std::wstring metafile = list->GetEntryMetafile(i);
      EXPECT_EQ(metafile, MetafileCache().MetafilePath(list->GetEntryPath(i)));
      EXPECT_TRUE(FileExists(metafile)) << "no picture recorded for item " << i;
    }
}

// A cache file that exists but cannot be played would leave a grey cell for ever. One too
// short for a metafile (empty, cut short) is recorded again at the next fill; one whose
// content is damaged, at the fill after it was drawn. A picture placed beside the source is
// the user's own and is never written over.
TEST(Filling, CachePicturesThatCannotBePlayedAreRecordedAgain) {
  TempTree t;
  const std::wstring empty = t.File(L"x\\Empty.exe"), cut = t.File(L"x\\Cut.exe"), noise = t.File(L"x\\Noise.exe");
  const std::wstring beside = t.File(L"x\\Beside.exe");
  CacheCleaner cleaner{{empty, cut, noise, beside}};
  for (const auto& p : cleaner.paths) ::DeleteFileW(MetafileCache().CachePath(p).c_str());
  // A real metafile recorded from a source, read back (up to 4096 bytes) so that a cut-short copy
  // of valid bytes can be written.
  const std::string good = [&] {
    const std::wstring emf = t.Path(L"good.emf");
    RecordIconMetafile(empty, emf);
    HANDLE h = ::CreateFileW(emf.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    std::string bytes(4096, '\0');
    DWORD got = 0;
    ::ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    ::CloseHandle(h);
    bytes.resize(got);
    return bytes;
  }();
  // More than 100 bytes, so the 50-byte copy is really shorter than the whole picture.
  ASSERT_GT(good.size(), 100u);
  auto write = [](const std::wstring& path, const std::string& bytes) {
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(h);
  };
  // Written after their sources, so that no change of the source asks for a new picture.
  write(MetafileCache().CachePath(empty), "");
  write(MetafileCache().CachePath(cut), good.substr(0, 50));
  // Long enough to pass a size check, but 300 bytes of 0x7f are no metafile.
  write(MetafileCache().CachePath(noise), std::string(300, '\x7f'));
  // A picture next to its source, named source plus ".emf", takes the place of a cache picture;
  // the assert checks MetafilePath picks it even though it is empty.
  const std::wstring besidePicture = beside + L".emf";
  write(besidePicture, "");
  ASSERT_EQ(MetafileCache().MetafilePath(beside), besidePicture);
  // A picture counts as playable when GetEnhMetaFileW opens it and returns a handle.
  auto playable = [](const std::wstring& emf) {
    win::EnhMetaFile picture(::GetEnhMetaFileW(emf.c_str()));
    return static_cast<bool>(picture);
  };

  Host<> host;
  auto fill = [&] {
    host.list.SetODLB_D({empty, cut, noise, beside});
    EXPECT_TRUE(host.list.SetODLB_D_I(NameMode::kTitles));
    EXPECT_TRUE(PumpUntilRecorded(host.list));
  };
  // After the first fill the empty and the cut-short pictures have been recorded again in the
  // cache; the noisy one is not yet checked.
  fill();
  for (const auto& p : {empty, cut}) {
    EXPECT_EQ(MetafileCache().MetafilePath(p), MetafileCache().CachePath(p));
    EXPECT_TRUE(playable(MetafileCache().CachePath(p))) << testing::PrintToString(p) << " not recorded again";
  }
  // Drawing every entry on a 200 by 200, 24-bit canvas is what lets the list meet the picture that
  // cannot be played, so the next fill records it again.
  Memory_DC canvas;
  ASSERT_TRUE(canvas.Create({200, 200}, 24));
  host.list.DrawAllEntries(canvas.GetDC(), RECT{0, 0, 200, 200});
  fill();
  EXPECT_TRUE(playable(MetafileCache().CachePath(noise))) << "a damaged picture that was drawn is not recorded again";
  // The empty picture beside its source is still the entry's picture and still zero bytes long.
  EXPECT_EQ(host.list.GetEntryMetafile(3), besidePicture);
  EXPECT_EQ(F_Stat(besidePicture).GetSize(), 0) << "the picture beside the source was written over";
}

TEST(Filling, SecondPassLeavesPathsOnUnreachableRootsAlone) {
  // Each bit of the mask is a drive letter, bit 0 being A; letters from Y down to E are tried and
  // the first one unused is taken.
  const DWORD drives = ::GetLogicalDrives();
  wchar_t letter = 0;
  for (wchar_t d = L'Y'; d > L'D' && !letter; --d)
    if (!(drives & (1u << (d - L'A')))) letter = d;
  ASSERT_NE(letter, 0);
  const std::wstring path = std::wstring(1, letter) + L":\\Programs\\Some Tool\\tool.exe";
  Host<> host;
  host.list.SetODLB_D({path});
  // The picture path before the second pass, to show the pass leaves it unchanged.
  const std::wstring metafile = host.list.GetEntryMetafile(0);
  EXPECT_TRUE(host.list.SetODLB_D_I(NameMode::kTitles));
  // The text stays the provisional shortened path: the second pass does not name an entry on a
  // root that cannot be reached.
  EXPECT_EQ(host.list.GetEntryText(0), ShortenPath(path, 30));
  EXPECT_EQ(host.list.GetEntryMetafile(0), metafile);
}

TEST(Filling, FormAfterADropShowsShortFolderPathsAndFileNames) {
  TempTree t;
  // t.Folder's path ends in a backslash, t.Path's for the same folder does not; both forms must be
  // named the same way.
  const std::wstring tools = t.Folder(L"Tools");                      // trailing backslash
  const std::wstring bare = t.Path(L"Tools");                         // a folder without one
  const std::wstring file = t.File(L"Tools\\a.exe");
  CacheCleaner cleaner{{tools, bare, file}};
  for (const auto& p : cleaner.paths) ::DeleteFileW(MetafileCache().MetafilePath(p).c_str());
  // The fake clock keeps the one-second limit of the form after a drop from cutting naming short.
  FakeClock clock;  // however slow the disk, the form after a drop names every entry

  // The form after a drop (SetODLB_D_I without a mode) shows folders as shortened paths, with or
  // without the trailing backslash, and files by their name with extension.
  const std::vector<std::wstring> expected{ShortenPath(tools, 30), ShortenPath(bare, 30), L"a.exe"};
  Host<> host;
  // The second run finds the pictures of the first already recorded: the names are final all the same.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "pictures missing" : "pictures recorded");
    host.list.SetODLB_D({tools, bare, file});
    EXPECT_TRUE(host.list.SetODLB_D_I());
    EXPECT_EQ(EntryTexts(host.list), expected);
    EXPECT_TRUE(PumpUntilRecorded(host.list));
    // The third entry, a file, has its picture on disk once the worker is done.
    EXPECT_TRUE(FileExists(host.list.GetEntryMetafile(2)));
  }
}

// However slow the disk, a fill names every entry and leaves the pictures to the worker; the
// form after a drop names entries for one second of the program's clock only.
TEST(Filling, AFillNamesEveryEntryAndTheFormAfterADropStopsAfterOneSecond) {
  TempTree t;
  std::vector<std::wstring> paths;
  for (int i = 0; i < 5; ++i) paths.push_back(t.File(L"slow\\tool" + std::to_wstring(i) + L".exe"));
  CacheCleaner cleaner{paths};
  Host<> host;
  // Any start value works; only the 400 ms step per reading matters.
  uint64_t now = 1'000'000;
  // Every reading of the clock finds 400 ms gone: a few entries in, a second has passed.
  testing_support::ScopedOverride<seams::Clock> slow(seams::SetClock,
                                                     seams::Clock{[&now] { return now += 400; }, {}});
  host.list.SetODLB_D(paths);
  // A fill in kTitles mode names all five entries although the clock runs out after a few
  // readings: the fill itself has no time limit.
  host.list.SetODLB_D_I(NameMode::kTitles);
  for (size_t i = 0; i < paths.size(); ++i)
    EXPECT_EQ(host.list.GetEntryText(static_cast<int>(i)), L"tool" + std::to_wstring(i));
  // The worker still records a picture for every entry.
  EXPECT_TRUE(PumpUntilRecorded(host.list));
  for (size_t i = 0; i < paths.size(); ++i)
    EXPECT_EQ(host.list.GetEntryMetafile(static_cast<int>(i)), MetafileCache().MetafilePath(paths[i])) << i;

  // How many entries from the first on satisfy done; the rest must not.
  auto prefix = [&](const std::function<bool(size_t)>& done) {
    // Counts the leading entries that satisfy done; any later entry that also satisfies it fails
    // the test, so naming must stop once and never resume after a skipped entry.
    size_t n = 0;
    while (n < paths.size() && done(n)) ++n;
    for (size_t i = n; i < paths.size(); ++i) EXPECT_FALSE(done(i)) << "entry " << i << " after a skipped one";
    return n;
  };
  // The same paths dropped on the list: the form after a drop names entries by file name until one
  // second of the clock has passed, which at 400 ms a reading comes after a few entries.
  host.list.Send(WM_DROPFILES, reinterpret_cast<WPARAM>(BuildDropPayload(paths).release()));
  const size_t named = prefix(
      [&](size_t i) { return host.list.GetEntryText(static_cast<int>(i)) == L"tool" + std::to_wstring(i) + L".exe"; });
  // At least the first entry is named, and at least one is not, so the limit really stopped the
  // naming.
  EXPECT_GE(named, 1u);
  EXPECT_LT(named, paths.size()) << "the form after a drop did not stop";
  // Entries past the stop keep the provisional shortened path.
  for (size_t i = named; i < paths.size(); ++i)
    EXPECT_EQ(host.list.GetEntryText(static_cast<int>(i)), ShortenPath(paths[i], 30)) << "provisional, " << i;
}

// ---- dropping files on a list ----

TEST(Dropping, DroppedFilesReplaceTheWholeListInDropOrder) {
  TempTree t;
  const std::vector<std::wstring> dropped{t.File(L"b\\second.exe"), t.File(L"a\\first.lnk")};
  CacheCleaner cleaner{dropped};
  FakeClock clock;
  Host<> host;
  std::vector<std::wstring> ten;
  // Ten placeholder paths that do not exist, so the drop must shrink the list from ten items to
  // two.
  for (int i = 0; i < 10; ++i) ten.push_back(L"C:\\nowhere\\item" + std::to_wstring(i) + L".exe");
  host.list.SetODLB_D(ten);
  ASSERT_EQ(host.list.GetCount(), 10);

  // The list frees the drop's memory, as a receiver of WM_DROPFILES must.
  host.list.Send(WM_DROPFILES, reinterpret_cast<WPARAM>(BuildDropPayload(dropped).release()));
  // The list box, the painter and the drag paths all shrink together; the painter names the
  // entries by file name with extension while the list box keeps the shortened paths.
  EXPECT_EQ(host.list.GetCount(), 2);
  EXPECT_EQ(host.list.Painter().GetEntryCount(), 2);
  EXPECT_EQ(host.list.DragPaths(), dropped);
  EXPECT_EQ(EntryPaths(host.list), dropped);
  EXPECT_EQ(ItemTexts(host.list), Shortened(dropped));
  EXPECT_EQ(EntryTexts(host.list), (std::vector<std::wstring>{L"second.exe", L"first.lnk"}));

  // A drop of no files empties the list, the painter and the drag paths.
  host.list.Send(WM_DROPFILES, reinterpret_cast<WPARAM>(BuildDropPayload({}).release()));
  EXPECT_EQ(host.list.GetCount(), 0);
  EXPECT_EQ(host.list.Painter().GetEntryCount(), 0);
  EXPECT_TRUE(host.list.DragPaths().empty());
}

// The plain list keeps no painter: it shows the full dropped paths as its strings, replacing
// "old".
TEST(Dropping, PlainDragListShowsTheFullPathsAndWidensItsExtent) {
  Host<ListBoxDrag> host(0, LBS_HASSTRINGS);
  host.list.AddString(L"old");
  const std::vector<std::wstring> dropped{L"C:\\a very long folder name\\and a long file name.txt", L"C:\\b"};
  host.list.Send(WM_DROPFILES, reinterpret_cast<WPARAM>(BuildDropPayload(dropped).release()));
  EXPECT_EQ(ItemTexts(host.list), dropped);
  EXPECT_EQ(host.list.DragPaths(), dropped);
  const int frame = 2 * ::GetSystemMetrics(SM_CXEDGE) + ::GetSystemMetrics(SM_CXVSCROLL);
  // The long first path widens the extent well beyond the bare frame.
  EXPECT_GT(host.list.Send(LB_GETHORIZONTALEXTENT), frame + 100);
}

// A list that cannot read what was dropped on it.
class FailingDropList : public ListBoxDrag {
 protected:
  // Throws while reading the drop, to check that the list still frees the drop memory and reports
  // the failure.
  void OnDropFiles(HDROP) override { throw std::bad_alloc(); }
};

TEST(Dropping, ADropThatCannotBeReadIsStillFreedAndReported) {
  std::vector<std::wstring> lines;
  // Failures are collected here instead of going to the program's reporter, and the override ends
  // with the test.
  testing_support::ScopedOverride<win::FailureReporter> reporter{
      &win::SetFailureReporter, [&](const std::wstring& line) { lines.push_back(line); }};
  Host<FailingDropList> host(0, LBS_HASSTRINGS);
  host.list.AddString(L"old");
  HGLOBAL payload = BuildDropPayload({L"C:\\a"}).release();
  ASSERT_NE(payload, nullptr);
  host.list.Send(WM_DROPFILES, reinterpret_cast<WPARAM>(payload));
  // A handle that was freed reads as GMEM_INVALID_HANDLE; if it was not freed, the test frees it
  // itself before failing.
  const bool freed = ::GlobalFlags(payload) == GMEM_INVALID_HANDLE;
  if (!freed) ::GlobalFree(payload);
  EXPECT_TRUE(freed) << "the drop never reached DragFinish";
  // One reported line, and the list keeps its old content.
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_EQ(ItemTexts(host.list), std::vector<std::wstring>{L"old"});
}

// ---- dragging out ----

TEST(Dragging, PrimaryButtonFollowsTheSwapSetting) {
  // The setting both ways, and back as it was however the case ends.
  struct SwapKept {
    // The swap setting is system-wide, so the destructor puts back the value found, however the
    // test ends.
    const BOOL was = ::GetSystemMetrics(SM_SWAPBUTTON);
    ~SwapKept() { ::SwapMouseButton(was); }
  } kept;
  ::SwapMouseButton(TRUE);
  // Some systems refuse the swap; the test stops rather than check a setting that did not change.
  ASSERT_TRUE(::GetSystemMetrics(SM_SWAPBUTTON)) << "the buttons could not be swapped";
  // With swapped buttons the primary button is the right one.
  EXPECT_EQ(PrimaryButtonKey(), VK_RBUTTON);
  ::SwapMouseButton(FALSE);
  ASSERT_FALSE(::GetSystemMetrics(SM_SWAPBUTTON));
  EXPECT_EQ(PrimaryButtonKey(), VK_LBUTTON);
}

TEST(Dragging, MouseMovesStartADragOnlyWithThePrimaryButtonDown) {
  Host<ProbeList> host;
  host.list.SetODLB_D({L"C:\\x\\a.exe", L"C:\\x\\b.exe"});
  host.list.SetCurSel(1);
  const LPARAM at = MAKELPARAM(20, 5);

  // Button up: one question, about the primary button only, and no drag.
  host.list.Send(WM_MOUSEMOVE, 0, at);
  EXPECT_EQ(host.list.drags, 0) << "button up";
  EXPECT_EQ(host.list.asked, std::vector<int>{PrimaryButtonKey()});

  // Only the other button down: no drag either.
  const int other = PrimaryButtonKey() == VK_LBUTTON ? VK_RBUTTON : VK_LBUTTON;
  host.list.buttonDown = [other](int key) { return key == other; };
  host.list.Send(WM_MOUSEMOVE, 0, at);
  EXPECT_EQ(host.list.drags, 0);

  // The primary button down: every move drags, without a threshold.
  host.list.asked.clear();
  host.list.buttonDown = [](int key) { return key == PrimaryButtonKey(); };
  // Two moves at the same point give two drags: no distance has to be covered first.
  host.list.Send(WM_MOUSEMOVE, 0, at);
  host.list.Send(WM_MOUSEMOVE, 0, at);
  EXPECT_EQ(host.list.drags, 2);
  EXPECT_EQ(host.list.asked, (std::vector<int>{PrimaryButtonKey(), PrimaryButtonKey()}));
  // Only item 1 is selected, so only its path is dragged.
  EXPECT_EQ(host.list.dragged, std::vector<std::wstring>{L"C:\\x\\b.exe"});

  // With the real button state (nothing pressed here) moves never drag.
  Host<RealButtonList> real;
  real.list.SetODLB_D({L"C:\\x\\a.exe"});
  real.list.SetCurSel(0);
  // Precondition: the real primary button is not held while the test runs.
  ASSERT_EQ(::GetAsyncKeyState(PrimaryButtonKey()) & 0x8000, 0);
  for (int i = 0; i < 3; ++i) real.list.Send(WM_MOUSEMOVE, 0, at);
  EXPECT_EQ(real.list.drags, 0);
}

TEST(Dragging, StartDragHandsExactlyTheSelectedPaths) {
  Host<ProbeList> host(LBS_EXTENDEDSEL);
  const std::vector<std::wstring> paths{L"C:\\x\\a.exe", L"C:\\x\\b b.lnk", L"D:\\y\\", L"C:\\x\\d.exe"};
  host.list.SetODLB_D(paths);

  // With nothing selected StartDrag still succeeds, but no drag runs.
  EXPECT_TRUE(host.list.StartDrag());
  EXPECT_EQ(host.list.drags, 0) << "nothing selected";

  host.list.Send(LB_SETSEL, TRUE, 0);
  host.list.Send(LB_SETSEL, TRUE, 2);
  // Items 0 and 2 selected in an extended-selection list: exactly their two paths are dragged, in
  // list order.
  EXPECT_TRUE(host.list.StartDrag());
  EXPECT_EQ(host.list.drags, 1);
  EXPECT_EQ(host.list.dragged, (std::vector<std::wstring>{L"C:\\x\\a.exe", L"D:\\y\\"}));
  EXPECT_EQ(host.list.GetCount(), 4) << "a drag leaves the list as it was";

  // A selected item without a path is left out; with only such items nothing is dragged.
  host.list.DragPaths()[0].clear();
  EXPECT_TRUE(host.list.StartDrag());
  EXPECT_EQ(host.list.dragged, std::vector<std::wstring>{L"D:\\y\\"});
  host.list.Send(LB_SETSEL, FALSE, 2);
  // Only item 0, whose path is empty, is selected: StartDrag succeeds and the drag count stays at
  // 2.
  EXPECT_TRUE(host.list.StartDrag());
  EXPECT_EQ(host.list.drags, 2);
  host.list.Send(LB_SETSEL, FALSE, 0);

  // Fewer paths than items: the paths cannot be trusted, no drag.
  host.list.Send(LB_SETSEL, TRUE, 3);
  host.list.DragPaths().pop_back();
  // Three paths for four items makes StartDrag fail before any drag runs.
  EXPECT_FALSE(host.list.StartDrag());
  EXPECT_EQ(host.list.drags, 2);
  // More paths than items are fine.
  host.list.DragPaths() = paths;
  // A path past the last item is ignored; item 3 still maps to its own path.
  host.list.DragPaths().push_back(L"C:\\extra.exe");
  EXPECT_TRUE(host.list.StartDrag());
  EXPECT_EQ(host.list.dragged, std::vector<std::wstring>{L"C:\\x\\d.exe"});
}

TEST(Dragging, DataObjectOffersOnlyItsFileList) {
  // The data object is made from a payload of two paths.
  win::ComPtr<IDataObject> data(CreateHDropDataObject(BuildDropPayload({L"C:\\a", L"C:\\b"})));
  FORMATETC hdrop{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  FORMATETC text{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  FORMATETC stream{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM};
  // Only CF_HDROP in global memory is offered; the same format in a stream, and text, are refused.
  EXPECT_EQ(data->QueryGetData(&hdrop), S_OK);
  EXPECT_NE(data->QueryGetData(&text), S_OK);
  EXPECT_NE(data->QueryGetData(&stream), S_OK);
  // Each taker gets a copy of its own, so the list can be read twice.
  EXPECT_EQ(PathsOf(data.get()), (std::vector<std::wstring>{L"C:\\a", L"C:\\b"}));
  // A second read gives the same paths, which shows the first taker's release left the object's
  // own list intact.
  EXPECT_EQ(PathsOf(data.get()), (std::vector<std::wstring>{L"C:\\a", L"C:\\b"}));

  win::ComPtr<IEnumFORMATETC> formats;
  ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, formats.put()), S_OK);
  FORMATETC got[2]{};
  ULONG fetched = 0;
  // Two are asked for and one comes back: the enumeration lists exactly one format.
  formats->Next(2, got, &fetched);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(got[0].cfFormat, CF_HDROP);
  EXPECT_EQ(got[0].tymed, static_cast<DWORD>(TYMED_HGLOBAL));
}

TEST(Dragging, DefaultDropSourceDropsOnReleaseAndCancelsOnEscape) {
  win::ComPtr<IDropSource> source(CreateDefaultDropSource());
  struct Case {
    BOOL escape;
    DWORD keys;
    HRESULT answer;
  } cases[] = {
      {TRUE, MK_LBUTTON, DRAGDROP_S_CANCEL}, {FALSE, MK_LBUTTON, S_OK}, {FALSE, MK_RBUTTON, S_OK},
      {FALSE, 0, DRAGDROP_S_DROP},          {FALSE, MK_SHIFT, DRAGDROP_S_DROP},
  };
  // Escape cancels; while either button is held the drag goes on; with no button held it drops,
  // and Shift alone counts as no button.
  for (const auto& c : cases)
    EXPECT_EQ(source->QueryContinueDrag(c.escape, c.keys), c.answer) << c.escape << " " << c.keys;
  // The source leaves the cursors to the system.
  EXPECT_EQ(source->GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
}

// A drop target that reads the file list it is given.
class RecordingTarget final : public IDropTarget {
 public:
  std::vector<std::wstring> dropped;
  // Set on DragEnter from the effects the source allowed, before the target narrows them to copy.
  DWORD offered = 0;  // the effects the source allowed
  int drops = 0;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IDropTarget) {
      *out = static_cast<IDropTarget*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }  // lives on the test's stack
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override {
    // The effects the target accepts are narrowed to copy on enter, over and drop alike.
    offered = *effect;
    *effect &= DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
    *effect &= DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    ++drops;
    // The paths are read at the drop, through the same CF_HDROP request the other tests use.
    dropped = PathsOf(data);
    *effect &= DROPEFFECT_COPY;
    return S_OK;
  }

 private:
  // Starts at one for the test's own reference; Release never deletes.
  ULONG refs_ = 1;
};

// Drops after a few rounds, so that the target has been entered first (no mouse is held here).
class DelayedDropSource final : public IDropSource {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IDropSource) {
      *out = static_cast<IDropSource*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD) override {
    if (escape) return DRAGDROP_S_CANCEL;
    // The first three calls go on and the fourth drops, which gives DoDragDrop rounds to enter the
    // target under the cursor.
    return ++calls_ < 4 ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

 private:
  ULONG refs_ = 1;
  int calls_ = 0;
};

TEST(Dragging, SelectedPathsReachADropTargetThroughOle) {
  // OLE must be initialised on this thread for RegisterDragDrop and DoDragDrop.
  win::OleInit ole;
  ASSERT_TRUE(ole.ok());
  Host<ProbeList> host(LBS_EXTENDEDSEL);
  const std::vector<std::wstring> paths{L"C:\\x\\a.exe", L"C:\\x\\b.lnk", L"C:\\Tools\\"};
  host.list.SetODLB_D(paths);
  host.list.Send(LB_SETSEL, TRUE, 1);
  host.list.Send(LB_SETSEL, TRUE, 2);

  // A topmost popup at 400,300 of 200 by 200, so nothing covers it; the cursor is then put at its
  // centre, 500,400, where DoDragDrop looks for a target.
  HWND target = ::CreateWindowExW(WS_EX_TOPMOST, RegisteredClass(L"KelpaDropTargetTest", ::DefWindowProcW), L"target",
                                  WS_POPUP | WS_VISIBLE, 400, 300, 200, 200, nullptr, nullptr,
                                  ::GetModuleHandleW(nullptr), nullptr);
  RecordingTarget recorder;
  ASSERT_EQ(::RegisterDragDrop(target, &recorder), S_OK);
  ::SetCursorPos(500, 400);

  DelayedDropSource source;
  DWORD effect = DROPEFFECT_NONE;
  HRESULT dragResult = E_FAIL;
  // The list's drag becomes a real OLE drag with the list's data object, allowing copy only.
  host.list.runner = [&](IDataObject* data) {
    dragResult = ::DoDragDrop(data, &source, DROPEFFECT_COPY, &effect);
    return dragResult;
  };
  EXPECT_TRUE(host.list.StartDrag());
  EXPECT_EQ(dragResult, DRAGDROP_S_DROP);
  EXPECT_EQ(recorder.drops, 1);
  // The target saw exactly the copy effect the drag allowed, and the drop reports copy back.
  EXPECT_EQ(recorder.offered, static_cast<DWORD>(DROPEFFECT_COPY));
  EXPECT_EQ(recorder.dropped, (std::vector<std::wstring>{L"C:\\x\\b.lnk", L"C:\\Tools\\"}));
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
  // The drag leaves the list's three items in place.
  EXPECT_EQ(host.list.GetCount(), 3);

  ::RevokeDragDrop(target);
  ::DestroyWindow(target);
}

// ---- many entries ----

void DrawEveryItem(ListBoxDragD_EMF& list, Memory_DC& canvas) {
  // Builds the request the parent would reflect for each item, alternating selected and
  // unselected, and hands it to the list as the reflected WM_DRAWITEM; every item is drawn into
  // the same 200 by 20 rectangle of the canvas.
  for (int i = 0; i < list.GetCount(); ++i) {
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_LISTBOX;
    dis.CtlID = kListId;
    dis.itemID = static_cast<UINT>(i);
    dis.itemState = i % 2 ? ODS_SELECTED : 0;
    dis.hwndItem = list.Hwnd();
    dis.hDC = canvas.GetDC();
    dis.rcItem = RECT{0, 0, 200, 20};
    LRESULT result = 0;
    list.OnReflect(WM_DRAWITEM, kListId, reinterpret_cast<LPARAM>(&dis), result);
  }
}

TEST(ManyEntries, ThreeThousandEntriesFillAndDraw) {
  Host<> host;
  std::vector<std::wstring> many;
  // Paths on a folder that does not exist, so nothing is read from disk while the 3000 entries are
  // filled.
  for (int i = 0; i < 3000; ++i) many.push_back(L"C:\\nowhere\\folder " + std::to_wstring(i) + L"\\item.exe");
  EXPECT_TRUE(host.list.SetODLB_D(many));
  EXPECT_EQ(host.list.GetCount(), 3000);
  EXPECT_EQ(host.list.Painter().GetEntryCount(), 3000);
  EXPECT_EQ(host.list.DragPaths().size(), 3000u);
  EXPECT_EQ(host.list.GetEntryPath(2999), many[2999]);
  // The last item gets the same 30-character provisional text as the first.
  EXPECT_EQ(host.list.GetItemText(2999), ShortenPath(many[2999], 30));
  EXPECT_TRUE(UpdateHorizontalExtent(host.list.Hwnd()));
  Memory_DC canvas;
  ASSERT_TRUE(canvas.Create({200, 20}, 24));
  DrawEveryItem(host.list, canvas);
  // Scrolls near the end and paints the real window, so the entries past 2990 are drawn through
  // the list's own paint path.
  host.list.Send(LB_SETTOPINDEX, 2990);
  ::UpdateWindow(host.list.Hwnd());
  // A fill over a full list starts afresh.
  host.list.SetODLB_D({many[5]});
  EXPECT_EQ(host.list.GetCount(), 1);
  EXPECT_EQ(host.list.DragPaths(), std::vector<std::wstring>{many[5]});
}

TEST(ManyEntries, RepeatedFillsAndPaintsLeakNoGdiObjects) {
  TempTree t;
  std::vector<std::wstring> paths{t.Folder(L"Tools"), t.File(L"Tools\\a.exe"), t.File(L"b.lnk")};
  // Three real paths on disk and twenty that do not exist.
  for (int i = 0; i < 20; ++i) paths.push_back(L"C:\\nowhere\\item" + std::to_wstring(i) + L".exe");
  CacheCleaner cleaner{{paths[0], paths[1], paths[2]}};
  Host<> host;
  // One picture service for every round, whose worker is waited on below.
  auto pictures = std::make_shared<PictureService>();
  host.list.SetPictureService(pictures);
  Memory_DC canvas;
  ASSERT_TRUE(canvas.Create({200, 20}, 24));
  // One round attaches the painter again, fills, names, draws every item, replaces the list by a
  // drop of two files and draws again.
  auto round = [&] {
    host.list.AttachPainter();
    host.list.SetODLB_D(paths);
    host.list.SetODLB_D_I(NameMode::kTitles);
    DrawEveryItem(host.list, canvas);
    host.list.Send(WM_DROPFILES, reinterpret_cast<WPARAM>(BuildDropPayload({paths[1], paths[2]}).release()));
    DrawEveryItem(host.list, canvas);
  };
  // Two rounds run before the count, so objects first made on first use fall outside it.
  round();
  round();
  // The worker's recordings are done before objects are counted.
  host.list.SetODLB_D(paths);
  host.list.SetODLB_D_I(NameMode::kTitles);
  EXPECT_TRUE(PumpUntilRecorded(host.list));
  // The service's worker must also be idle, or its pending recordings would change the object
  // count.
  EXPECT_TRUE(testing_support::PumpUntil([&] { return pictures->Worker()->Idle(); }));

  // The probe counts live objects exactly: one object left over per round would show as 40.
  testing_support::ExpectNoGdiLeak(
      [&] {
        // Forty rounds inside the probe.
        for (int i = 0; i < 40; ++i) round();
      },
      5, 20);
}

}  // namespace
