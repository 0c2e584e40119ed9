// Time from process start to the dialog visible and idle with its lists filled, with a
// Start menu of 500 shortcuts, against a dialog program of the same template that fills
// nothing; once with the picture cache warm and once cold; and warm once more while the
// store names an update server that accepts connections and never answers.
#include <winsock2.h>
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "pictures/metafile_cache.h"
#include "launch/shortcut.h"
#include "win/handles.h"

namespace {

constexpr int kShortcuts = 500;
constexpr int kRounds = 3;
// Wine starts a process in one of two speeds, about 50 ms apart, at random, the bare dialog's
// too: the warm starts, which take well under a second each, are taken more often, so that
// their medians fall on the common case rather than on chance.
constexpr int kWarmRounds = 9;


// Milliseconds until the program's dialog is visible, idle and (when asked) its right list
// holds at least minItems entries; then, when asked, until allDone answers true (in *later);
// then the program is closed. processId, when given, receives the program's process number.
double TimeStart(const std::wstring& exe, int minItems, const std::function<bool()>& allDone = {},
                 double* later = nullptr, DWORD* processId = nullptr) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::wstring cmd = L"\"" + exe + L"\"";
  LARGE_INTEGER f, a, b;
  ::QueryPerformanceFrequency(&f);
  ::QueryPerformanceCounter(&a);
  if (!::CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
  win::Handle process(pi.hProcess), thread(pi.hThread);
  if (processId) *processId = pi.dwProcessId;
  HWND dlg = nullptr;
  // First the program's first wait for input, which needs no looking: looking for its window
  // every few milliseconds from the start kept Wine's server busy while the program started,
  // and made the starts measured slower (a warm start of Kelpa menu by about 50 ms, the bare
  // dialog's by 15-25 ms).
  ::WaitForInputIdle(process.get(), 60000);
  // Then looked for every few milliseconds, should it have gone idle before its window
  // showed: a program still busy when its window shows would otherwise be seen only when a
  // longer wait for it to go idle ran out.
  for (int i = 0; i < 30000 && !dlg; ++i) {
    ::WaitForInputIdle(process.get(), 2);
    dlg = bench::WindowOf(pi.dwProcessId, L"Kelpa menu");
    if (!dlg) ::Sleep(1);
  }
  ::WaitForInputIdle(process.get(), 60000);
  while (dlg && minItems > 0 && ::SendMessageW(::GetDlgItem(dlg, 1001), LB_GETCOUNT, 0, 0) < minItems) ::Sleep(5);
  ::QueryPerformanceCounter(&b);
  if (allDone && later) {
    LARGE_INTEGER c;
    for (int i = 0; i < 24000 && !allDone(); ++i) ::Sleep(5);
    ::QueryPerformanceCounter(&c);
    *later = static_cast<double>(c.QuadPart - a.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
  }
  if (dlg) ::PostMessageW(dlg, WM_CLOSE, 0, 0);
  ::WaitForSingleObject(process.get(), 30000);
  return static_cast<double>(b.QuadPart - a.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

// A server on 127.0.0.1 that takes connections (the system queues them) and never answers.
class SilentServer {
 public:
  SilentServer() {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    if (socket_ != INVALID_SOCKET && ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(socket_, SOMAXCONN) == 0 && ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
      port_ = ntohs(address.sin_port);
  }
  ~SilentServer() {
    if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
    ::WSACleanup();
  }
  [[nodiscard]] unsigned short Port() const { return port_; }

 private:
  SOCKET socket_ = INVALID_SOCKET;
  unsigned short port_ = 0;
};

// The store that names the update server, put back as it was when this goes.
class StoreNamingServer {
 public:
  explicit StoreNamingServer(unsigned short port) {
    wchar_t docs[MAX_PATH]{};
    ::SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, SHGFP_TYPE_CURRENT, docs);
    const std::wstring folder = std::wstring(docs) + L"\\Temp\\Fennic\\_setting";
    ::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    file_ = folder + L"\\Tool.ini";
    saved_ = file_ + L".bench";
    had_ = ::CopyFileW(file_.c_str(), saved_.c_str(), FALSE) != 0;
    const std::wstring server = L"127.0.0.1:" + std::to_wstring(port);
    ::WritePrivateProfileStringW(L"IR_update", L"server_name", server.c_str(), file_.c_str());
  }
  ~StoreNamingServer() {
    if (had_)
      ::MoveFileExW(saved_.c_str(), file_.c_str(), MOVEFILE_REPLACE_EXISTING);
    else
      ::DeleteFileW(file_.c_str());
  }

 private:
  std::wstring file_, saved_;
  bool had_ = false;
};

double Since(const LARGE_INTEGER& a) {
  LARGE_INTEGER f, b;
  ::QueryPerformanceFrequency(&f);
  ::QueryPerformanceCounter(&b);
  return static_cast<double>(b.QuadPart - a.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

// The program started for the tray, then brought back the way its key and a second start
// bring it, rounds times: milliseconds from the request until the dialog is visible and
// answers with its right list filled. The first round, which waits for the start, is left out.
std::vector<double> TimeSummons(const std::wstring& exe, int minItems, int rounds) {
  std::vector<double> times;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::wstring cmd = L"\"" + exe + L"\" /resident";
  if (!::CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return times;
  win::Handle process(pi.hProcess), thread(pi.hThread);
  ::WaitForInputIdle(process.get(), 60000);
  HWND host = nullptr, dlg = nullptr;
  for (int i = 0; i < 6000 && !(host && dlg); ++i) {
    host = ::FindWindowExW(nullptr, nullptr, L"Kelpa menu resident", nullptr);
    dlg = ::FindWindowExW(nullptr, nullptr, L"#32770", L"Kelpa menu");
    if (!(host && dlg)) ::Sleep(10);
  }
  const UINT summon = ::RegisterWindowMessageW(L"Kelpa menu summon");
  for (int r = 0; host && dlg && r <= rounds; ++r) {
    LARGE_INTEGER a;
    ::QueryPerformanceCounter(&a);
    ::PostMessageW(host, summon, 0, 0);
    DWORD_PTR answer = 0;
    for (int i = 0; i < 30000 && (!::IsWindowVisible(dlg) ||
                                  !::SendMessageTimeoutW(dlg, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer) ||
                                  ::SendMessageW(::GetDlgItem(dlg, 1001), LB_GETCOUNT, 0, 0) < minItems);
         ++i)
      ::Sleep(1);
    if (r > 0) times.push_back(Since(a));
    // Hidden again as the close box hides it.
    ::PostMessageW(dlg, WM_CLOSE, 0, 0);
    for (int i = 0; i < 6000 && ::IsWindowVisible(dlg); ++i) ::Sleep(5);
  }
  if (host) ::PostMessageW(host, WM_CLOSE, 0, 0);
  if (::WaitForSingleObject(process.get(), 30000) != WAIT_OBJECT_0) ::TerminateProcess(process.get(), 1);
  return times;
}

// The program's settings file in this prefix, with its start times on while this lives: each
// start writes its steps to the trace log once it is over.
class StartTimesOn {
 public:
  StartTimesOn() {
    wchar_t docs[MAX_PATH]{};
    ::SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, SHGFP_TYPE_CURRENT, docs);
    file_ = std::wstring(docs) + L"\\Temp\\Fennic\\_setting\\Kelpa.ini";
    wchar_t old[32]{};
    had_ = ::GetPrivateProfileStringW(L"Debug", L"StartTimes", L"\x01", old, 32, file_.c_str()) > 0 &&
           std::wstring(old) != L"\x01";
    old_ = old;
    ::WritePrivateProfileStringW(L"Debug", L"StartTimes", L"1", file_.c_str());
  }
  ~StartTimesOn() {
    ::WritePrivateProfileStringW(L"Debug", L"StartTimes", had_ ? old_.c_str() : nullptr, file_.c_str());
  }

 private:
  std::wstring file_, old_;
  bool had_ = false;
};

// Lines added to the program's hourly trace files since the last call (UTF-16 files).
class TraceTail {
 public:
  TraceTail() {
    wchar_t temp[MAX_PATH]{};
    ::GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + L"Fennic.tmp\\_trace_\\WC\\";
    (void)NewLines();  // what earlier runs wrote is not this run's
  }
  std::vector<std::wstring> NewLines() {
    std::vector<std::wstring> lines;
    WIN32_FIND_DATAW found{};
    HANDLE find = ::FindFirstFileW((folder_ + L"*.txt").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return lines;
    do {
      const std::wstring path = folder_ + found.cFileName;
      FILE* file = ::_wfopen(path.c_str(), L"rb");
      if (!file) continue;
      std::string bytes;
      char buffer[65536];
      for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
      std::fclose(file);
      size_t& seen = seen_[path];
      if (bytes.size() < seen) seen = 0;  // a new file of the same name
      std::wstring text;
      for (size_t i = seen; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
      // Only whole lines: the rest is read again next time.
      const size_t end = text.rfind(L'\n');
      if (end == std::wstring::npos) continue;
      seen += (end + 1) * 2;
      for (size_t from = 0; from <= end;) {
        const size_t to = text.find(L'\n', from);
        lines.push_back(text.substr(from, to - from));
        from = to + 1;
      }
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    return lines;
  }

 private:
  std::wstring folder_;
  std::map<std::wstring, size_t> seen_;
};

// The steps a start of the process wrote: "start step <name> <ms> ms (process <id>)".
void CollectSteps(const std::vector<std::wstring>& lines, DWORD process,
                  std::map<std::wstring, std::vector<double>>& steps, std::vector<std::wstring>& order) {
  const std::wstring tail = L" ms (process " + std::to_wstring(process) + L")";
  for (const std::wstring& line : lines) {
    const size_t at = line.find(L"start step ");
    const size_t end = line.rfind(tail);
    if (at == std::wstring::npos || end == std::wstring::npos) continue;
    const std::wstring step = line.substr(at + 11, end - at - 11);  // "<name> <ms>"
    const size_t space = step.rfind(L' ');
    if (space == std::wstring::npos) continue;
    const std::wstring name = step.substr(0, space);
    if (!steps.count(name)) order.push_back(name);
    steps[name].push_back(std::wcstod(step.c_str() + space + 1, nullptr));
  }
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int wmain() {
  // The picture cache of one run, as the program makes it at its start.
  MetafileCache cache;
  win::CoInit com;
  std::wstring kelpa = bench::FullPath(bench::Here() + L"\\..\\Kelpa.exe");
  std::wstring bare = bench::Here() + L"\\bare_dialog.exe";

  // 500 shortcuts straight in the Programs folder: the list shown at start.
  std::wstring programs = bench::ProgramsFolder();
  std::vector<std::wstring> links;
  wchar_t windows[MAX_PATH]{};
  ::GetWindowsDirectoryW(windows, MAX_PATH);
  for (int i = 0; i < kShortcuts; ++i) {
    links.push_back(programs + L"\\Bench shortcut " + std::to_wstring(i) + L".lnk");
    CreateShortcut(links.back(), std::wstring(windows) + (i % 2 ? L"\\notepad.exe" : L"\\regedit.exe"));
  }

  std::vector<double> warm, cold, coldAll, baseline;
  // Where the pictures will be, named once: asking for names while the program works would
  // slow it down.
  std::vector<std::wstring> pictures;
  for (const auto& l : links) pictures.push_back(cache.CachePath(l));
  size_t firstMissing = 0;
  auto allRecorded = [&] {
    ::Sleep(45);
    for (; firstMissing < pictures.size(); ++firstMissing)
      if (::GetFileAttributesW(pictures[firstMissing].c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    return true;
  };
  double unused = 0;
  firstMissing = 0;
  TimeStart(kelpa, kShortcuts, allRecorded, &unused);  // records the pictures: the cache is warm from here
  std::vector<double> silent;
  SilentServer server;
  auto startWithSilentServer = [&] {
    if (!server.Port()) return;
    StoreNamingServer store(server.Port());
    silent.push_back(TimeStart(kelpa, kShortcuts));
  };
  // The warm starts write their steps, each once it is over, so the starts measured are not
  // slowed by them.
  std::map<std::wstring, std::vector<double>> steps;
  std::vector<std::wstring> stepOrder;
  {
    StartTimesOn timesOn;
    TraceTail trace;
    // The two warm starts take turns at going first: the one that follows another start of
    // the program is measured differently.
    for (int r = 0; r < kWarmRounds; ++r) {
      if (r % 2) startWithSilentServer();
      DWORD process = 0;
      (void)trace.NewLines();  // another start's, whose process number may come again
      warm.push_back(TimeStart(kelpa, kShortcuts, {}, nullptr, &process));
      CollectSteps(trace.NewLines(), process, steps, stepOrder);
      if (r % 2 == 0) startWithSilentServer();
      baseline.push_back(TimeStart(bare, 0));
    }
  }
  // A resident copy brought back from hidden, with the same shortcuts and a warm cache.
  const std::vector<double> summons = TimeSummons(kelpa, kShortcuts, kWarmRounds);
  for (int r = 0; r < kRounds; ++r) {
    for (const auto& p : pictures) ::DeleteFileW(p.c_str());
    double all = 0;
    firstMissing = 0;
    cold.push_back(TimeStart(kelpa, kShortcuts, allRecorded, &all));
    coldAll.push_back(all);
  }
  for (const auto& l : links) {
    ::DeleteFileW(cache.MetafilePath(l).c_str());
    ::DeleteFileW(l.c_str());
  }
  double base = Median(baseline);
  bench::Print("bare_dialog_start_ms", base);
  bench::Print("kelpa_start_500_shortcuts_warm_ms", Median(warm));
  bench::Print("kelpa_start_500_shortcuts_cold_ms", Median(cold));
  bench::Print("start_warm_vs_bare_ratio", Median(warm) / base);
  bench::Print("start_cold_vs_bare_ratio", Median(cold) / base);
  if (!summons.empty()) {
    bench::Print("kelpa_summon_500_shortcuts_ms", Median(summons));
    bench::Print("summon_vs_warm_start_ratio", Median(summons) / Median(warm));
  }
  // Where a warm start's time goes, each step in ms from the process's creation (medians).
  for (const std::wstring& name : stepOrder) {
    const std::string figure = "start_step_" + std::string(name.begin(), name.end()) + "_ms";
    bench::Print(figure.c_str(), Median(steps[name]));
  }
  // The daily check runs behind the window: a server that never answers costs the start nothing.
  if (!silent.empty()) {
    bench::Print("kelpa_start_500_shortcuts_silent_server_ms", Median(silent));
    bench::Print("start_with_silent_server_vs_bare_ratio", Median(silent) / base);
  }
  // The cold start above ends when the list is usable; its pictures keep coming after that.
  bench::Print("kelpa_start_500_shortcuts_cold_all_pictures_ms", Median(coldAll));
  bench::Print("start_cold_all_pictures_vs_bare_ratio", Median(coldAll) / base);
  return 0;
}
