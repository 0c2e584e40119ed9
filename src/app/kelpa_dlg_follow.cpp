// The main dialog's programs of every folder, found by typing, and its lists that follow the
// disk while it is open.
#include <algorithm>
#include <utility>

#include "app/kelpa_dlg.h"
#include "catalogue/catalogue.h"
#include "util/strings.h"
#include "util/typed_match.h"

namespace {

// Posted to the dialog by itself after its first paint, and by the catalogue's worker.
constexpr UINT kStartFollowing = WM_APP + 24;
constexpr UINT kDiskChanged = WM_APP + 25;
constexpr UINT kCatalogueBuilt = WM_APP + 26;

std::wstring PathAt(const std::vector<std::wstring>& list, int index) {
  return index >= 0 && static_cast<size_t>(index) < list.size() ? list[static_cast<size_t>(index)] : std::wstring();
}

int IndexOf(const std::vector<std::wstring>& list, const std::wstring& path) {
  auto it = std::find(list.begin(), list.end(), path);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

}  // namespace

bool CKelpaDlg::OnFollowMessage(UINT msg) {
  switch (msg) {
    case WM_PAINT:
      // The catalogue is built once the window has shown itself, never before.
      if (!m_followRequested) {
        m_followRequested = true;
        ::PostMessageW(hwnd_, kStartFollowing, 0, 0);
      }
      return false;  // and the painting
    case kStartFollowing:
      StartFollowing();
      return true;
    case kDiskChanged:
      RefreshFromDisk();
      return true;
    case kCatalogueBuilt:
      if (auto built = m_watch.TakeCatalogue()) m_catalogue = std::move(built);
      // A name typed before the first catalogue was ready is looked for now.
      if (!m_pendingFind.empty()) FindProgramElsewhere(std::exchange(m_pendingFind, std::wstring()));
      return true;
    default:
      return false;
  }
}

void CKelpaDlg::StartFollowing() {
  const CatalogueRoots roots = m_roots ? *m_roots : ResolveCatalogueRoots();
  std::vector<std::wstring> reachable;
  for (const auto* root : {&roots.quickLaunch, &roots.userDesktop, &roots.commonDesktop, &roots.userPrograms,
                           &roots.commonPrograms})
    if (!root->empty() && IsRootReachable(RootFolder(*root))) reachable.push_back(*root);
  m_watch.Start(hwnd_, kDiskChanged, kCatalogueBuilt, std::move(reachable));
}

// The lists built anew as at start, both text records written as a build writes them; the
// selections stay on the same paths while these exist.
void CKelpaDlg::RefreshFromDisk() {
  m_watch.ChangeSeen();
  const std::wstring program = PathAt(m_programs, m_programList.GetCurSel());
  const int folderTop = m_folderList.GetTopIndex(), programTop = m_programList.GetTopIndex();
  m_reselectFolder = PathAt(m_folders, m_folderList.GetCurSel());
  m_folders.clear();
  BuildCatalogue();
  m_reselectFolder.clear();
  if (const int index = IndexOf(m_programs, program); index >= 0) m_programList.SetCurSel(index);
  m_folderList.Send(LB_SETTOPINDEX, static_cast<WPARAM>(std::max(folderTop, 0)));
  m_programList.Send(LB_SETTOPINDEX, static_cast<WPARAM>(std::max(programTop, 0)));
}

void CKelpaDlg::ReselectFolder() {
  if (m_reselectFolder.empty()) return;
  if (const int index = IndexOf(m_folders, m_reselectFolder); index >= 0) m_folderList.SetCurSel(index);
}

// Typed text that matches nothing in the program list: the programs of the other folders,
// from the folder after the selected one. The folder is selected as a click selects it, then
// the program, so that Enter opens it.
bool CKelpaDlg::FindProgramElsewhere(const std::wstring& typed) {
  if (!m_catalogue) {
    m_pendingFind = typed;
    return true;
  }
  std::optional<ProgramCatalogue::Hit> hit = m_catalogue->FindElsewhere(m_folders, m_folderList.GetCurSel(), typed);
  if (!hit) return false;
  m_folderList.SetCurSel(hit->folder);
  OnFolderSelChange();
  int index = IndexOf(m_programs, hit->path);
  if (index < 0) {
    // The disk changed since the catalogue was built: the first entry the text finds.
    const TypedPrefix prefix(typed);
    for (int i = 0; i < m_programList.GetCount() && index < 0; ++i)
      if (prefix.Matches(m_programList.GetEntryText(i))) index = i;
  }
  if (index < 0) return true;
  m_programList.SetCurSel(index);
  OnProgramSelChange();
  return true;
}
