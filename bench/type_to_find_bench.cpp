// Matching typed text against a list's shown names, a character at a time: the matcher that
// also reads kana in romaji against the folded comparison alone, over the same 3,000 names.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "util/text_fold.h"
#include "util/typed_match.h"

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
  return 0;
}
