// The version resource of executable files, and the name the program records for itself.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// FVersion: the file-version reader.
// Reads the string values of the first translation of one file's version resource.
// Failures give empty texts and one line on the standard error stream.
class FVersion {
 public:
  FVersion() = default;
  virtual ~FVersion() = default;

  virtual bool Open(const std::wstring& path);
  virtual bool Open(const wchar_t* path) { return Open(std::wstring(path ? path : L"")); }
  virtual std::wstring Query(const std::wstring& name);
  virtual bool Load();

  virtual std::wstring Comments() { return Query(L"Comments"); }
  virtual std::wstring CompanyName() { return Query(L"CompanyName"); }
  virtual std::wstring FileDescription() { return Query(L"FileDescription"); }
  virtual std::wstring FileVersion() { return Query(L"FileVersion"); }
  virtual std::wstring InternalName() { return Query(L"InternalName"); }
  virtual std::wstring LegalCopyright() { return Query(L"LegalCopyright"); }
  virtual std::wstring LegalTrademarks() { return Query(L"LegalTrademarks"); }
  virtual std::wstring OriginalFilename() { return Query(L"OriginalFilename"); }
  virtual std::wstring PrivateBuild() { return Query(L"PrivateBuild"); }
  virtual std::wstring ProductName() { return Query(L"ProductName"); }
  virtual std::wstring ProductVersion() { return Query(L"ProductVersion"); }
  virtual std::wstring SpecialBuild() { return Query(L"SpecialBuild"); }

  [[nodiscard]] const std::wstring& StringPrefix() const { return prefix_; }

 private:
  std::wstring file_;
  DWORD handle_ = 0;
  DWORD size_ = 0;
  std::vector<BYTE> buffer_;
  std::wstring prefix_;
};

// The program's name as its version resource records it (OriginalFilename), else its file
// name; computed once.
[[nodiscard]] const std::wstring& RecordedFileName();
// The FileVersion value of a file's resource; empty when it has none.
[[nodiscard]] std::wstring FileVersionOf(const std::wstring& path);
