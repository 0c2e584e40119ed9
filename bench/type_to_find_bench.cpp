// Matching typed text against a list's shown names, a character at a time: the matcher that
// also reads kana in romaji against the folded comparison alone, over the same 3,000 names;
// and a whole key press of the program list (its own folder, then every other folder, by name
// start, word start and initials, ranked by use) against a plain list box's LB_FINDSTRING over
// the same 20,000 names.
#include <windows.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "bench_support.h"
#include "catalogue/catalogue.h"
#include "catalogue/launcher_model.h"
#include "util/strings.h"
#include "listbox/type_to_find.h"
#include "util/text_fold.h"
#include "util/typed_match.h"
#include "util/use_record.h"

namespace {

std::vector<std::wstring> Names() {
  const wchar_t* stems[] = {L"Notepad",     L"メモ帳",      L"ゲームセンター", L"Control Panel", L"ｹﾞｰﾑ",
                            L"しゃしん",     L"チャット",     L"Visual Studio", L"電卓",         L"マップ",
                            L"ファイル管理", L"ジャンプ",     L"Windows メモ帳", L"ツール",       L"Acrobat Reader"};
  std::vector<std::wstring> names;
  for (int i = 0; i < 200; ++i)
    for (const wchar_t* stem : stems) names.push_back(std::wstring(stem) + L" " + std::to_wstring(i));
  return names;
}

// 20,000 programs in 100 folders of 200, made once and kept between runs.
constexpr int kFolders = 100, kPerFolder = 200;
const wchar_t* const kStems[] = {L"Visual Studio Code", L"PowerShell", L"Google Chrome", L"Notepad", L"メモ帳",
                                 L"ゲームセンター", L"Windows Media Player", L"7-Zip File Manager", L"Acrobat Reader",
                                 L"電卓", L"ファイル管理", L"Control Panel", L"Microsoft Word", L"Microsoft Excel",
                                 L"Paint", L"Uninstall", L"Readme", L"Help", L"ツール", L"Setup"};

std::wstring ProgramsTree() {
  const std::wstring root = bench::WorkFolder(L"find-20000") + L"\\Programs";
  const std::wstring done = bench::WorkFolder(L"find-20000") + L"\\made";
  if (::GetFileAttributesW(done.c_str()) != INVALID_FILE_ATTRIBUTES) return root;
  ::CreateDirectoryW(root.c_str(), nullptr);
  int n = 0;
  for (int f = 0; f < kFolders; ++f) {
    const std::wstring folder = root + L"\\Folder " + std::to_wstring(f);
    ::CreateDirectoryW(folder.c_str(), nullptr);
    for (int i = 0; i < kPerFolder; ++i, ++n) {
      const std::wstring path = folder + L"\\" + kStems[n % std::size(kStems)] + L" " + std::to_wstring(n) +
                                (n % 2 ? L".exe" : L".lnk");
      HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
  }
  HANDLE h = ::CreateFileW(done.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  return root;
}

void KeyPressBench() {
  CatalogueRoots roots;
  roots.commonPrograms = ProgramsTree() + L"\\";
  const LauncherModel model = LauncherModel::Build(roots);
  std::vector<std::wstring> names;
  for (const auto& p : model.AllPrograms()) names.push_back(p.name);
  const int selected = static_cast<int>(model.Folders().size() / 2);
  // The selected folder's list with its names prepared, as after its first key.
  const std::vector<std::wstring>& shown = model.ProgramsOf(selected);
  std::vector<NameKey> listKeys;
  for (const auto& path : shown) listKeys.emplace_back(FileTitle(path));
  // A record of a hundred programs used.
  UseRecord uses;
  for (size_t i = 0; i < model.AllPrograms().size(); i += model.AllPrograms().size() / 100)
    uses.Count(model.AllPrograms()[i].path);
  auto useOf = [&](int i) { return uses.Score(shown[static_cast<size_t>(i)]); };

  HWND list = ::CreateWindowExW(0, L"LISTBOX", L"", WS_POPUP | LBS_HASSTRINGS, 0, 0, 300, 300, nullptr, nullptr,
                                ::GetModuleHandleW(nullptr), nullptr);
  for (const auto& name : names) ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));

  // Hits and misses, each prefix one key press.
  const std::vector<std::wstring> typed = {L"z", L"zip", L"vsc", L"studio", L"ge-mu", L"memo", L"pow", L"dentaku",
                                           L"xq", L"uninst"};
  size_t ours = 0, bare = 0;
  auto findKeys = [&] {
    for (const auto& text : typed)
      for (size_t n = 1; n <= text.size(); ++n) {
        const std::wstring part = text.substr(0, n);
        const int here = RankedMatch(TypedPrefix(part), listKeys, -1, false, useOf);
        if (here >= 0)
          ++ours;
        else if (model.FindElsewhere(selected, part, &uses))
          ++ours;
      }
  };
  auto findString = [&] {
    for (const auto& text : typed)
      for (size_t n = 1; n <= text.size(); ++n) {
        const std::wstring part = text.substr(0, n);
        bare += ::SendMessageW(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(part.c_str())) !=
                LB_ERR;
      }
  };
  auto [key, findstring] = bench::MedianPair(findKeys, findString, 9);
  std::printf("programs: %zu in %zu folders, key presses found: %zu, LB_FINDSTRING found: %zu\n",
              names.size(), model.Folders().size(), ours, bare);
  bench::Print("find_key_ms", key);
  bench::Print("lb_findstring_ms", findstring);
  bench::Print("find_key_vs_lb_findstring_ratio", key / findstring);
  // Preparing every name, which the catalogue does behind the window.
  const double prepare = bench::TimeMs([&] {
    std::vector<NameKey> keys;
    keys.reserve(names.size());
    for (const auto& name : names) keys.emplace_back(name);
  });
  bench::Print("find_prepare_20000_names_ms", prepare);
  ::DestroyWindow(list);
}

}  // namespace

int wmain() {
  const std::vector<std::wstring> names = Names();
  const std::vector<std::wstring> typed = {L"memo", L"ge-mu", L"notepad", L"しゃ", L"ｹﾞｰ", L"zzz", L"chatto", L"WINDOWS"};
  size_t oursHits = 0, foldHits = 0;
  // Each prefix of each text is one typed character; every name is looked at, as a miss does.
  auto ours = [&] {
    for (const auto& text : typed)
      for (size_t n = 1; n <= text.size(); ++n) {
        const TypedPrefix prefix(std::wstring_view(text).substr(0, n));
        for (const auto& name : names) oursHits += prefix.Matches(name);
      }
  };
  auto fold = [&] {
    for (const auto& text : typed)
      for (size_t n = 1; n <= text.size(); ++n) {
        const std::wstring prefix = text.substr(0, n);
        for (const auto& name : names) foldHits += StartsWithFolded(name, prefix);
      }
  };
  auto [romaji, folded] = bench::MedianPair(ours, fold, 7);
  std::printf("names: %zu, matches with readings: %zu, folded only: %zu\n", names.size(), oursHits, foldHits);
  bench::Print("type_to_find_romaji_ms", romaji);
  bench::Print("type_to_find_fold_ms", folded);
  bench::Print("type_to_find_romaji_vs_fold_ratio", romaji / folded);
  KeyPressBench();
  return 0;
}
