#include "pictures/metafile_recorder.h"
#include "pictures/network_names.h"
#include "pictures/cache_names.h"
#include "pictures/metafile_cache.h"

#include <gtest/gtest.h>
#include <psapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "file_bytes.h"
#include "gdi_probe.h"
#include "pictures/icon_image.h"
#include "pictures/memory_dc.h"
#include "scoped_override.h"
#include "temp_tree.h"
#include "util/environment.h"
#include "util/path_parts.h"
#include "util/work_folder.h"
#include "win/handles.h"

namespace {

using testing_support::TempTree;

std::wstring CacheRoot() { return MetafileCache().Base() + L"Cache.tmp\\CachMF\\"; }

struct CacheNameCase {
  const wchar_t* source;
  const wchar_t* below;  // the cache file below "Cache.tmp\CachMF"
};

TEST(CacheNames, SourcesMapToTheirBranchExtensionAndFlattenedName) {
  const CacheNameCase cases[] = {
      {L"C:\\Data\\photo.JPG", L"DIB\\JPG\\00256\\C__Data_photo.JPG.emf"},
      {L"D:\\Pics\\a b.png", L"DIB\\PNG\\00256\\D__Pics_a_b.png.emf"},
      {L"C:\\Program Files\\App\\app.exe", L"Other\\EXE\\C__Program_Files_App_app.exe.emf"},
      {L"C:\\Work\\", L"Other\\C__Work_.emf"},  // a folder has no extension level
      {L"C:\\x\\picture.emf", L"_MF\\EMF\\C__x_picture.emf"},  // no second extension
      {L"C:\\x\\old.WMF", L"_MF\\WMF\\C__x_old.WMF"},
      {L"C:\\x\\README", L"Other\\C__x_README.emf"},
      {L"C:\\x\\a.???", L"Other\\___\\C__x_a.___.emf"},
      {L"C:\\x\\a;b,c|d*e<f>.txt", L"Other\\TXT\\C__x_a.b.c.dxe(f).txt.emf"},
      {L"C:\\メモ\\ﾒﾓ帳.lnk", L"Other\\LNK\\C__メモ_ﾒﾓ帳.lnk.emf"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MetafileCache().CachePath(c.source), CacheRoot() + c.below) << testing::PrintToString(std::wstring(c.source));
}

TEST(CacheNames, MappedNetworkDriveIsFlattenedUnderItsNetworkName) {
  testing_support::ScopedOverride<NetworkNameSource> names(&SetNetworkNameSource, [](const std::wstring& drive) {
    return drive == L"X:" ? std::wstring(L"\\\\srv\\share") : std::wstring();
  });
  EXPECT_EQ(FlattenPath(L"X:\\Docs\\a.txt"), L"__srv_share_Docs_a.txt");
  EXPECT_EQ(MetafileCache().CachePath(L"X:\\Docs\\a.txt"), CacheRoot() + L"Other\\TXT\\__srv_share_Docs_a.txt.emf");
  EXPECT_EQ(FlattenPath(L"C:\\Docs\\a.txt"), L"C__Docs_a.txt");
}

// The temporary folder is asked of the system once, when the cache is made; a cache made later
// asks again.
TEST(CacheBase, IsTakenWhenTheCacheIsMadeAndKept) {
  testing_support::TempTree tree;
  const std::wstring folder = tree.Folder(L"other temp");
  wchar_t saved[MAX_PATH]{};
  const bool hadTmp = ::GetEnvironmentVariableW(L"TMP", saved, MAX_PATH) > 0;
  const std::wstring before = MetafileCache().Base();
  ::SetEnvironmentVariableW(L"TMP", folder.c_str());
  MetafileCache cache;
  ::SetEnvironmentVariableW(L"TMP", hadTmp ? saved : nullptr);
  EXPECT_EQ(cache.Base(), folder) << "asked of the system when made";
  EXPECT_EQ(cache.CachePath(L"C:\\Docs\\a.txt"), folder + L"Cache.tmp\\CachMF\\Other\\TXT\\C__Docs_a.txt.emf")
      << "and answered from";
  EXPECT_EQ(MetafileCache().Base(), before);
}

TEST(CacheKeys, LongPathsKeepTheirLastLevels) {
  // 120 columns ending in Tools\bin\run.exe.
  std::wstring prefix = L"C:\\" + std::wstring(120 - 3 - 18, L'p') + L"\\";
  std::wstring path = prefix + L"Tools\\bin\\run.exe";
  ASSERT_EQ(ColumnWidth(path), 120);
  EXPECT_EQ(ShortenCacheKey(path), L"Tools\\bin\\run.exe");
  EXPECT_EQ(ShortenCacheKey(L"C:\\short\\path.exe"), L"C:\\short\\path.exe");

  // A 40-character grandparent is cut to 30 columns.
  std::wstring g40(40, L'G');
  EXPECT_EQ(ShortenCacheKey(L"C:\\" + std::wstring(60, L'x') + L"\\" + g40 + L"\\bin\\run.exe"),
            std::wstring(30, L'G') + L"\\bin\\run.exe");

  // A parent and name of 100 columns or more leave the name alone.
  std::wstring longParent(95, L'P');
  EXPECT_EQ(ShortenCacheKey(L"C:\\a\\" + longParent + L"\\run.exe"), L"run.exe");
}

TEST(CacheKeys, FitToColumnsCountsWideCharactersTwiceAndPadsToThirty) {
  struct Case {
    std::wstring in, out;
  } cases[] = {
      {L"short", L"short" + std::wstring(25, L' ')},
      {std::wstring(40, L'G'), std::wstring(30, L'G')},
      // 1 + 15 wide characters = 31 columns: the last one goes, a space fills the 30th column.
      {L"a" + std::wstring(15, L'ア'), L"a" + std::wstring(14, L'ア') + L" "},
      {std::wstring(20, L'ｱ'), std::wstring(20, L'ｱ') + std::wstring(10, L' ')},  // half-width: one column
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FitToColumns(c.in), c.out);
    EXPECT_EQ(ColumnWidth(FitToColumns(c.in)), 30);
  }
}

TEST(CacheFolders, FolderThatCannotBeMadeGluesTheNameToTheRoot) {
  std::wstring blocker = MetafileCache().Base() + L"KelpaTestCache.tmp";
  HANDLE h = ::CreateFileW(blocker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ::CloseHandle(h);
  EXPECT_EQ(MetafileCache().Folder(L"KelpaTestCache.tmp", {L"CachMF", L"Other", L"EXE"}), blocker);
  ::DeleteFileW(blocker.c_str());
  EXPECT_EQ(IsImageExtension(L"JPG"), true);
  EXPECT_EQ(IsImageExtension(L"jpeg"), false);
}

TEST(MetafilePath, MissingPathsGoToTheDailyFolder) {
  // Noon (UTC) of 15 November 2023: the same day in every time zone of the machines that run this.
  testing_support::FakeClock clock(1'700'049'600);
  std::wstring daily = GetDailyFolder();
  EXPECT_EQ(daily, GetWorkFolder() + L"20231115\\");
  EXPECT_NE(::GetFileAttributesW(daily.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(MetafileCache().MetafilePath(L"C:\\nowhere\\name.exe"), daily + L"name.emf");
  // A 300-character path that cannot exist still gets a short daily name.
  std::wstring longPath = L"C:\\" + std::wstring(290, L'q') + L"\\long.lnk";
  EXPECT_EQ(MetafileCache().MetafilePath(longPath), daily + L"long.emf");
  ::RemoveDirectoryW(daily.c_str());  // the made-up day's folder, when it stayed empty
}

TEST(MetafilePath, PictureBesideTheSourceWinsOnlyUntilACacheFileExists) {
  TempTree t;
  std::wstring png = t.File(L"img\\a.png");
  std::wstring cache = MetafileCache().CachePath(png);
  ::DeleteFileW(cache.c_str());
  EXPECT_EQ(MetafileCache().MetafilePath(png), cache);  // nothing yet: where it will be recorded

  std::wstring sameName = t.File(L"img\\a.emf");  // x.emf next to x.png
  EXPECT_EQ(MetafileCache().MetafilePath(png), sameName);
  std::wstring beside = t.File(L"img\\a.png.emf");  // x.png.emf comes before x.emf
  EXPECT_EQ(MetafileCache().MetafilePath(png), beside);

  RecordIconMetafile(png, cache);
  EXPECT_EQ(MetafileCache().MetafilePath(png), cache);
  ::DeleteFileW(cache.c_str());
}

// Pixels of a cell that are not the light grey background.
int PaintedPixels(const std::wstring& metafile, int cell) {
  Memory_DC target;
  target.Create({cell, cell}, 24);
  DrawMetafile(target.GetDC(), metafile, RECT{0, 0, cell, cell});
  ::GdiFlush();
  int painted = 0;
  for (int y = 0; y < cell; ++y)
    for (int x = 0; x < cell; ++x)
      if (::GetPixel(target.GetDC(), x, y) != RGB(224, 224, 224)) ++painted;
  return painted;
}

std::wstring Notepad() {
  wchar_t windows[MAX_PATH]{};
  ::GetWindowsDirectoryW(windows, MAX_PATH);
  return std::wstring(windows) + L"\\notepad.exe";
}

TEST(RecordIconMetafile, RecordsARealPictureThatReplaysIntoACell) {
  TempTree t;
  std::wstring emf = t.Path(L"notepad.emf");
  EXPECT_TRUE(RecordIconMetafile(Notepad(), emf));
  ASSERT_NE(::GetFileAttributesW(emf.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_GT(PaintedPixels(emf, 32), 50) << "the icon did not reach the cell";

  // A source that does not exist gives an empty picture: the file, but only grey.
  std::wstring none = t.Path(L"none.emf");
  EXPECT_TRUE(RecordIconMetafile(t.Path(L"no such.exe"), none));
  EXPECT_NE(::GetFileAttributesW(none.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(PaintedPixels(none, 32), 0);

  // A recording that cannot be opened leaves no file and reports nothing.
  std::wstring blocked = t.Path(L"missing folder\\x.emf");
  EXPECT_TRUE(RecordIconMetafile(Notepad(), blocked));
  EXPECT_EQ(::GetFileAttributesW(blocked.c_str()), INVALID_FILE_ATTRIBUTES);
}

// What a recording held when it was drawn straight into the file's own recording context.
std::string RecordedStraightIntoTheFile(const std::wstring& source, const std::wstring& file) {
  {
    E_MetaF recorder;
    recorder.SetFileName(file);
    if (!recorder.Create(nullptr)) return "<not recorded>";
    D_Image image;
    image.SetPath(source);
    image.Draw(recorder.GetDC(), RECT{0, 0, 512, 512});
  }
  return testing_support::ReadBytes(file);
}

std::wstring MakeShortcut(const std::wstring& lnk, const std::wstring& target) {
  win::CoInit com;
  win::ComPtr<IShellLinkW> link;
  win::ComPtr<IPersistFile> file;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void())) ||
      FAILED(link->SetPath(target.c_str())) ||
      FAILED(link->QueryInterface(IID_IPersistFile, file.put_void())) || FAILED(file->Save(lnk.c_str(), TRUE)))
    return L"";
  return lnk;
}

// A 32 x 32 icon of 16 colours with a mask and no alpha: a square of colour in a clear frame.
std::string SixteenColourIcon() {
  std::string icon("\0\0\1\0\1\0" "\x20\x20\x10\0\1\0\4\0" "\xE8\2\0\0" "\x16\0\0\0", 22);
  BITMAPINFOHEADER header{sizeof header, 32, 64, 1, 4, BI_RGB, 0, 0, 0, 16, 0};
  icon.append(reinterpret_cast<const char*>(&header), sizeof header);
  for (int i = 0; i < 16; ++i) icon.append({static_cast<char>(i * 16), static_cast<char>(255 - i * 16), '\x80', '\0'});
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 16; ++x) icon += static_cast<char>(((x + y) % 15 + 1) * 0x11);
  for (int y = 0; y < 32; ++y)
    icon += (y < 8 || y >= 24) ? std::string("\xFF\xFF\xFF\xFF", 4) : std::string("\xFF\0\0\xFF", 4);
  return icon;
}

// Recording in memory and renaming the written file into place must not change a byte of
// what the list replays later, whatever the source is.
TEST(RecordIconMetafile, WritesTheSameBytesAsARecordingStraightIntoTheFile) {
  TempTree t;
  const std::wstring copied = t.Path(L"src\\tool.exe");
  t.Folder(L"src");
  ASSERT_TRUE(::CopyFileW(Notepad().c_str(), copied.c_str(), FALSE));
  static const char kPng[] =  // one pixel
      "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D"
      "\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01"
      "\x08\x06\x00\x00\x00\x1F\x15\xC4\x89\x00\x00\x00"
      "\x0D\x49\x44\x41\x54\x78\x9C\x63\xF8\xCF\xC0\xF0"
      "\x1F\x00\x05\x00\x01\xFF\x89\x99\x3D\x1D\x00\x00"
      "\x00\x00\x49\x45\x4E\x44\xAE\x42\x60\x82";
  const std::string png(kPng, sizeof kPng - 1);
  struct Case {
    const wchar_t* kind;
    std::wstring source;
    bool drawn;
  };
  const Case cases[] = {
      {L"program in the Windows folder", Notepad(), true},
      {L"program of its own folder", copied, true},
      {L"shortcut", MakeShortcut(t.Path(L"src\\tool.lnk"), copied), true},
      {L"empty shortcut", t.File(L"src\\broken.lnk", ""), true},
      {L"text", t.File(L"src\\read me.txt", "text"), true},
      {L"picture", t.File(L"src\\dot.png", png), true},
      {L"icon file without alpha", t.File(L"src\\square.ico", SixteenColourIcon()), true},
      {L"folder", t.Folder(L"src\\sub").substr(0, t.Path(L"src\\sub").size()), true},
      {L"folder written with its last backslash", t.Folder(L"src\\sub"), true},
      {L"missing file", t.Path(L"src\\no such.exe"), false},
  };
  t.Folder(L"new");
  t.Folder(L"old");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.kind)));
    ASSERT_FALSE(c.source.empty());
    const std::wstring recorded = t.File(L"new\\" + std::to_wstring(++n) + L".emf", "stale");  // replaced
    RecordIconMetafile(c.source, recorded);
    const std::string bytes = testing_support::ReadBytes(recorded);
    EXPECT_EQ(bytes, RecordedStraightIntoTheFile(c.source, t.Path(L"old\\" + std::to_wstring(n) + L".emf")));
    EXPECT_EQ(PaintedPixels(recorded, 32) > 50, c.drawn);
  }
}

// What a recording of the shell's own large icon for the path holds: the shell asked by name.
std::string RecordedFromTheShellByPath(const std::wstring& source) {
  win::MetafileRecording recording(::CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr));
  SHFILEINFOW info{};
  if (!recording || !::SHGetFileInfoW(source.c_str(), 0, &info, sizeof info, SHGFI_ICON)) return "<no icon>";
  win::Icon icon(info.hIcon);
  DrawIconFit(recording.get(), RECT{0, 0, 512, 512}, icon.get());
  win::EnhMetaFile picture = win::FinishRecording(recording);
  std::string bytes(picture ? ::GetEnhMetaFileBits(picture.get(), 0, nullptr) : 0, '\0');
  if (bytes.empty()) return "<not recorded>";
  ::GetEnhMetaFileBits(picture.get(), static_cast<UINT>(bytes.size()), reinterpret_cast<BYTE*>(bytes.data()));
  return bytes;
}

// The icon is asked of the shell by the file's place in the folder already bound, not by its
// path: the picture must be the very one the shell gives for the path, on a thread that keeps
// its folder and on one that does not.
TEST(RecordIconMetafile, TheIconFoundThroughItsFolderIsTheOneTheShellGivesForThePath) {
  win::CoInit com;
  TempTree t;
  t.Folder(L"src");
  const std::wstring copied = t.Path(L"src\\tool.exe");
  ASSERT_TRUE(::CopyFileW(Notepad().c_str(), copied.c_str(), FALSE));
  struct Case {
    const wchar_t* kind;
    std::wstring source;
  };
  const Case cases[] = {
      {L"program in the Windows folder", Notepad()},
      {L"program of its own folder", copied},
      {L"shortcut", MakeShortcut(t.Path(L"src\\tool.lnk"), copied)},
      {L"second shortcut to the same program", MakeShortcut(t.Path(L"src\\tool 2.lnk"), copied)},
      {L"shortcut to a program elsewhere", MakeShortcut(t.Path(L"src\\notepad.lnk"), Notepad())},
      {L"empty shortcut", t.File(L"src\\broken.lnk", "")},
      {L"text", t.File(L"src\\read me.txt", "text")},
      {L"icon file without alpha", t.File(L"src\\square.ico", SixteenColourIcon())},
      {L"folder", t.Folder(L"src\\sub").substr(0, t.Path(L"src\\sub").size())},
  };
  for (bool reuse : {false, true}) {
    std::optional<ShellFolderReuse> kept;
    if (reuse) kept.emplace();
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::PrintToString(std::wstring(c.kind)) + (reuse ? " (folder kept)" : ""));
      ASSERT_FALSE(c.source.empty());
      const std::wstring recorded = t.Path(L"recorded.emf");
      ::DeleteFileW(recorded.c_str());
      RecordIconMetafile(c.source, recorded);
      EXPECT_EQ(testing_support::ReadBytes(recorded), RecordedFromTheShellByPath(c.source));
    }
  }
}

// A thread that records one picture after another keeps its reference for recordings a second
// and then makes it again: every picture stays the very one made against the display, and the
// contexts made again are let go.
TEST(RecordingReuse, AReferenceMadeAgainEverySecondRecordsTheSameBytesAndLeaksNothing) {
  win::CoInit com;
  TempTree t;
  t.Folder(L"src");
  const std::wstring sources[] = {Notepad(), MakeShortcut(t.Path(L"src\\notepad.lnk"), Notepad()),
                                  t.File(L"src\\square.ico", SixteenColourIcon())};
  std::vector<std::string> expected;
  for (const std::wstring& source : sources) expected.push_back(RecordedFromTheShellByPath(source));
  const std::wstring recorded = t.Path(L"recorded.emf");
  testing_support::FakeClock clock;
  RecordingReuse reuse;
  for (uint64_t step : {0u, 1u, 999u, 1u, 5000u}) {
    clock.AdvanceMs(step);
    for (size_t i = 0; i < std::size(sources); ++i) {
      SCOPED_TRACE(testing::PrintToString(sources[i]) + " after " + std::to_string(step) + " ms");
      ::DeleteFileW(recorded.c_str());
      RecordIconMetafile(sources[i], recorded);
      EXPECT_EQ(testing_support::ReadBytes(recorded), expected[i]);
    }
  }
  testing_support::ExpectNoGdiLeak(
      [&] {
        for (int i = 0; i < 200; ++i) {
          clock.AdvanceMs(1000);
          RecordIconMetafile(Notepad(), recorded);
        }
      },
      5, 100);
}

// A fill's look-ups answer from a listing of the folder once it has asked about enough names
// in it: the answers are the status query's, whatever form the name takes.
TEST(FolderListingScope, LookUpsAnswerAsTheStatusQueryDoes) {
  TempTree t;
  const std::wstring longName = t.File(L"dir\\A Long Program Name.exe");
  t.File(L"dir\\MixedCase.exe");
  t.File(L"dir\\.leading.exe");
  std::vector<std::wstring> fillers;
  for (int i = 0; i < 12; ++i) fillers.push_back(t.File(L"dir\\filler" + std::to_wstring(i) + L".exe"));
  wchar_t shortForm[MAX_PATH]{};
  ::GetShortPathNameW(longName.c_str(), shortForm, MAX_PATH);
  const std::vector<std::wstring> asked{shortForm,
                                        t.Path(L"dir\\MIXEDCASE.EXE"),
                                        t.Path(L"dir\\mixedcase.exe"),
                                        t.Path(L"dir\\.leading.exe"),
                                        t.Path(L"dir\\MixedCase.exe."),
                                        t.Path(L"dir\\MixedCase.exe "),
                                        t.Path(L"dir\\missing.exe"),
                                        t.Path(L"dir\\filler3.exe\\inside.exe")};
  std::vector<bool> expected;
  for (const auto& p : asked) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    expected.push_back(::GetFileAttributesExW(p.c_str(), GetFileExInfoStandard, &data) != FALSE);
  }
  ASSERT_TRUE(expected[0] && expected[1] && !expected[6]) << "the fixture is not as meant";
  auto answers = [&] {
    std::vector<bool> found;
    for (const auto& p : asked) found.push_back(MetafileCache().LookUp(p).inCache);
    return found;
  };
  EXPECT_EQ(answers(), expected) << "without a listing";
  FolderListingScope outer;
  EXPECT_EQ(answers(), expected) << "the first names of a folder";
  for (const auto& f : fillers) EXPECT_TRUE(MetafileCache().LookUp(f).inCache);
  EXPECT_EQ(answers(), expected) << "from the folder's listing";
  FolderListingScope inner;
  EXPECT_EQ(answers(), expected) << "in a nested scope";
}

// Sets a folder's last write to when, as a FILETIME number.
void SetFolderWrite(const std::wstring& folder, ULONGLONG when) {
  win::FileHandle dir(::CreateFileW(folder.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  ASSERT_TRUE(dir);
  const FILETIME t{static_cast<DWORD>(when), static_cast<DWORD>(when >> 32)};
  ASSERT_TRUE(::SetFileTime(dir.get(), nullptr, nullptr, &t));
}

// A cache folder's listing serves the next fills while the folder's last write stays, unless
// that write came too shortly before the listing (a change in the same clock tick).
TEST(FolderListingScope, ACacheFolderListingIsKeptWhileTheFolderStaysAsItWas) {
  TempTree t;
  FILETIME nowTime{};
  ::GetSystemTimeAsFileTime(&nowTime);
  const ULONGLONG now = (static_cast<ULONGLONG>(nowTime.dwHighDateTime) << 32) | nowTime.dwLowDateTime;
  const struct {
    const char* name;
    ULONGLONG folderWrite;
    bool kept;
  } cases[] = {{"written a minute before", now - 600000000ULL, true},
               {"written as it is listed", now + 100000000ULL, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MetafileCache cache;  // what one run keeps from one fill to the next
    // An extension of this process and case alone: a cache folder no other test lists.
    const std::wstring ext = L".kl" + std::to_wstring(::GetCurrentProcessId()) + (c.kept ? L"a" : L"b");
    std::vector<std::wstring> sources;
    for (int i = 0; i < 10; ++i) sources.push_back(t.File(L"kept\\s" + std::to_wstring(i) + ext));
    for (const auto& s : sources) RecordIconMetafile(s, cache.CachePath(s));
    const std::wstring folder = FolderPart(cache.CachePath(sources[0]));
    SetFolderWrite(folder, c.folderWrite);
    {
      FolderListingScope fill;
      for (const auto& s : sources) EXPECT_TRUE(cache.LookUp(s).exists);
    }
    // A picture gone while the folder shows no change: only a new listing sees it.
    ASSERT_TRUE(::DeleteFileW(cache.CachePath(sources[0]).c_str()));
    SetFolderWrite(folder, c.folderWrite);
    {
      FolderListingScope fill;
      EXPECT_EQ(cache.LookUp(sources[0]).exists, c.kept);
    }
    // The folder written since: listed again.
    SetFolderWrite(folder, now + 10000000ULL);
    {
      FolderListingScope fill;
      EXPECT_FALSE(cache.LookUp(sources[0]).exists);
      for (size_t i = 1; i < sources.size(); ++i) EXPECT_TRUE(cache.LookUp(sources[i]).exists);
    }
    for (const auto& s : sources) ::DeleteFileW(cache.CachePath(s).c_str());
    ::RemoveDirectoryW(folder.c_str());
  }
}

// A half-written picture left by a recording that never finished goes when its folder is next
// listed; one that may still be written by another running copy stays.
TEST(FolderListingScope, AListedCacheFolderLosesThePartsOfRecordingsThatNeverFinished) {
  TempTree t;
  MetafileCache cache;
  const std::wstring ext = L".kp" + std::to_wstring(::GetCurrentProcessId());
  std::vector<std::wstring> sources;
  for (int i = 0; i < 10; ++i) sources.push_back(t.File(L"parts\\s" + std::to_wstring(i) + ext));
  for (const auto& s : sources) RecordIconMetafile(s, cache.CachePath(s));
  const std::wstring stale = cache.CachePath(sources[0]) + L".4242.part";
  const std::wstring fresh = cache.CachePath(sources[1]) + L".4343.part";
  for (const auto& part : {stale, fresh}) ASSERT_TRUE(testing_support::WriteBytes(part, "half a picture"));
  FILETIME nowTime{};
  ::GetSystemTimeAsFileTime(&nowTime);
  ULARGE_INTEGER old{{nowTime.dwLowDateTime, nowTime.dwHighDateTime}};
  old.QuadPart -= 2 * 60 * 10000000ULL;  // two minutes ago
  {
    win::FileHandle file(::CreateFileW(stale.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file);
    const FILETIME when{old.LowPart, old.HighPart};
    ASSERT_TRUE(::SetFileTime(file.get(), nullptr, nullptr, &when));
  }
  {
    FolderListingScope fill;
    for (const auto& s : sources) EXPECT_TRUE(cache.LookUp(s).exists);
  }
  EXPECT_EQ(::GetFileAttributesW(stale.c_str()), INVALID_FILE_ATTRIBUTES) << "the left-over part stayed";
  EXPECT_NE(::GetFileAttributesW(fresh.c_str()), INVALID_FILE_ATTRIBUTES) << "a part being written went";
  ::DeleteFileW(fresh.c_str());
  for (const auto& s : sources) ::DeleteFileW(cache.CachePath(s).c_str());
  ::RemoveDirectoryW(FolderPart(cache.CachePath(sources[0])).c_str());
}

// A recording goes in place only when it is whole: one that cannot replace the old file
// leaves that file, its mark as unplayable and no part of itself behind.
TEST(MetafileCache, ARecordingThatCannotReplaceTheFileKeepsItsMarkAndLeavesNothing) {
  TempTree t;
  MetafileCache cache;
  const std::wstring damaged = t.File(L"pictures\\damaged.emf", std::string(300, 'x'));
  Memory_DC canvas;
  ASSERT_TRUE(canvas.Create({32, 32}, 24));
  (void)RenderMetafile(canvas.GetDC(), damaged, RECT{0, 0, 20, 18}, kPictureBackground, cache.Unplayable().get());
  ASSERT_TRUE(cache.Unplayable()->Contains(damaged));
  auto partFiles = [&] {
    WIN32_FIND_DATAW data{};
    win::FindHandle find(::FindFirstFileW(t.Path(L"pictures\\*.part").c_str(), &data));
    return static_cast<bool>(find);
  };
  {
    // Another program reads the file and lets nobody replace it.
    win::FileHandle reader(
        ::CreateFileW(damaged.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(reader);
    cache.Record(Notepad(), damaged);
  }
  EXPECT_TRUE(cache.Unplayable()->Contains(damaged));
  WIN32_FILE_ATTRIBUTE_DATA kept{};
  ASSERT_TRUE(::GetFileAttributesExW(damaged.c_str(), GetFileExInfoStandard, &kept));
  EXPECT_EQ(kept.nFileSizeLow, 300u) << "the file was replaced";
  EXPECT_FALSE(partFiles());

  cache.Record(Notepad(), damaged);
  EXPECT_FALSE(cache.Unplayable()->Contains(damaged));
  EXPECT_GT(PaintedPixels(damaged, 32), 50);
  EXPECT_FALSE(partFiles());
}

// A file the shell has no thumbnail for is drawn with its icon, which is loaded once and
// kept until Reset.
TEST(D_Image, FallsBackToTheIconAndKeepsItUntilReset) {
  TempTree t;
  const std::wstring plain = t.File(L"no thumbnail.kelpa-none", "text");
  ASSERT_EQ(ExtractThumbnail(plain, 64, 64), nullptr) << "the shell offers a thumbnail; pick another file";
  D_Image image;
  image.SetPath(plain);
  Memory_DC target;
  ASSERT_TRUE(target.Create({64, 64}, 24));
  target.Fill(0x40);
  EXPECT_TRUE(image.Draw(target.GetDC(), RECT{0, 0, 64, 64}));
  EXPECT_EQ(image.Bitmap(), nullptr);
  const HICON icon = image.Icon();
  ASSERT_NE(icon, nullptr) << "no icon was taken";
  ::GdiFlush();
  int painted = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) painted += ::GetPixel(target.GetDC(), x, y) != RGB(0x40, 0x40, 0x40);
  EXPECT_GT(painted, 100) << "the icon did not reach the target";

  EXPECT_TRUE(image.Draw(target.GetDC(), RECT{0, 0, 32, 32}));
  EXPECT_EQ(image.Icon(), icon) << "the icon was loaded again";
  image.Reset();
  EXPECT_EQ(image.Icon(), nullptr);
  EXPECT_EQ(image.GetPath(), L"");
  EXPECT_FALSE(image.Draw(target.GetDC(), RECT{0, 0, 64, 64}));  // no path
}

TEST(IconFitting, ProportionsAreKeptAndCentred) {
  SIZE s = FitSize(32, 16, 64, 64);
  EXPECT_EQ(s.cx, 64);
  EXPECT_EQ(s.cy, 32);
  s = FitSize(16, 32, 64, 40);
  EXPECT_EQ(s.cx, 20);
  EXPECT_EQ(s.cy, 40);
  EXPECT_EQ(GetBitmapSize(nullptr).cx, 0);
}

void RecordAndReplay(const std::wstring& emf, int times) {
  for (int i = 0; i < times; ++i) {
    RecordIconMetafile(Notepad(), emf);
    Memory_DC target;
    target.Create({20, 20}, 24);
    DrawMetafile(target.GetDC(), emf, RECT{0, 0, 20, 20});
  }
}

TEST(RecordIconMetafile, RecordingAndReplayingLeakNoHandles) {
  TempTree t;
  std::wstring emf = t.Path(L"loop.emf");
  RecordAndReplay(emf, 2);  // the shell loads its own things once
  DWORD before = 0, after = 0;
  ::GetProcessHandleCount(::GetCurrentProcess(), &before);
  RecordAndReplay(emf, 300);
  ::GetProcessHandleCount(::GetCurrentProcess(), &after);
  EXPECT_LE(after, before + 5);
}

TEST(RecordIconMetafile, RecordingAndReplayingLeakNoGdiObjects) {
  TempTree t;
  std::wstring emf = t.Path(L"loop.emf");
  RecordAndReplay(emf, 2);
  testing_support::ExpectNoGdiLeak([&] { RecordAndReplay(emf, 300); }, 5, 100, testing_support::AlsoCount::kUserObjects);
}

}  // namespace
