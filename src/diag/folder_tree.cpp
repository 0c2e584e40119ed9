#include "diag/folder_tree.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "diag/trace.h"
#include "util/path_parts.h"
#include "util/strings.h"

namespace {

// "\\server" or "\\server\share" (and the same with slashes): made by nobody here.
bool IsShareRoot(const std::wstring& path) {
  for (const wchar_t separator : {L'\\', L'/'}) {
    if (path.size() < 2 || path[0] != separator || path[1] != separator) continue;
    return std::count(path.begin() + 2, path.end(), separator) <= 1;
  }
  return false;
}

}  // namespace

bool CreateFolderTree(const std::wstring& path) {
  if (FolderExists(path)) return true;
  std::vector<std::wstring> chain{path};
  for (size_t step = 0; step < path.size(); ++step) {
    std::wstring parent = FolderPart(chain.back());
    if (parent == L"\\") break;
    chain.push_back(std::move(parent));
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const std::wstring& folder = *it;
    if (folder.empty() || folder == L"/" || folder.back() == L':' || IsShareRoot(folder) || FolderExists(folder))
      continue;
    // Another process may have made it in the meantime: that is no failure.
    if (!::CreateDirectoryW(folder.c_str(), nullptr) && !FolderExists(folder)) {
      Trace(L"フォルダが作成できません" + folder);
      return false;
    }
  }
  return true;
}
