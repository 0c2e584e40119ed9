#include "update/update_check.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "launch/command_lookup.h"
#include "launch/s_exec.h"
#include "diag/trace.h"
#include "settings/ri_store.h"
#include "settings/shared_trust.h"
#include "settings/user_store.h"
#include "update/download.h"
#include "update/html_normalize.h"
#include "update/local_names.h"
#include "util/environment.h"
#include "util/encoded_file.h"
#include "util/file_system.h"
#include "util/replace_all.h"
#include "util/stop_signal.h"
#include "util/strings.h"
#include "util/text_file.h"
#include "util/work_folder.h"
#include "win/handles.h"
#include "win/seams.h"

namespace {

constexpr wchar_t kStore[] = L"Tool";
constexpr wchar_t kGroup[] = L"IR_update";
constexpr wchar_t kCount[] = L"update count";
constexpr int kDefaultCount = 3;
constexpr int kOpenAfter = 5;

void ErrorLine(const std::wstring& text) {
  std::fwprintf(stderr, L"%ls\n", text.c_str());
  std::fflush(stderr);
}

// Whether this run has traced a refused server name already.
bool& ServerRefused() {
  static bool refused = false;
  static seams::ProcessState reset([] { refused = false; });
  return refused;
}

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

// "fc /U old new > difference": run directly, no window, its output into the file.
void WriteDifference(const std::wstring& fc, const std::wstring& oldFile, const std::wstring& newFile,
                     const std::wstring& diffFile) {
  win::FileHandle out(::CreateFileW(diffFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!out) return;
  RunHidden(fc, L"/U " + Quoted(oldFile) + L" " + Quoted(newFile), FolderPart(diffFile), out.get());
}

// "type difference" onto the standard output, in the difference's folder so that the line
// names the file alone.
void TypeDifference(const std::wstring& diffFile) {
  std::fflush(stdout);
  RunHidden(CommandProcessorPath(), L"/d /c type " + Quoted(FileNamePart(diffFile)), FolderPart(diffFile),
            ::GetStdHandle(STD_OUTPUT_HANDLE));
}

std::wstring WithoutEmptyLines(const std::wstring& text) {
  std::vector<std::wstring> kept;
  for (std::wstring& line : SplitLines(text))
    if (!line.empty()) kept.push_back(std::move(line));
  return JoinLines(kept);
}

// A value that says where the browser goes: from the store "Tool" when it is the user's own (in
// the registry) or a file only the administrators can write, else from the user's own values.
std::wstring AddressSetting(const wchar_t* name, const wchar_t* def) {
  RI_env store(kStore);
  if (store.RegistryMode() || SharedFileTrusted(store.IniPath())) return store.GetText(kGroup, name, def);
  return UserStoreText(kStore, kGroup, name, def);
}

// The server as it stands in the store, without the one trailing separator it may carry.
std::wstring StoredServer(const wchar_t* def) {
  std::wstring server = AddressSetting(L"server_name", def);
  if (!server.empty() && IsSeparator(server.back())) server.pop_back();
  return server;
}

}  // namespace

bool ValidServerName(const std::wstring& server) {
  const size_t colon = server.find(L':');
  const std::wstring host = server.substr(0, colon);
  if (host.empty()) return false;
  for (wchar_t c : host)
    if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'.' || c == L'-'))
      return false;
  if (colon == std::wstring::npos) return true;
  const std::wstring port = server.substr(colon + 1);
  if (port.empty() || port.size() > 5) return false;
  unsigned value = 0;
  for (wchar_t c : port) {
    if (c < L'0' || c > L'9') return false;
    value = value * 10 + static_cast<unsigned>(c - L'0');
  }
  return value >= 1 && value <= 65535;
}

bool UpdateServerConfigured() {
  const std::wstring server = StoredServer(L"");
  // Blank is not named at all, and nothing is said about it.
  if (TrimSpace(server).empty()) return false;
  if (ValidServerName(server)) return true;
  if (!std::exchange(ServerRefused(), true)) Trace(L"Update server name refused, not a host name: " + server);
  return false;
}

std::wstring DiagnosticPath(const std::wstring& page) {
  const std::wstring path = ReplaceExtension(page, L"txt");
  // A page that is itself a ".txt" keeps its own file.
  return EqualsNoCase(path, page) ? ReplaceExtension(page, L"diag.txt") : path;
}

std::wstring UpdatePageAddress() {
  std::wstring server = StoredServer(kDefaultUpdateServer);
  // No address is made from anything but a host name and a port.
  if (!ValidServerName(server)) server = kDefaultUpdateServer;
  std::wstring path = AddressSetting(L"path_name", L"Fennic/download/");
  if (!path.empty() && IsSeparator(path.front())) path.erase(0, 1);
  std::wstring address = NormalizeSeparators(server + L"/" + path, L'/');
  if (address.empty() || !IsSeparator(address.front())) address = L"//" + address;
  if (!path.empty() && IsSeparator(path.back())) address += L"/";
  return address;
}

// The count is each user's own: another user's changes never open this user's browser.
int UpdateCount() {
  const uint32_t count = UserStoreNumber(kStore, kGroup, kCount, kDefaultCount);
  // A damaged value far beyond the threshold opens the page once and starts again.
  return count > kOpenAfter ? kOpenAfter + 1 : static_cast<int>(count);
}

bool SetUpdateCount(int count) { return SetUserStoreNumber(kStore, kGroup, kCount, static_cast<uint32_t>(count)); }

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
    ErrorLine(L"no update");
    return true;
  }
  const std::wstring fc = get_which(L"fc");
  if (!fc.empty()) {
    WriteDifference(fc, oldFile, newFile, diffFile);
    TypeDifference(diffFile);
  }
  return false;
}

bool PageChanged(const std::wstring& address) {
  const std::wstring local = LocalName(address);
  const std::wstring page = CachePath(address);
  const std::wstring previous = ReadTextFile(page);
  bool fetched = false;
  std::wstring backup;
  FetchPage(address, &fetched, &backup);
  const std::wstring fresh = fetched ? ReadTextFile(page) : std::wstring();
  // A body that reads as no text is no page either: the previous copy goes back.
  if (fetched && fresh.empty() && !backup.empty() && _wremove(page.c_str()) == 0)
    ::MoveFileW(backup.c_str(), page.c_str());
  if (fresh.empty()) {
    // Closed while it was fetched: as if the check had not begun.
    if (StopRaised()) return false;
    const std::wstring diagnostic = DiagnosticPath(page);
    const std::wstring text = address + L"\r\n" + local + L"\r\n" + diagnostic + L"\r\n";
    ErrorLine(text);
    WriteUnicodeText(diagnostic, text);
    // Nothing arrived: no change, and the previous copy stays for the next comparison.
    return false;
  }
  // Closed once the page was in: the previous copy goes back, so the next start compares and
  // counts this change. A check left running after the window's bounded wait must not reach
  // what the process's exit frees.
  if (StopRaised()) {
    if (!backup.empty() && _wremove(page.c_str()) == 0) ::MoveFileW(backup.c_str(), page.c_str());
    return false;
  }
  if (previous.empty()) {
    ErrorLine(L"new");
    return false;
  }
  if (SamePage(previous, fresh)) {
    ErrorLine(L"no update");
    return false;
  }
  return !ComparePages(previous, fresh);
}

UpdateOutcome RunUpdateCheck() {
  UpdateOutcome outcome;
  // Nobody configured a page: nobody is asked and nothing is written.
  if (!UpdateServerConfigured()) return outcome;
  const std::wstring address = UpdatePageAddress();
  const std::wstring page = CachePath(address);
  const int64_t now = seams::WallTime();
  const int64_t fetchedAt = FileExists(page) ? F_Stat(page).GetModifyTime() : 0;
  if (FormatTime(fetchedAt, L"%Y/%m/%d") == FormatTime(now, L"%Y/%m/%d")) return outcome;
  // A failed attempt leaves its diagnostic file: a dead server is asked once an hour.
  const std::wstring diagnostic = DiagnosticPath(page);
  if (FileExists(diagnostic)) {
    const int64_t failedAt = F_Stat(diagnostic).GetModifyTime();
    if (failedAt >= fetchedAt && now - failedAt < kRetryAfterSeconds && failedAt - now < kRetryAfterSeconds)
      return outcome;
  }
  outcome.ran = true;
  outcome.changed = PageChanged(address);
  if (outcome.changed && !StopRaised()) SetUpdateCount(UpdateCount() + 1);
  outcome.openPage = UpdateCount() > kOpenAfter;
  outcome.address = address;
  return outcome;
}

void OpenUpdatePage(const std::wstring& address) {
  S_Exec open;
  open.SetVerb(L"open");
  open.SetProgram(L"https:" + address);
  open.Run();  // a failure is reported by the launcher itself
  SetUpdateCount(0);
}

bool UpdateCheck() {
  const UpdateOutcome outcome = RunUpdateCheck();
  if (outcome.openPage) OpenUpdatePage(outcome.address);
  return outcome.changed;
}
