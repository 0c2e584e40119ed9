// The main dialog's lists filled from the launcher's model, the programs of every folder found
// by typing, and the lists following the disk while the dialog is open.
#include <utility>

#include "app/kelpa_dlg.h"
#include "diag/start_steps.h"
#include "catalogue/text_list.h"
#include "diag/trace.h"
#include "util/progress.h"
#include "settings/location.h"
#include "win/messages.h"

namespace {

using kelpa_msg::kModelBuilt;
using kelpa_msg::kStartFollowing;

}  // namespace

bool CKelpaDlg::OnFollowMessage(UINT msg) {
  switch (msg) {
    case kStartFollowing:
      // The watch starts from the folders the lists came from; it walks again only after a
      // change.
      if (m_flow.StartFollowing()) {
        m_watch.Start(hwnd_, kModelBuilt, m_model);
        m_records.Start();  // not at the first new model, which would wait for it
      }
      (void)Uses();  // read once, behind the first paint
      return true;
    case kModelBuilt:
      if (SharedModel built = m_watch.TakeModel(); built && m_flow.TakesModels()) ApplyModel(std::move(built));
      return true;
    default:
      return false;
  }
}

// Following the disk begins once the window has shown itself, never before, and after the
// lists' first paint, which a message posted now would come before.
void CKelpaDlg::OnPainted() {
  if (m_flow.Painted()) StartFollowingWhenIdle();
}

namespace {

// One of the model's own lists, shared with it for as long as its record waits to be written.
RecordWriter::List ListOf(const SharedModel& model, const std::vector<std::wstring>& list) {
  return RecordWriter::List(model, &list);
}

}  // namespace

bool CKelpaDlg::FillFolders() {
  const std::vector<std::wstring>& folders = m_model->Folders();
  // The start's scan recorded the lists it found itself.
  if (!m_start) m_records.Record(ListOf(m_model, folders));
  if (folders == m_folders && m_folderList.GetCount() == static_cast<int>(folders.size())) return false;
  m_folders = folders;
  m_folderList.SetODLB_D(m_folders, m_start ? &m_start->folderLooks : nullptr);
  m_folderList.SetODLB_D_I(NameMode::kFolderNames);
  MarkStartStep(L"folder_fill");
  return true;
}

bool CKelpaDlg::FillPrograms(bool refill) {
  const int selected = m_folderList.GetCurSel();
  const std::vector<std::wstring>& programs = m_model->ProgramsOf(selected);
  // The start's scan looked up the pictures of the list with nothing selected and recorded it.
  const bool fromStart = m_start && selected < 0;
  const bool fill = refill || programs != m_programs || m_programList.GetCount() != static_cast<int>(programs.size());
  if (fill) {
    m_programs = programs;
    m_programList.SetODLB_D(m_programs, fromStart ? &m_start->programLooks : nullptr);
    m_programList.SetODLB_D_I(NameMode::kTitles);
    MarkStartStep(L"program_fill");
  }
  if (!fromStart) m_records.Record(ListOf(m_model, programs));
  m_start.reset();  // its pictures serve the first fill only
  return fill;
}

// A new model from the watch: both lists as a build fills and records them, the selections and
// the top entries staying on their paths while these exist. Only a list whose entries changed
// is filled again, and the records are written and the old model freed behind the window; the
// fills show no progress in the caption, as nobody waits for them.
void CKelpaDlg::ApplyModel(SharedModel model) {
  if (!model || !model->Complete()) return;
  const ListPlace folderPlace = PlaceOf(m_folders, m_folderList.GetCurSel(), m_folderList.GetTopIndex());
  const ListPlace programPlace = PlaceOf(m_programs, m_programList.GetCurSel(), m_programList.GetTopIndex());
  QuietProgress quiet;
  SharedModel old = std::exchange(m_model, std::move(model));
  if (FillFolders()) PlaceList(m_folderList, PlaceIn(m_folders, folderPlace));
  if (FillPrograms(false)) PlaceList(m_programList, PlaceIn(m_programs, programPlace));
  m_records.Release(std::move(old));
}

void CKelpaDlg::PlaceList(ListBoxDragD_EMF& list, ListIndexes at) {
  list.SetCurSel(at.selected);
  list.Send(LB_SETTOPINDEX, static_cast<WPARAM>(at.top));
}

// Typed text that matches nothing in the program list: the programs of the other folders,
// from the folder after the selected one. The folder is selected as a click selects it, then
// the program, so that Enter opens it.
bool CKelpaDlg::FindProgramElsewhere(const std::wstring& typed) {
  if (!m_model) return false;
  std::optional<LauncherModel::Hit> hit = m_model->FindElsewhere(m_folderList.GetCurSel(), typed, &Uses());
  if (!hit) return false;
  m_folderList.SetCurSel(hit->folder);
  OnFolderSelChange();
  for (size_t i = 0; i < m_programs.size(); ++i) {
    if (m_programs[i] != hit->path) continue;
    m_programList.SetCurSel(static_cast<int>(i));
    OnProgramSelChange();
    break;
  }
  return true;
}

UseRecord& CKelpaDlg::Uses() {
  if (!m_uses) {
    m_uses.emplace(GetUseRecordFile());
    (void)m_uses->Load();  // a damaged or missing record starts empty
  }
  return *m_uses;
}

void CKelpaDlg::CountOpening(const std::wstring& path) {
  // A record that cannot be written costs only the ranking; said once per run.
  if (!Uses().Count(path) && !std::exchange(m_useWriteReported, true))
    Trace(L"use record not written: " + Uses().File());
}
