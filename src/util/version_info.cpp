#include "util/version_info.h"

#include <cstdio>

#include "util/value_text.h"
#include "util/environment.h"
#include "util/file_system.h"
#include "util/strings.h"
#include "win/seams.h"

bool FVersion::Open(const std::wstring& path) {
  file_ = path;
  // Values of a file opened before must not answer for this one.
  prefix_.clear();
  buffer_.clear();
  if (path.empty()) return false;
  return FileExists(path) ? Load() : false;
}

bool FVersion::Load() {
  handle_ = 0;
  prefix_.clear();
  size_ = ::GetFileVersionInfoSizeW(file_.c_str(), &handle_);
  if (size_ == 0) {
    std::fputs("::GetFileVersionInfoSize ... 0\n", stderr);
    return false;
  }
  buffer_.assign(static_cast<size_t>(size_) * 2, 0);
  if (!::GetFileVersionInfoW(file_.c_str(), handle_, size_, buffer_.data())) {
    std::fputs("::GetFileVersionInfo ... false\n", stderr);
    return false;
  }
  WORD* translation = nullptr;
  UINT len = 0;
  if (!::VerQueryValueW(buffer_.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &len)) {
    std::fputs("::VerQueryValue ... false\n", stderr);
    return false;
  }
  if (len < 2 * sizeof(WORD) || !translation) {
    std::fputs("::VerQueryValue   len = 0\n", stderr);
    return false;
  }
  wchar_t code[16];
  std::swprintf(code, 16, L"%04x%04x", translation[0], translation[1]);
  prefix_ = std::wstring(L"\\StringFileInfo\\") + code + L"\\";
  return true;
}

std::wstring FVersion::Query(const std::wstring& name) {
  if (prefix_.empty() && !Load()) return L"";
  void* value = nullptr;
  UINT len = 0;
  std::wstring key = prefix_ + name;
  if (!::VerQueryValueW(buffer_.data(), key.c_str(), &value, &len)) {
    std::fwprintf(stderr, L"::VerQueryValue ...   %ls\n", name.c_str());
    return L"";
  }
  // len counts characters including the terminating zero, so a value written as "" by the
  // resource compiler comes back with length 1; it is as empty as one of length 0.
  const auto* text = static_cast<const wchar_t*>(value);
  const size_t length = text ? ::wcsnlen(text, len) : 0;
  if (length == 0) {
    std::fwprintf(stderr, L"::VerQueryValue len=0 %ls\n", name.c_str());
    return L"";
  }
  return std::wstring(text, length);
}

const std::wstring& RecordedFileName() {
  // Read once: the version block of the running program does not change. The reference
  // handed out stays valid across a reset, which only empties the text.
  static std::wstring name;
  static bool known = false;
  static seams::ProcessState reset([] {
    name.clear();
    known = false;
  });
  if (!known) {
    std::wstring path = get_arv();
    FVersion version;
    version.Open(path);
    std::wstring recorded = version.OriginalFilename();
    name = recorded.empty() ? FileNamePart(path) : recorded;
    known = true;
  }
  return name;
}

std::wstring FileVersionOf(const std::wstring& path) {
  FVersion version;
  version.Open(path);
  return version.FileVersion();
}
