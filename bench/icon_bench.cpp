// Shell pictures: replaying a cached picture into a list cell against drawing the icon
// directly; recording pictures and looking up existing ones, per 1,000 files.
#include <windows.h>
#include <shellapi.h>

#include <tuple>

#include "bench_support.h"
#include "pictures/metafile_recorder.h"
#include "pictures/metafile_cache.h"
#include "pictures/icon_image.h"
#include "pictures/memory_dc.h"
#include "pictures/picture_cache.h"
#include "win/handles.h"

namespace {

constexpr int kFiles = 200;
constexpr int kDraws = 300;

std::wstring Notepad() {
  wchar_t windows[MAX_PATH]{};
  ::GetWindowsDirectoryW(windows, MAX_PATH);
  return std::wstring(windows) + L"\\notepad.exe";
}

}  // namespace

int wmain() {
  // The picture cache of one run, as the program makes it at its start.
  MetafileCache cache;
  // Replay against DrawIconEx, into the same 20 x 20 cell of a screen-compatible bitmap.
  std::wstring source = Notepad();
  std::wstring emf = cache.MetafilePath(source);
  RecordIconMetafile(source, emf);
  SHFILEINFOW info{};
  ::SHGetFileInfoW(source.c_str(), 0, &info, sizeof info, SHGFI_ICON);
  win::Icon icon(info.hIcon);
  win::WindowDc screen(nullptr);
  win::MemoryDc dc(::CreateCompatibleDC(screen.get()));
  win::Bitmap bitmap(::CreateCompatibleBitmap(screen.get(), 64, 64));
  win::SelectedObject selected(dc.get(), bitmap.get());
  const RECT cell{2, 2, 22, 22};
  auto [replay, direct] = bench::MedianPair(
      [&] {
        for (int i = 0; i < kDraws; ++i) DrawMetafile(dc.get(), emf, cell);
      },
      [&] {
        for (int i = 0; i < kDraws; ++i) ::DrawIconEx(dc.get(), 2, 2, icon.get(), 20, 20, 0, nullptr, DI_NORMAL);
      });
  bench::Print("draw_metafile_cell_us", replay * 1000 / kDraws);
  bench::Print("draw_icon_cell_us", direct * 1000 / kDraws);
  bench::Print("draw_metafile_vs_drawiconex_ratio", replay / direct);

  // A cell as the painter draws it now: its one status query and the copy kept in memory.
  PictureCache pictures;
  auto [kept, iconAgain] = bench::MedianPair(
      [&] {
        for (int i = 0; i < kDraws; ++i) pictures.Draw(dc.get(), emf, QueryFileStamp(emf), cell);
      },
      [&] {
        for (int i = 0; i < kDraws; ++i) ::DrawIconEx(dc.get(), 2, 2, icon.get(), 20, 20, 0, nullptr, DI_NORMAL);
      });
  bench::Print("cached_picture_cell_us", kept * 1000 / kDraws);
  bench::Print("cached_picture_vs_drawiconex_ratio", kept / iconAgain);

  // Recording and looking up, over files of mixed kinds.
  std::wstring folder = bench::WorkFolder(L"icons");
  const wchar_t* kinds[] = {L".txt", L".exe", L".lnk", L".dat", L".png"};
  std::vector<std::wstring> files;
  for (int i = 0; i < kFiles; ++i) {
    files.push_back(folder + L"\\file" + std::to_wstring(i) + kinds[i % 5]);
    HANDLE h = ::CreateFileW(files.back().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
  double record = bench::TimeMs([&] {
    for (const auto& f : files) RecordIconMetafile(f, cache.MetafilePath(f));
  });
  bench::Print("record_icon_metafile_ms_per_1000_files", record * 1000 / kFiles);

  // One picture recorded against what the shell itself needs to show it: its icon, drawn. The
  // pictures are recorded as the picture worker records them: with COM of the thread's own, and
  // the shell folder bound last and the reference for recordings kept between pictures.
  std::vector<std::wstring> recordings;
  for (const auto& f : files) recordings.push_back(cache.MetafilePath(f));
  auto shellIcons = [&] {
    for (const auto& f : files) {
      SHFILEINFOW fileInfo{};
      if (::SHGetFileInfoW(f.c_str(), 0, &fileInfo, sizeof fileInfo, SHGFI_ICON) && fileInfo.hIcon) {
        ::DrawIconEx(dc.get(), 2, 2, fileInfo.hIcon, 20, 20, 0, nullptr, DI_NORMAL);
        ::DestroyIcon(fileInfo.hIcon);
      }
    }
  };
  auto recordAll = [&] {
    for (size_t i = 0; i < files.size(); ++i) RecordIconMetafile(files[i], recordings[i]);
  };
  {
    win::CoInit com;
    double recordOne = 0, shellOne = 0;
    {
      RecordingReuse reuse;
      std::tie(recordOne, shellOne) = bench::MedianPair(recordAll, shellIcons, 3);
    }
    bench::Print("record_one_picture_us", recordOne * 1000 / kFiles);
    bench::Print("shell_icon_and_draw_us", shellOne * 1000 / kFiles);
    bench::Print("record_vs_shell_icon_ratio", recordOne / shellOne);
    // The same where each picture binds its folder again (a thread without the worker's memory).
    auto [unkept, shellAgain] = bench::MedianPair(recordAll, shellIcons, 3);
    bench::Print("record_one_picture_folder_bound_each_time_us", unkept * 1000 / kFiles);
    bench::Print("record_folder_bound_each_time_vs_shell_icon_ratio", unkept / shellAgain);
  }

  size_t found = 0;
  auto [lookup, bare] = bench::MedianPair(
      [&] {
        for (const auto& f : files) found += cache.MetafilePath(f).size();
      },
      [&] {
        for (const auto& f : files) found += ::GetFileAttributesW(f.c_str()) != INVALID_FILE_ATTRIBUTES;
      });
  bench::Print("metafile_path_lookup_ms_per_1000_files", lookup * 1000 / kFiles);
  bench::Print("bare_existence_test_ms_per_1000_files", bare * 1000 / kFiles);
  bench::Print("lookup_vs_bare_existence_ratio", lookup / bare);
  return found == 0;  // keeps the loops from being dropped
}
