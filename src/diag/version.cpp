/*
 * Fills two controls of the About box from the version resource of the file get_arv names: 1002
 * gets the legal notice, 1001 the description and the dotted version.
 */
#include "diag/version.h"

#include <cstdio>

#include "util/environment.h"
#include "util/value_text.h"
#include "util/version_info.h"

bool FillAboutTexts(HWND about) {
  if (!about || !::IsWindow(about)) return false;
  std::wstring path = get_arv();
  // An empty path leaves both texts unchanged and returns false.
  if (path.empty()) {
    std::fputs("::get_arv() ... empty\n", stderr);
    return false;
  }
  FVersion version;
  version.Open(path);
  ::SetDlgItemTextW(about, 1002, version.LegalCopyright().c_str());
  std::wstring line = version.FileDescription() + L"  Version " + VersionDots(version.FileVersion());
  ::SetDlgItemTextW(about, 1001, line.c_str());
  return true;
}
