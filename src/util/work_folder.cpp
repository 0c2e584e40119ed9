/*
 * Builds paths below the temporary folder's Fennic.tmp: a folder per given name, one per program
 * titled by its recorded or actual file name, and a dated folder inside that. When creation fails,
 * it falls back to a folder under the documents folder shared by all users, or to the work folder
 * itself.
 */
#include "util/work_folder.h"

#include <shlobj.h>

#include "util/version_info.h"
#include "util/environment.h"
#include "util/file_system.h"
#include "util/strings.h"
#include "util/system.h"

namespace {
constexpr wchar_t kWorkRoot[] = L"Fennic.tmp";
}

std::wstring JoinFolder(const std::wstring& a, const std::wstring& b) {
  return WithTrailingSeparator(a, EmptyPath::kStaysEmpty, EndsIn::kBackslashOnly) + b;
}

std::wstring GetNamedWorkFolder(const std::wstring& name) {
  std::wstring folder = JoinFolder(JoinFolder(GetTempFolder(), kWorkRoot), name);
  MakeFolder(folder);
  return folder;
}

std::wstring GetWorkFolderPath() {
  std::wstring title = FormatNow(L"%Y%m%d");
  std::wstring name = FileNamePart(get_arv());
  const std::wstring& recorded = RecordedFileName();
  // A recorded name that differs from the file's own only in case is ignored; with neither name,
  // the title stays today's date.
  if (!recorded.empty() && !EqualsNoCase(recorded, name)) name = recorded;
  if (!name.empty()) title = FileTitle(name);
  return JoinFolder(JoinFolder(JoinFolder(GetTempFolder(), kWorkRoot), title), L"");
}

std::wstring GetWorkFolder() {
  std::wstring folder = GetWorkFolderPath();
  if (MakeFolder(folder)) return JoinFolder(folder, L"");
  std::wstring fallback = GetSpecialFolder(CSIDL_COMMON_DOCUMENTS);
  for (const std::wstring& level : {std::wstring(L"Temp"), std::wstring(L"Temp"), std::wstring(kWorkRoot),
                                    FileTitle(get_arv())})
    fallback = JoinFolder(fallback, level);
  return JoinFolder(fallback, L"");
}

std::wstring GetDailyFolder() {
  std::wstring work = GetWorkFolder();
  std::wstring daily = JoinFolder(work, FormatNow(L"%Y%m%d"));
  // An existing daily folder is reused; one that cannot be made leaves the caller in the work
  // folder.
  std::wstring folder = (IsFolder(daily) || MakeFolder(daily)) ? daily : work;
  return JoinFolder(folder, L"");
}
