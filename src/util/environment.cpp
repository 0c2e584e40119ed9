#include "util/environment.h"

#include <shlobj.h>
#include <stdlib.h>
#include <time.h>
#include <wchar.h>

#include <cstdio>
#include <vector>

#include "util/path_parts.h"
#include "util/file_system.h"
#include "util/system.h"
#include "win/seams.h"

namespace {

std::wstring SystemTempPath() {
  wchar_t buf[MAX_PATH]{};
  DWORD n = ::GetTempPathW(MAX_PATH, buf);
  if (n == 0 || n >= MAX_PATH) return L"";
  return buf;
}

// Never destroyed: a picture thread left running past the close's bound may still ask for the
// temporary folder while the process's statics are being destroyed.
TempPathSource& TempSource() {
  static TempPathSource* source = new TempPathSource(&SystemTempPath);
  return *source;
}

std::wstring EnvironmentValue(const wchar_t* name) {
  // The system's copy of the environment: the C run-time's own duplicating reader is
  // missing from the run-time this program links against.
  DWORD n = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return L"";
  std::wstring value(n, L'\0');
  n = ::GetEnvironmentVariableW(name, value.data(), n);
  value.resize(n);
  return value;
}

std::wstring UpToZero(const std::wstring& s) { return s.substr(0, s.find(L'\0')); }

struct Arguments {
  std::vector<std::wstring> list;
  bool reportEmpty = true;
};

Arguments& ProcessArguments() {
  static Arguments args;
  static seams::ProcessState reset([] { args = Arguments{}; });
  return args;
}

}  // namespace

TempPathSource SetTempPathSource(TempPathSource source) {
  TempPathSource old = TempSource();
  TempSource() = source ? std::move(source) : TempPathSource(&SystemTempPath);
  return old;
}

std::wstring GetTempFolder() {
  std::wstring t = TempSource()();
  if (!t.empty()) {
    wchar_t longForm[MAX_PATH]{};
    DWORD n = ::GetLongPathNameW(t.c_str(), longForm, MAX_PATH);
    if (n > 0 && n < MAX_PATH) t = longForm;
  }
  // A temporary folder below a Windows folder (a service account's) is not used.
  if (!t.empty() && IndexOfNoCase(t, L"Windows") >= 0) {
    std::wstring docs = GetSpecialFolder(CSIDL_COMMON_DOCUMENTS);
    if (!docs.empty() && docs.back() != L'\\') docs += L'\\';
    t = docs + L"Temp\\Temp";
  }
  if (t.empty()) {
    for (const wchar_t* name : {L"TMP", L"TMPDIR", L"TEMP"}) {
      t = EnvironmentValue(name);
      if (!t.empty()) break;
    }
  }
  if (t.empty()) {
    std::wstring user = EnvironmentValue(L"USER");
    if (user.empty()) user = EnvironmentValue(L"USERNAME");
    if (user.empty()) user = L"___";
    std::wstring base = FolderExists(L"/tmp") ? L"/tmp/" : GetCurrentDir();
    if (base.empty() || (base.back() != L'\\' && base.back() != L'/')) base += L'\\';
    t = base + user;
    MakeFolder(t);
  }
  return UpToZero(t);
}

std::wstring get_arv(HMODULE module) {
  wchar_t buf[MAX_PATH]{};
  ::GetModuleFileNameW(module, buf, MAX_PATH);
  std::wstring p = buf;
  Arguments& args = ProcessArguments();
  if (args.list.empty() && __wargv) {
    for (int i = 0; i < __argc; ++i) args.list.emplace_back(__wargv[i] ? __wargv[i] : L"");
  }
  if (!args.list.empty()) {
    if (!p.empty() && p != args.list[0]) std::fwprintf(stderr, L"%ls\n%ls\n", p.c_str(), args.list[0].c_str());
    if (p.empty()) p = args.list[0];
  } else if (args.reportEmpty) {
    std::fwprintf(stderr, L"::get_arv() ... empty\n%ls\n", p.c_str());
    args.reportEmpty = false;
  }
  return p;
}

std::wstring GetUserLoginName() {
  wchar_t buf[257]{};
  DWORD size = 257;
  ::GetUserNameW(buf, &size);
  std::wstring name = buf;
  if (name.empty()) name = EnvironmentValue(L"USER");
  if (name.empty()) name = EnvironmentValue(L"USERNAME");
  return name;
}

std::wstring FormatTime(int64_t seconds, const std::wstring& format) {
  __time64_t t = seconds;
  struct tm local {};
  if (::_localtime64_s(&local, &t) != 0) return L"";
  // The size passed counts the terminating zero, so 255 characters fit. Some run-times
  // (Wine's) fill the whole buffer unterminated instead of answering 0 when the text is
  // too long: a count that reaches the size is a failure too.
  constexpr size_t kSize = 256;
  wchar_t buf[kSize]{};
  const size_t n = std::wcsftime(buf, kSize, format.c_str(), &local);
  if (n == 0 || n >= kSize) return L"";
  return UpToZero(std::wstring(buf, n));
}

std::wstring FormatNow(const std::wstring& format) { return FormatTime(seams::WallTime(), format); }
