#include "pictures/network_names.h"

#include <windows.h>
#include <winnetwk.h>

#include <cwctype>
#include <map>
#include <mutex>

namespace {

std::wstring SystemNetworkName(const std::wstring& drive) {
  // Asking for a drive's type costs as much as a hundred existence tests; every look-up of a
  // picture asks, so each drive is asked once per run. What the system answered is kept for the
  // process (tests put a source of their own in place instead). Look-ups run on the picture
  // threads too, which may outlive the close: locked, and never destroyed.
  static std::mutex& lock = *new std::mutex;
  static auto& known = *new std::map<std::wstring, std::wstring>;
  std::wstring key = drive;
  for (auto& c : key) c = static_cast<wchar_t>(::towupper(c));
  {
    std::lock_guard<std::mutex> hold(lock);
    auto it = known.find(key);
    if (it != known.end()) return it->second;
  }
  std::wstring name;
  if (::GetDriveTypeW((key + L"\\").c_str()) == DRIVE_REMOTE) {
    wchar_t remote[MAX_PATH]{};
    DWORD size = MAX_PATH;
    if (::WNetGetConnectionW(key.c_str(), remote, &size) == NO_ERROR) name = remote;
  }
  std::lock_guard<std::mutex> hold(lock);
  known.emplace(key, name);
  return name;
}

NetworkNameSource& NetworkNames() {
  static NetworkNameSource& source = *new NetworkNameSource(&SystemNetworkName);  // never destroyed, as above
  return source;
}

}  // namespace

NetworkNameSource SetNetworkNameSource(NetworkNameSource source) {
  NetworkNameSource old = NetworkNames();
  NetworkNames() = source ? std::move(source) : NetworkNameSource(&SystemNetworkName);
  return old;
}

std::wstring ToNetworkPath(const std::wstring& text) {
  if (text.size() < 2 || text[1] != L':') return text;
  std::wstring remote = NetworkNames()(text.substr(0, 2));
  return remote.empty() ? text : remote + text.substr(2);
}
