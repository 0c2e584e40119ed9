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
  if (!arguments.empty()) link->SetArguments(arguments.c_str());
  auto file = link.as<IPersistFile>(IID_IPersistFile);
  return file && SUCCEEDED(file->Save(lnk.c_str(), TRUE));
}
