#include "update/download.h"

#include <windows.h>

#include <cstdio>

#include "update/local_names.h"
#include "update/user_agent.h"
#include "util/file_system.h"
#include "util/environment.h"
#include "util/stop_signal.h"
#include "util/strings.h"
#include "win/seams.h"

namespace {

int64_t SizeOf(const std::wstring& path) { return F_Stat(path).GetSize(); }

void Report(const UrlParts& parts, const std::wstring& text) {
  std::fwprintf(stderr, L"%ls\t%u\t%ls\n", parts.server.c_str(), parts.port, text.c_str());
  std::fflush(stderr);
}

// Beside the page file, unique in the process, so an abandoned transfer that still writes
// never meets a later one.
std::wstring TransferFileFor(const std::wstring& path) {
  static unsigned serial = 0;
  return path + L".~" + std::to_wstring(::GetCurrentProcessId()) + L"_" + std::to_wstring(++serial);
}

}  // namespace

bool ParseUrl(const std::wstring& url, UrlParts& parts) {
  const size_t colon = url.find(L':');
  if (colon == std::wstring::npos || url.compare(colon, 3, L"://") != 0) return false;
  const std::wstring scheme = ToLowerCase(url.substr(0, colon));
  if (scheme != L"http" && scheme != L"https") return false;
  const size_t hostStart = colon + 3;
  size_t hostEnd = url.find_first_of(L"/?#", hostStart);
  if (hostEnd == std::wstring::npos) hostEnd = url.size();
  std::wstring host = url.substr(hostStart, hostEnd - hostStart);
  if (host.find(L'@') != std::wstring::npos) return false;  // no credentials in the address
  UrlParts out;
  out.secure = scheme == L"https";
  out.port = out.secure ? 443 : 80;
  const size_t portSep = host.rfind(L':');
  if (portSep != std::wstring::npos && host.find(L']') == std::wstring::npos) {
    const std::wstring digits = host.substr(portSep + 1);
    host.resize(portSep);
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of(L"0123456789") != std::wstring::npos) return false;
    out.port = static_cast<unsigned>(std::stoul(digits));
    if (out.port == 0 || out.port > 65535) return false;
  }
  if (host.empty()) return false;
  out.server = host;
  out.object = hostEnd < url.size() ? url.substr(hostEnd) : L"/";
  out.object = out.object.substr(0, out.object.find(L'#'));  // a fragment is the browser's, never sent
  if (out.object.empty()) out.object = L"/";
  if (out.object.front() != L'/') out.object.insert(0, L"/");
  parts = out;
  return true;
}

bool HttpGet(const std::wstring& scheme, const std::wstring& address, const std::wstring& path) {
  // An empty page file holds nothing worth a backup of its own.
  if (FileExists(path) && SizeOf(path) == 0) _wremove(path.c_str());
  MoveAside(path);
  const std::wstring url = scheme + address;
  UrlParts parts;
  if (!ParseUrl(url, parts)) {
    std::fwprintf(stderr, L"Failed AfxParseURL |%ls\n", url.c_str());
    std::fflush(stderr);
    return false;
  }
  std::wstring agent = u_agent();  // built here, on the caller's thread
  // The login name at its end is not sent in clear text.
  const std::wstring login = GetUserLoginName();
  if (!parts.secure && !login.empty() && agent.size() >= login.size() &&
      agent.compare(agent.size() - login.size(), login.size(), login) == 0)
    agent.resize(agent.size() - login.size());
  while (!parts.secure && !agent.empty() && agent.back() == L' ') agent.pop_back();
  const std::wstring part = TransferFileFor(path);
  const TransferResult result = RunHttpTransfer(parts, agent, part);
  switch (result.status) {
    case TransferStatus::Done:
      // Only a whole body becomes the page file.
      if (::MoveFileExW(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
      _wremove(part.c_str());
      Report(parts, L"cannot write " + path);
      return false;
    case TransferStatus::NotSent:
      _wremove(part.c_str());
      Report(parts, L"SendRequest ... error" + (result.message.empty() ? L"" : L" " + result.message));
      return false;
    default:
      _wremove(part.c_str());
      Report(parts, result.message);
      return false;
  }
}

std::wstring FetchPage(const std::wstring& address, bool* fetched, std::wstring* previous) {
  const std::wstring net = NetworkPath(address);
  const std::wstring path = CachePath(address);
  std::wstring backup;
  const bool moved = MoveAside(path, &backup);
  bool tried = false;
  for (const wchar_t* scheme : {L"https:", L"http:"}) {
    if (SizeOf(path) != 0 || StopRaised()) break;
    HttpGet(scheme, net, path);
    tried = true;
  }
  const bool arrived = tried && SizeOf(path) > 0;
  // A fetch that brought nothing is no new page: the previous copy goes back, so that the next
  // check compares against it rather than against nothing.
  // An empty answer leaves no page file either: it would close the check for the whole day.
  if (!arrived && (moved || SizeOf(path) == 0)) _wremove(path.c_str());
  if (!arrived && moved) ::MoveFileW(backup.c_str(), path.c_str());
  if (arrived) PruneBackups(path, kBackupsKept);
  if (fetched) *fetched = arrived;
  if (previous) *previous = arrived && moved ? backup : std::wstring();
  return path;
}
