// The launcher's model built from a tree (the one walk that gives every folder's program list)
// against a bare FindFirstFileExW walk of the same tree: about 20,000 files in 2,000 folders,
// four levels deep, a tenth of them shortcuts and programs in mixed letter case.
#include <windows.h>

#include "bench_support.h"
#include "catalogue/launcher_model.h"

namespace {

constexpr int kBranch[] = {8, 8, 8, 3};  // folders per level: 8, 64, 512, 1536
constexpr int kFilesPerFolder = 9;

const wchar_t* Extension(int i) {
  static const wchar_t* programs[] = {L".lnk", L".EXE", L".Lnk", L".exe"};
  static const wchar_t* others[] = {L".txt", L".dat", L".ini"};
  return i % 10 == 0 ? programs[(i / 10) % 4] : others[i % 3];
}

int g_files = 0;
int g_folders = 0;

void MakeTree(const std::wstring& folder, int level) {
  for (int f = 0; f < kFilesPerFolder; ++f) {
    std::wstring path = folder + L"\\file" + std::to_wstring(g_files) + Extension(g_files);
    ++g_files;
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
  if (level == 4) return;
  for (int d = 0; d < kBranch[level]; ++d) {
    std::wstring sub = folder + L"\\Dir" + std::to_wstring(d);
    ::CreateDirectoryW(sub.c_str(), nullptr);
    ++g_folders;
    MakeTree(sub, level + 1);
  }
}

size_t BareWalk(const std::wstring& root) {
  size_t entries = 0;
  std::vector<std::wstring> queue{root};
  for (size_t i = 0; i < queue.size(); ++i) {
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileExW((queue[i] + L"\\*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr,
                                  FIND_FIRST_EX_LARGE_FETCH);
    if (h == INVALID_HANDLE_VALUE) continue;
    do {
      if (fd.cFileName[0] == L'.' && (!fd.cFileName[1] || (fd.cFileName[1] == L'.' && !fd.cFileName[2]))) continue;
      ++entries;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) queue.push_back(queue[i] + L"\\" + fd.cFileName);
    } while (::FindNextFileW(h, &fd));
    ::FindClose(h);
  }
  return entries;
}

}  // namespace

int wmain() {
  std::wstring root = bench::WorkFolder(L"tree");
  std::wstring marker = root + L"\\.complete";
  if (::GetFileAttributesW(marker.c_str()) == INVALID_FILE_ATTRIBUTES) {
    MakeTree(root, 0);
    HANDLE h = ::CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    std::printf("made tree: %d files in %d folders\n", g_files, g_folders);
  }

  CatalogueRoots roots;
  roots.commonPrograms = root + L"\\";
  size_t programs = 0, entries = 0, all = 0;
  auto [ours, bare] = bench::MedianPair(
      [&] {
        const LauncherModel model = LauncherModel::Build(roots);
        programs = model.ProgramsOf(model.FolderIndex(roots.commonPrograms)).size();
        all = model.AllPrograms().size();
      },
      [&] { entries = BareWalk(root); });
  std::printf("tree entries: %zu, programs listed: %zu, programs in the model: %zu\n", entries, programs, all);
  // One walk gives the deep folder's list and every other folder's: both pairs of figures
  // name that walk.
  bench::Print("catalogue_program_list_ms", ours);
  bench::Print("bare_findfirstfile_walk_ms", bare);
  bench::Print("catalogue_vs_bare_walk_ratio", ours / bare);
  bench::Print("catalogue_all_ms", ours);
  bench::Print("catalogue_all_vs_bare_walk_ratio", ours / bare);
  return 0;
}
