#include "app/kelpa_dlg.h"

#include <utility>

#include "app/layout.h"
#include "app/resource.h"
#include "diag/start_steps.h"
#include "diag/version.h"
#include "launch/s_exec.h"
#include "settings/profile.h"
#include "util/delete_at_exit.h"
#include "win/handles.h"
#include "win/messages.h"

namespace {

using kelpa_msg::kAfterScaleChange;
using kelpa_msg::UpdateChecked;

// The name the dialog's placement is kept under in the settings file.
constexpr const wchar_t* kPlacementKey = L"CKelpaDlg";

}  // namespace

CAboutDlg::CAboutDlg(HWND parent) : win::Dialog(IDD_ABOUTBOX, parent) {}

BOOL CAboutDlg::OnInitDialog() {
  win::Dialog::OnInitDialog();
  FillAboutTexts(hwnd_);
  return TRUE;
}

CKelpaDlg::CKelpaDlg(StartScan* start, std::shared_ptr<PictureService> pictures)
    : win::Dialog(IDD_KELPA_DIALOG),
      m_hIcon(::LoadIconW(win::ResourceInstance(), MAKEINTRESOURCEW(IDR_MAINFRAME))),
      m_startScan(start) {
  if (!pictures) pictures = std::make_shared<PictureService>();
  m_folderList.SetPictureService(pictures);
  m_programList.SetPictureService(std::move(pictures));
}

void CKelpaDlg::DoDataExchange(win::DataExchange& dx) {
  win::DDX_Control(dx, IDC_PATH_EDIT, m_pathEdit);
  win::DDX_Control(dx, IDC_FOLDER_LIST, m_folderList);
  win::DDX_Control(dx, IDC_PROGRAM_LIST, m_programList);
  win::DDX_Text(dx, IDC_PATH_EDIT, m_path);
}

BOOL CKelpaDlg::OnInitDialog() {
  win::Dialog::OnInitDialog();
  TimeStartSteps();
  AddAboutItem();
  // The lists take their own mouse and drop messages and paint with their own painters.
  for (ListBoxDragD_EMF* list : {&m_folderList, &m_programList}) {
    list->SubclassWindow();
    list->AttachPainter();
  }
  ApplyLook();
  Send(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  Send(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
  // Once a day, behind the window: the dialog shows and answers while the page is fetched.
  RunDailyCheckWhenIdle();
  // Where the dialog was last closed, inside the work area of today's monitors.
  {
    Profile settings(L"");
    settings.RestoreWindowRect(this, kPlacementKey);
  }
  MarkStartStep(L"placement");
  LayOut();
  BuildCatalogue();
  m_programList.SetFindElsewhere([this](const std::wstring& typed) { return FindProgramElsewhere(typed); });
  StartResident();
  // Programs are found by any word or their initials too, the one used most first.
  m_programList.SetFindRanking(MatchTier::kInitials, [this](const std::wstring& path) { return Uses().Score(path); });
  return TRUE;
}

void CKelpaDlg::RunDailyCheck() { m_update.Start(hwnd_, UpdateChecked()); }

// The system menu ends with a separator and the About item.
void CKelpaDlg::AddAboutItem() {
  HMENU menu = ::GetSystemMenu(hwnd_, FALSE);
  if (!menu) return;
  wchar_t text[256]{};
  if (::LoadStringW(win::ResourceInstance(), IDS_ABOUTBOX, text, 256) <= 0) return;
  ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, text);
}

void CKelpaDlg::LayOut() {
  struct {
    HWND control;
    UINT anchors;
  } const layout[] = {
      {m_folderList.Hwnd(), ANCHOR_LEFT | ANCHOR_BOTTOM},
      {m_programList.Hwnd(), ANCHOR_RIGHT | ANCHOR_BOTTOM},
      {m_pathEdit.Hwnd(), ANCHOR_RIGHT},
  };
  for (const auto& item : layout) AnchorControl(hwnd_, item.control, item.anchors, AnchorMargins(item.control));
}

bool CKelpaDlg::BuildCatalogue() {
  if (!m_folderList.IsWindow() || !m_programList.IsWindow()) return false;
  if (!m_model) {
    win::WaitCursor wait;
    // The first build takes what the start's scan found meanwhile, records written.
    if (m_startScan) {
      m_start = std::exchange(m_startScan, nullptr)->Take();
      MarkStartStep(L"scan");
    }
    if (m_start && m_start->model && m_start->model->Complete()) {
      m_model = m_start->model;
    } else {
      m_start.reset();
      m_model = std::make_shared<const LauncherModel>(LauncherModel::Build(ResolveCatalogueRoots()));
    }
    FillFolders();
  }
  FillPrograms(true);
  return true;
}

bool CKelpaDlg::OnCommand(WORD id, WORD code, HWND) {
  if (id == IDC_FOLDER_LIST) {
    switch (code) {
      case LBN_SELCHANGE: OnFolderSelChange(); return true;
      case LBN_DBLCLK: OpenFolder(); return true;
      case LBN_SETFOCUS: OnFolderFocus(); return true;
      default: return false;
    }
  }
  if (id == IDC_PROGRAM_LIST) {
    switch (code) {
      case LBN_SELCHANGE: OnProgramSelChange(); return true;
      case LBN_DBLCLK: OpenProgram(); return true;
      default: return false;
    }
  }
  return false;
}

void CKelpaDlg::OnFolderFocus() {
  switch (m_flow.FolderFocus()) {
    case DialogFlow::Focus::Nothing: return;
    case DialogFlow::Focus::KeepList: FillPrograms(false); return;
    case DialogFlow::Focus::Refill: FillPrograms(true); return;
  }
}

void CKelpaDlg::OnFolderSelChange() {
  int index = m_folderList.GetCurSel();
  if (index >= 0 && static_cast<size_t>(index) < m_folders.size()) {
    m_path = m_folders[static_cast<size_t>(index)];
    UpdateData(false);
  }
  FillPrograms(true);
}

void CKelpaDlg::OnProgramSelChange() {
  int index = m_programList.GetCurSel();
  if (index < 0 || static_cast<size_t>(index) >= m_programs.size()) return;
  m_path = m_programs[static_cast<size_t>(index)];
  UpdateData(false);
}

bool CKelpaDlg::OpenEntry(const std::wstring& path) {
  S_Exec exec;
  exec.SetShowCmd(SW_SHOWNORMAL);
  exec.SetVerb(L"open");
  exec.SetParameters(path);
  return exec.Run();  // a failure is reported by the launcher itself
}

void CKelpaDlg::OpenFolder() {
  const int count = m_folderList.GetCount();
  for (int i = 0; i < count; ++i) {
    if (m_folderList.GetSel(i) > 0) {
      if (static_cast<size_t>(i) >= m_folders.size()) return;
      if (!OpenAsAdministratorIfAsked(m_folders[static_cast<size_t>(i)])) OpenEntry(m_folders[static_cast<size_t>(i)]);
      return;
    }
  }
}

void CKelpaDlg::OpenProgram() {
  int index = m_programList.GetCurSel();
  if (index < 0 || static_cast<size_t>(index) >= m_programs.size()) return;
  // A copy: the shell's start may let the lists be rebuilt meanwhile.
  const std::wstring path = m_programs[static_cast<size_t>(index)];
  if (OpenAsAdministratorIfAsked(path) || OpenEntry(path)) CountOpening(path);
}

void CKelpaDlg::OnOK() {
  // Enter opens the selected program, as a double-click does (Ctrl+Shift+Enter as
  // administrator); the dialog stays open.
  OpenProgram();
}

bool CKelpaDlg::OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR& result) {
  if (OnResidentMessage(msg, wp, lp, result)) return true;
  if (m_look.OnMessage(msg, wp, lp, result)) return true;
  if (IsColourChange(msg, wp, lp)) ApplyLook();  // and the standard processing
  if (OnStartStepMessage(msg, wp) || OnFollowMessage(msg)) {
    result = 0;
    return true;
  }
  if (OnEntryMenuMessage(msg, wp, lp, result)) return true;
  if (msg == UpdateChecked() && msg != 0) {
    m_update.Finish();  // opens the page in the browser when the check says so
    result = 0;
    return true;
  }
  switch (msg) {
    case WM_SYSCOMMAND:
      if ((wp & 0xFFF0) != IDM_ABOUTBOX) return false;
      {
        CAboutDlg about(hwnd_);
        about.DoModal();
      }
      result = 0;
      return true;
    case WM_PAINT:
      OnPainted();
      if (!hwnd_ || !::IsIconic(hwnd_)) return false;
      OnPaint();
      result = 0;
      return true;
    case WM_QUERYDRAGICON:
      result = reinterpret_cast<INT_PTR>(m_hIcon);
      return true;
    case WM_SIZE:
      LayOut();
      return false;  // and the standard processing
    case WM_DPICHANGED:
      // The dialog manager resizes the dialog, moves its controls and gives them fonts of the
      // new scale; the anchors and the lists' measures follow when it is done.
      ::PostMessageW(hwnd_, kAfterScaleChange, 0, 0);
      return false;
    case kAfterScaleChange:
      LayOut();
      m_folderList.Remeasure();
      m_programList.Remeasure();
      result = 0;
      return true;
    case WM_DESTROY:
      if (m_flow.Close()) TearDown();
      return false;  // and the standard processing
    case WM_ENDSESSION:
      // The session ends with the launcher open: the system ends the process once this
      // returns, without WM_DESTROY and without static destructors. What a close and the
      // program's end do happens here (the workers first, so that no file is being written
      // while the exit lists run); every setting is written through to its file.
      if (wp && m_flow.Close()) {
        TearDown();
        RunExitLists();
      }
      result = 0;
      return true;
    default:
      return false;
  }
}

void CKelpaDlg::TearDown() {
  m_resident.Stop();
  m_watch.Stop();
  m_records.Stop();  // the records asked for are on disk before the program ends
  m_shellRequests.Stop();
  m_update.Stop();  // the program ends within a second, whatever the server does
  Profile settings(L"");
  settings.SaveWindowRect(this, kPlacementKey);
  ProcessStartSteps().Write();
}

// Minimised: the program icon centred in the client area.
void CKelpaDlg::OnPaint() {
  win::PaintDc dc(hwnd_);
  Send(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.get()), 0);
  RECT rc{};
  ::GetClientRect(hwnd_, &rc);
  int x = (rc.right - rc.left - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
  int y = (rc.bottom - rc.top - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
  ::DrawIcon(dc.get(), x, y, m_hIcon);
}
