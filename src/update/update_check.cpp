#include "update/update_check.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "launch/command_lookup.h"
#include "launch/s_exec.h"
#include "settings/ri_store.h"
#include "update/download.h"
#include "update/html_normalize.h"
#include "update/local_names.h"
#include "util/environment.h"
#include "util/encoded_file.h"
#include "util/file_system.h"
#include "util/replace_all.h"
#include "util/strings.h"
#include "util/text_file.h"
#include "util/work_folder.h"
#include "win/seams.h"

namespace {

constexpr wchar_t kStore[] = L"Tool";
constexpr wchar_t kGroup[] = L"IR_update";
constexpr wchar_t kCount[] = L"update count";
constexpr int kDefaultCount = 3;
constexpr int kOpenAfter = 5;

void Line(const std::wstring& text) {
  std::fwprintf(stderr, L"%ls\n", text.c_str());
  std::fflush(stderr);
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

unsigned& ComparisonSerial() {
  static unsigned serial = 0;
  static seams::ProcessState reset([] { serial = 0; });
  return serial;
}

// "%H%M_" + serial (two digits at least) + ending, in the daily folder; the time read anew.
std::wstring ComparisonFile(unsigned serial, const wchar_t* ending) {
  wchar_t number[16];
  std::swprintf(number, 16, L"%02u", serial);
  return JoinFolder(GetDailyFolder(), FormatTime(seams::WallTime(), L"%H%M_") + number + ending);
}

std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

// The command processor takes the line after /c; the outer pair of quotes keeps the quoted
// paths inside it intact.
int RunCommand(const std::wstring& line) {
  std::fflush(stdout);
  std::fflush(stderr);
  return _wsystem((L"\"" + line + L"\"").c_str());
}

std::wstring WithoutEmptyLines(const std::wstring& text) {
  std::vector<std::wstring> kept;
  for (std::wstring& line : SplitLines(text))
    if (!line.empty()) kept.push_back(std::move(line));
  return JoinLines(kept);
}

}  // namespace

std::wstring UpdatePageAddress() {
  std::wstring server = RI_env(kStore).GetText(kGroup, L"server_name", kDefaultUpdateServer);
  std::wstring path = RI_env(kStore).GetText(kGroup, L"path_name", L"Fennic/download/");
  if (!path.empty() && IsSeparator(path.front())) path.erase(0, 1);
  if (!server.empty() && IsSeparator(server.back())) server.pop_back();
  std::wstring address = NormalizeSeparators(server + L"/" + path, L'/');
  if (address.empty() || !IsSeparator(address.front())) address = L"//" + address;
  if (!path.empty() && IsSeparator(path.back())) address += L"/";
  return address;
}

int UpdateCount() {
  return static_cast<int>(RI_env(kStore).GetNumber(std::wstring(kGroup), std::wstring(kCount), kDefaultCount));
}

bool SetUpdateCount(int count) { return RI_env(kStore).SetNumber(std::wstring(kGroup), std::wstring(kCount), count); }

bool SamePage(const std::wstring& a, const std::wstring& b) {
  return ReplaceAll(WithoutEmptyLines(a), L"https:", L"http:") == ReplaceAll(WithoutEmptyLines(b), L"https:", L"http:");
}

bool ComparePages(const std::wstring& a, const std::wstring& b) {
  const std::wstring na = NormalizeHtml(a), nb = NormalizeHtml(b);
  const unsigned serial = ++ComparisonSerial();
  const std::wstring oldFile = ComparisonFile(serial, L"o.txt");
  const std::wstring newFile = ComparisonFile(serial, L"n.txt");
  const std::wstring diffFile = ComparisonFile(serial, L"_.txt");
  SaveNormalized(oldFile, na);
  SaveNormalized(newFile, nb);
  if (FileExists(oldFile) && FileExists(newFile) && ReadTextFile(oldFile) == ReadTextFile(newFile)) {
    Line(L"no update");
    return true;
  }
  const std::wstring fc = get_which(L"fc");
  if (!fc.empty()) {
    RunCommand(Quoted(fc) + L" /U " + Quoted(oldFile) + L" " + Quoted(newFile) + L" > " + Quoted(diffFile));
    RunCommand(L"type " + Quoted(diffFile));
  }
  return false;
}

bool PageChanged(const std::wstring& address) {
  const std::wstring local = LocalName(address);
  const std::wstring page = CachePath(address);
  const std::wstring previous = ReadTextFile(page);
  bool fetched = false;
  FetchPage(address, &fetched);
  const std::wstring fresh = fetched ? ReadTextFile(page) : std::wstring();
  if (fresh.empty()) {
    const std::wstring diagnostic = ReplaceExtension(page, L"txt");
    const std::wstring text = address + L"\r\n" + local + L"\r\n" + diagnostic + L"\r\n";
    Line(text);
    WriteUnicodeText(diagnostic, text);
    // Nothing arrived: no change, and the previous copy stays for the next comparison.
    return false;
  }
  if (previous.empty()) {
    Line(L"new");
    return false;
  }
  if (SamePage(previous, fresh)) {
    Line(L"no update");
    return false;
  }
  return !ComparePages(previous, fresh);
}

bool UpdateCheck() {
  const std::wstring address = UpdatePageAddress();
  const std::wstring page = CachePath(address);
  const int64_t fetchedAt = FileExists(page) ? F_Stat(page).GetModifyTime() : 0;
  if (FormatTime(fetchedAt, L"%Y/%m/%d") == FormatTime(seams::WallTime(), L"%Y/%m/%d")) return false;
  const bool changed = PageChanged(address);
  if (changed) SetUpdateCount(UpdateCount() + 1);
  if (UpdateCount() > kOpenAfter) {
    S_Exec open;
    open.SetVerb(L"open");
    open.SetProgram(L"https:" + address);
    open.Run();  // a failure is reported by the launcher itself
    SetUpdateCount(0);
  }
  return changed;
}
