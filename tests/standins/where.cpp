// Test stand-in for the system's "where" (Wine's prints nothing): the full paths of a name
// in the current folder and on the search path, one per line; exit code 1 and a line on the
// error stream when there is none. Test code only.
#include <windows.h>

#include <string>
#include <vector>

namespace {

std::wstring Env(const wchar_t* name) {
  DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  value.resize(::GetEnvironmentVariableW(name, value.data(), size));
  return value;
}

std::vector<std::wstring> Split(const std::wstring& text) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(L';', start);
    if (end == std::wstring::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

void Write(DWORD which, const std::wstring& text) {
  int size = ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(which), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // KELPA_STANDIN_WAIT_MS: a "where" that hangs this long first.
  if (const std::wstring wait = Env(L"KELPA_STANDIN_WAIT_MS"); !wait.empty()) ::Sleep(std::stoul(wait));
  if (argc < 2) return 2;
  std::wstring name = argv[1];
  if (name.size() > 1 && name.front() == L'"' && name.back() == L'"') name = name.substr(1, name.size() - 2);
  std::vector<std::wstring> folders{L"."};
  for (const std::wstring& folder : Split(Env(L"PATH"))) folders.push_back(folder);
  std::vector<std::wstring> extensions{L""};
  if (name.find(L'.') == std::wstring::npos) extensions = Split(Env(L"PATHEXT").empty() ? L".COM;.EXE;.BAT;.CMD" : Env(L"PATHEXT"));
  std::wstring found;
  for (const std::wstring& folder : folders) {
    for (const std::wstring& extension : extensions) {
      std::wstring candidate = folder + (folder.back() == L'\\' ? L"" : L"\\") + name + extension;
      DWORD attributes = ::GetFileAttributesW(candidate.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
      wchar_t full[MAX_PATH]{};
      ::GetFullPathNameW(candidate.c_str(), MAX_PATH, full, nullptr);
      found += std::wstring(full) + L"\r\n";
      break;
    }
  }
  if (found.empty()) {
    Write(STD_ERROR_HANDLE, L"INFO: Could not find files for the given pattern(s).\r\n");
    return 1;
  }
  Write(STD_OUTPUT_HANDLE, found);
  return 0;
}
