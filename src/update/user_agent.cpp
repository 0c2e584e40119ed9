#include "update/user_agent.h"

#include <shlobj.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>

#include "launch/command_lookup.h"
#include "util/environment.h"
#include "util/file_system.h"
#include "util/strings.h"
#include "util/system.h"
#include "util/value_text.h"
#include "util/version_info.h"
#include "util/work_folder.h"
#include "win/seams.h"
#include "win/window.h"

namespace {

// The tool set's other programs read these build texts: they stay as the maker's tools send
// them whatever compiler builds this copy.
constexpr unsigned kFrameworkVersion = 0x0E00;
constexpr double kCompilerVersion = 19.44;

// Lowercase hex with no prefix: 0x0A00 gives "a00".
std::wstring Hex(unsigned value) {
  wchar_t text[16];
  std::swprintf(text, 16, L"%x", value);
  return text;
}

std::wstring SpacePadded(const std::wstring& text) { return L" " + TrimSpace(text) + L" "; }

// "10.0.19041.1" -> 10.0: the leading digits, a dot and further digits.
double LeadingNumber(const std::wstring& text) {
  // A text without leading digits gives 0.0, but ".5" still reads as 0.5.
  size_t end = 0;
  while (end < text.size() && iswdigit(text[end])) ++end;
  if (end < text.size() && text[end] == L'.') {
    ++end;
    while (end < text.size() && iswdigit(text[end])) ++end;
  }
  return end == 0 ? 0.0 : std::wcstod(text.substr(0, end).c_str(), nullptr);
}

std::wstring InFolder(int csidl, const wchar_t* file) { return JoinFolder(GetSpecialFolder(csidl), file); }

// text stays empty until the first u_agent() call; the lock keeps two threads from building it at
// once.
struct AgentState {
  std::mutex lock;
  std::optional<std::wstring> text;
};

AgentState& AgentTextState() {
  static AgentState state;
  // Empties the cached text under the same lock, so the next u_agent() call builds it again.
  static seams::ProcessState reset([] {
    std::lock_guard<std::mutex> hold(AgentTextState().lock);
    AgentTextState().text.reset();
  });
  return state;
}

}  // namespace

std::wstring FormatFixed(double value) {
  wchar_t text[400];
  // 2.5 gives "2.500000"; beyond 1e50 in magnitude the exponent form is used instead.
  std::swprintf(text, 400, std::fabs(value) > 1e50 ? L"%e" : L"%f", value);
  return text;
}

std::wstring WindowsVersion() {
  std::wstring source;
  // The look-ups on the search path run only when the usual files are missing: each can wait.
  for (const std::wstring& candidate : {InFolder(CSIDL_SYSTEM, L"winver.exe"), InFolder(CSIDL_WINDOWS, L"explorer.exe")})
    if (source.empty() && FileExists(candidate)) source = candidate;
  // Tried in this order; the first found program that exists on disk wins.
  for (const wchar_t* command : {L"winver", L"where", L"explorer"}) {
    if (!source.empty()) break;
    std::wstring found = get_which(command);
    if (!found.empty() && FileExists(found)) source = found;
  }
  // Last resort: the file get_arv() names, the one ProgramVersionDescription reads as well.
  if (source.empty()) source = get_arv();
  FVersion version;
  version.Open(source);
  return VersionDots(version.ProductVersion());
}

std::wstring WindowsDescriptionOf(const std::wstring& version) {
  // "10.0.19041.1" gives LeadingNumber 10.0, then "10.000000" from FormatFixed before TrimZeros.
  return L"Windows NT " + TrimZeros(FormatFixed(LeadingNumber(version))) + L" (" + version + L")";
}

std::wstring WindowsDescription() { return WindowsDescriptionOf(WindowsVersion()); }

std::wstring ProgramVersionDescription() {
  const std::wstring program = get_arv();
  const std::wstring file = FileNamePart(program);
  const std::wstring& recorded = RecordedFileName();
  std::wstring text;
  // The file name is added only when a recorded name exists and differs from it ignoring case.
  if (!recorded.empty() && !EqualsNoCase(file, recorded)) text = L"(" + file + L")";
  const std::wstring version = FileVersionOf(program);
  if (!version.empty()) text += L" Ver." + VersionDots(version) + L" ";
  return text;
}

std::wstring TargetDescription() {
  std::wstring text = L" Win64 ";
  text += L" UNICODE ";
  text += L" AFXDLL ";
  text += L" Win " + Hex(WINVER) + L" ";
  if (_WIN32_WINNT != WINVER) text += L" Win " + Hex(_WIN32_WINNT) + L" ";
  return text;
}

std::wstring FrameworkDescription() { return SpacePadded(L" MFC " + Hex(kFrameworkVersion)); }

std::wstring CompilerDescription() {
  return SpacePadded(L" x64  MSC " + TrimZeros(FormatFixed(kCompilerVersion)));
}

std::wstring ScaleDescriptionFor(int dpi) {
  const double scale = dpi / 96.0;
  // 144 dpi gives scale 1.5, so "  DPI 150%"; 100 dpi truncates 104.17 to 104.
  if (scale == 1.0) return {};
  return L"  DPI " + std::to_wstring(static_cast<long long>(scale * 100)) + L"%";
}

std::wstring ScaleDescription() { return ScaleDescriptionFor(GetWindowDpi(win::MainWindowHandle())); }

std::wstring u_agent() {
  AgentState& state = AgentTextState();
  std::lock_guard<std::mutex> hold(state.lock);
  // Built once under the lock; a later change of the window's DPI is not reflected.
  if (!state.text) {
    state.text = RecordedFileName() + L" " + WindowsDescription() + L" " +
                 ProgramVersionDescription() + TargetDescription() + FrameworkDescription() + CompilerDescription() +
                 ScaleDescription() + L" " + GetUserLoginName();
  }
  return *state.text;
}
