// kelpa-demo: small helper for the demo run and the end-to-end tests.
//   kelpa-demo link <folder> <relative\name.lnk> <target> [arguments]
//       folder: programs, common_programs, desktop, common_desktop, quicklaunch
//   kelpa-demo wait <window caption> <seconds>   exit 0 once the window is visible
//   kelpa-demo close <window caption>            asks the window to close
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "launch/shortcut.h"
#include "win/handles.h"

namespace {

std::wstring FolderOf(const std::wstring& name) {
  struct Known {
    const wchar_t* name;
    int csidl;
    const wchar_t* below;
  };
  static const Known known[] = {
      {L"programs", CSIDL_PROGRAMS, L""},
      {L"common_programs", CSIDL_COMMON_PROGRAMS, L""},
      {L"desktop", CSIDL_DESKTOPDIRECTORY, L""},
      {L"common_desktop", CSIDL_COMMON_DESKTOPDIRECTORY, L""},
      {L"quicklaunch", CSIDL_APPDATA, L"\\Microsoft\\Internet Explorer\\Quick Launch"},
  };
  for (const Known& k : known) {
    if (name != k.name) continue;
    wchar_t buf[MAX_PATH]{};
    if (FAILED(::SHGetFolderPathW(nullptr, k.csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, buf))) return {};
    return std::wstring(buf) + k.below;
  }
  return {};
}

// Creates every folder on the way to path's parent.
void MakeParents(const std::wstring& path) {
  for (size_t pos = path.find(L'\\', 3); pos != std::wstring::npos; pos = path.find(L'\\', pos + 1))
    ::CreateDirectoryW(path.substr(0, pos).c_str(), nullptr);
}

int Link(int argc, wchar_t** argv) {
  if (argc < 5) return 2;
  std::wstring folder = FolderOf(argv[2]);
  if (folder.empty()) {
    std::fwprintf(stderr, L"unknown folder %ls\n", argv[2]);
    return 2;
  }
  std::wstring lnk = folder + L"\\" + argv[3];
  MakeParents(lnk);
  win::CoInit com;
  if (!CreateShortcut(lnk, argv[4], argc > 5 ? argv[5] : L"")) {
    std::fwprintf(stderr, L"saving %ls failed\n", lnk.c_str());
    return 1;
  }
  return 0;
}

int Wait(int argc, wchar_t** argv) {
  if (argc < 4) return 2;
  DWORD limit = static_cast<DWORD>(_wtoi(argv[3])) * 1000;
  DWORD start = ::GetTickCount();
  do {
    HWND wnd = ::FindWindowW(nullptr, argv[2]);
    if (wnd && ::IsWindowVisible(wnd)) return 0;
    ::Sleep(100);
  } while (::GetTickCount() - start < limit);
  return 1;
}

int Close(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  HWND wnd = ::FindWindowW(nullptr, argv[2]);
  if (!wnd) return 1;
  ::PostMessageW(wnd, WM_CLOSE, 0, 0);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 2) {
    std::wstring cmd = argv[1];
    if (cmd == L"link") return Link(argc, argv);
    if (cmd == L"wait") return Wait(argc, argv);
    if (cmd == L"close") return Close(argc, argv);
  }
  std::fputs("usage: kelpa-demo link <folder> <name.lnk> <target> [args] | wait <caption> <seconds> | close <caption>\n",
             stderr);
  return 2;
}
