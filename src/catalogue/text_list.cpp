#include "catalogue/text_list.h"

#include <windows.h>

#include "util/environment.h"
#include "util/work_folder.h"
#include "util/file_system.h"
#include "util/text_file.h"
#include "util/strings.h"

bool WriteTextList(const std::wstring& folder, const std::vector<std::wstring>& list) {
  std::wstring path = folder + FormatNow(L"%H%M%S") + L".txt";
  return WriteUnicodeText(path, list.empty() ? std::wstring() : JoinLines(list));
}

bool WriteCatalogueRecord(const std::vector<std::wstring>& list) {
  std::wstring folder = GetDailyFolder();
  MakeFolder(folder);  // the fall-back folder is not made by whoever names it
  return WriteTextList(folder, list);
}
