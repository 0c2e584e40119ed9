// The libraries a started Kelpa menu has loaded once its window is up and idle.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "kelpa_process.h"
#include "util/strings.h"
#include "win/handles.h"

namespace {

std::set<std::wstring> LoadedModules(DWORD pid) {
  std::set<std::wstring> names;
  win::Handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid));
  if (!snapshot || snapshot.get() == INVALID_HANDLE_VALUE) return names;
  MODULEENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Module32FirstW(snapshot.get(), &entry); more; more = ::Module32NextW(snapshot.get(), &entry))
    names.insert(ToLowerCase(entry.szModule));
  return names;
}

}  // namespace

// Each library loaded with the program lengthens its start. These serve only the update check
// (no server is named here), accessibility tools (the object and the texts it hands out) and
// network drive names: they are loaded when first called. The update check and the screen
// reader's client are tested through the running program elsewhere.
TEST(ProgramStart, LoadsNoLibraryThatOnlyLaterWorkNeeds) {
  // A server left named by another run would start the check, and with it the library it needs.
  e2e::ToolIniSetAside noServer;
  e2e::KelpaProcess kelpa;
  ASSERT_TRUE(kelpa.Start());
  // Shown and idle, its lists filled and painted: what the start loads is loaded by then.
  HWND dlg = kelpa.WaitForWindow();
  ASSERT_NE(dlg, nullptr);
  std::set<std::wstring> loaded = LoadedModules(kelpa.Id());
  ::PostMessageW(dlg, WM_CLOSE, 0, 0);
  EXPECT_TRUE(kelpa.WaitForExit());
  ASSERT_TRUE(loaded.count(L"user32.dll")) << "the program's modules were not read";
  for (const wchar_t* later : {L"wininet.dll", L"oleacc.dll", L"mpr.dll", L"oleaut32.dll"})
    EXPECT_FALSE(loaded.count(later)) << later << " was loaded by the start";
}
