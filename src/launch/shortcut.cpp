/*
 * Creates, reads and recognizes shell link files through the COM shell-link object and its
 * IPersistFile interface. Each call makes its own link object, so COM must already be initialized
 * on the calling thread, or the call returns false or nothing. Reading resolves the link without
 * any window or search, then expands environment variables in the raw target path.
 */
#include "launch/shortcut.h"

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "win/handles.h"

bool CreateShortcut(const std::wstring& lnk, const std::wstring& target, const std::wstring& arguments) {
  win::ComPtr<IShellLinkW> link;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void())))
    return false;
  link->SetPath(target.c_str());
  // With empty arguments nothing is set, so the link carries none.
  if (!arguments.empty()) link->SetArguments(arguments.c_str());
  auto file = link.as<IPersistFile>(IID_IPersistFile);
  return file && SUCCEEDED(file->Save(lnk.c_str(), TRUE));
}

std::optional<ShortcutTarget> ReadShortcut(const std::wstring& lnk) {
  win::ComPtr<IShellLinkW> link;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void())))
    return std::nullopt;
  auto file = link.as<IPersistFile>(IID_IPersistFile);
  if (!file || FAILED(file->Load(lnk.c_str(), STGM_READ))) return std::nullopt;
  // No window, no search and no tracking: a target that moved is reported as missing rather
  // than replaced by a guess, and the link file is not rewritten.
  link->Resolve(nullptr, SLR_NO_UI | SLR_NOUPDATE | SLR_NOSEARCH | SLR_NOTRACK);
  ShortcutTarget target;
  wchar_t text[INFOTIPSIZE]{};
  // The raw path keeps its environment variables, and an empty path counts as no target.
  if (FAILED(link->GetPath(text, INFOTIPSIZE, nullptr, SLGP_RAWPATH)) || !text[0]) return std::nullopt;
  wchar_t expanded[INFOTIPSIZE]{};
  const DWORD n = ::ExpandEnvironmentStringsW(text, expanded, INFOTIPSIZE);
  // Zero on failure, or a length above the buffer, falls back to the unexpanded text.
  target.path = n > 0 && n <= INFOTIPSIZE ? expanded : text;
  if (SUCCEEDED(link->GetArguments(text, INFOTIPSIZE))) target.arguments = text;
  text[0] = 0;
  if (SUCCEEDED(link->GetWorkingDirectory(text, INFOTIPSIZE))) target.directory = text;
  int show = SW_SHOWNORMAL;
  if (SUCCEEDED(link->GetShowCmd(&show))) target.show = show;
  return target;
}

bool IsShortcutPath(const std::wstring& path) {
  if (path.size() < 4) return false;
  // Compares the last four characters ordinally, ignoring case, so "A.LNK" matches.
  return ::CompareStringOrdinal(path.c_str() + path.size() - 4, 4, L".lnk", 4, TRUE) == CSTR_EQUAL;
}
