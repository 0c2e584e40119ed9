// A fixture tree of folders and files in a fresh temporary folder, removed afterwards.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testing_support {

class TempTree {
 public:
  TempTree() {
    wchar_t tmp[MAX_PATH]{};
    ::GetTempPathW(MAX_PATH, tmp);
    root_ = std::wstring(tmp) + L"kelpa-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
            std::to_wstring(counter_++) + L"-" + std::to_wstring(::GetTickCount());
    ::CreateDirectoryW(root_.c_str(), nullptr);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;
  ~TempTree() { RemoveTree(L"\\\\?\\" + root_); }

  // The root folder, without a trailing backslash.
  [[nodiscard]] const std::wstring& Root() const { return root_; }
  [[nodiscard]] std::wstring Path(const std::wstring& relative) const { return root_ + L"\\" + relative; }

  // Makes relative\ (and its parents) a folder; returns its full path with a trailing backslash.
  std::wstring Folder(const std::wstring& relative) const {
    MakeParents(Path(relative) + L"\\");
    return Path(relative) + L"\\";
  }
  // Makes a file with the given content (and its folders); returns its full path.
  std::wstring File(const std::wstring& relative, const std::string& content = "x") const {
    std::wstring path = Path(relative);
    MakeParents(path);
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      ::WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
      ::CloseHandle(h);
    }
    return path;
  }

  static void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW fd;
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &fd);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        std::wstring path = folder + L"\\" + name;
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
          RemoveTree(path);
        else if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          ::RemoveDirectoryW(path.c_str());
        else
          ::DeleteFileW(path.c_str());
      } while (::FindNextFileW(find, &fd));
      ::FindClose(find);
    }
    ::RemoveDirectoryW(folder.c_str());
  }

 private:
  static void MakeParents(const std::wstring& path) {
    for (size_t pos = path.find(L'\\', 3); pos != std::wstring::npos; pos = path.find(L'\\', pos + 1))
      ::CreateDirectoryW(path.substr(0, pos).c_str(), nullptr);
  }

  static inline int counter_ = 0;
  std::wstring root_;
};

// Names of the files (not folders) directly in folder (given with its trailing backslash)
// whose names end in extension (with its dot; empty: every file).
inline std::vector<std::wstring> FilesIn(const std::wstring& folder, const std::wstring& extension = L"") {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW fd;
  HANDLE find = ::FindFirstFileW((folder + L"*" + extension).c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(fd.cFileName);
  } while (::FindNextFileW(find, &fd));
  ::FindClose(find);
  return names;
}

}  // namespace testing_support
