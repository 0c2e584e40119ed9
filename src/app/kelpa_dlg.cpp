#include "app/kelpa_dlg.h"

#include <utility>

#include "app/layout.h"
#include "app/resource.h"
#include "catalogue/catalogue.h"
#include "catalogue/text_list.h"
#include "diag/version.h"
#include "launch/s_exec.h"
#include "settings/profile.h"
#include "util/delete_at_exit.h"
#include "win/handles.h"

namespace {

// Posted by a change of display scale, to run once the dialog manager has rescaled the dialog.
constexpr UINT kAfterScaleChange = WM_APP + 1;

// Posted by the update check when it has ended; a registered number meets no other message.
UINT UpdateCheckedMessage() {
  static const UINT message = ::RegisterWindowMessageW(L"Kelpa menu update checked");
  return message;
}

}  // namespace

CAboutDlg::CAboutDlg(HWND parent) : win::Dialog(IDD_ABOUTBOX, parent) {}

BOOL CAboutDlg::OnInitDialog() {
  win::Dialog::OnInitDialog();
  FillAboutTexts(hwnd_);
  return TRUE;
}

CKelpaDlg::CKelpaDlg(StartScan* start)
    : win::Dialog(IDD_KELPA_DIALOG),
      m_hIcon(::LoadIconW(win::ResourceInstance(), MAKEINTRESOURCEW(IDR_MAINFRAME))),
      m_startScan(start) {}

void CKelpaDlg::DoDataExchange(win::DataExchange& dx) {
  win::DDX_Control(dx, IDC_PATH_EDIT, m_pathEdit);
  win::DDX_Control(dx, IDC_FOLDER_LIST, m_folderList);
  win::DDX_Control(dx, IDC_PROGRAM_LIST, m_programList);
  win::DDX_Text(dx, IDC_PATH_EDIT, m_path);
}

BOOL CKelpaDlg::OnInitDialog() {
  win::Dialog::OnInitDialog();
  AddAboutItem();
  // The lists take their own mouse and drop messages and paint with their own painters.
  for (ListBoxDragD_EMF* list : {&m_folderList, &m_programList}) {
    list->SubclassWindow();
    list->AttachPainter();
  }
  Send(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  Send(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
  // Once a day, behind the window: the dialog shows and answers while the page is fetched.
  m_update.Start(hwnd_, UpdateCheckedMessage());
  // Where the dialog was last closed, inside the work area of today's monitors.
  {
    Profile settings(L"");
    settings.RestoreWindowRect(this, L"CKelpaDlg");
  }
  LayOut();
  BuildCatalogue();
  m_programList.SetFindElsewhere([this](const std::wstring& typed) { return FindProgramElsewhere(typed); });
  return TRUE;
}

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

bool CKelpaDlg::BuildCatalogue(bool keepShownList) {
  if (!m_folderList.IsWindow() || !m_programList.IsWindow()) return false;
  win::WaitCursor wait;
  // The first build takes what the start's scan found meanwhile, records written.
  std::optional<StartLists> start;
  if (m_startScan && m_folders.empty()) start = std::exchange(m_startScan, nullptr)->Take();
  const CatalogueRoots& roots = m_roots.emplace(start ? start->roots : ResolveCatalogueRoots());
  if (m_folders.empty()) {
    std::vector<std::wstring> folders = start ? std::move(start->folders) : BuildFolderList(roots);
    if (!start) WriteCatalogueRecord(folders);
    m_folders = std::move(folders);
    m_programs.clear();
    m_folderList.SetODLB_D(m_folders, start ? &start->folderLooks : nullptr);
    m_folderList.SetODLB_D_I(1);
    ReselectFolder();
  }
  const int selected = m_folderList.GetCurSel();
  // The scan found the programs with no folder selected.
  if (start && selected >= 0) start.reset();
  m_programs = start ? std::move(start->programs) : BuildProgramList(roots, m_folders, selected);
  // The list just filled stays with its entries, names and pictures.
  if (!keepShownList || m_programList.DragPaths() != m_programs ||
      m_programList.GetCount() != static_cast<int>(m_programs.size())) {
    m_programList.SetODLB_D(m_programs, start ? &start->programLooks : nullptr);
    m_programList.SetODLB_D_I(0);
  }
  if (!start) WriteCatalogueRecord(m_programs);
  return true;
}

bool CKelpaDlg::OnCommand(WORD id, WORD code, HWND) {
  if (id == IDC_FOLDER_LIST) {
    switch (code) {
      case LBN_SELCHANGE: OnFolderSelChange(); return true;
      case LBN_DBLCLK: OpenFolder(); return true;
      case LBN_SETFOCUS:
        // Before the window has painted, the focus comes from the dialog's own start, moments
        // after the catalogue was built: the disk is not read again.
        if (!m_followRequested) {
          m_startFocusSeen = true;
          return true;
        }
        // The first after the window shows may still come right after the start filled the
        // list; later ones fill it anew, so that pictures lost meanwhile are recorded again.
        BuildCatalogue(!std::exchange(m_startFocusSeen, true));
        return true;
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

void CKelpaDlg::OnFolderSelChange() {
  int index = m_folderList.GetCurSel();
  if (index >= 0 && static_cast<size_t>(index) < m_folders.size()) {
    m_path = m_folders[static_cast<size_t>(index)];
    UpdateData(false);
  }
  BuildCatalogue();
}

void CKelpaDlg::OnProgramSelChange() {
  int index = m_programList.GetCurSel();
  if (index < 0 || static_cast<size_t>(index) >= m_programs.size()) return;
  m_path = m_programs[static_cast<size_t>(index)];
  UpdateData(false);
}

void CKelpaDlg::OpenEntry(const std::wstring& path) {
  S_Exec exec;
  exec.SetShowCmd(SW_SHOWNORMAL);
  exec.SetVerb(L"open");
  exec.SetParameters(path);
  exec.Run();  // a failure is reported by the launcher itself
}

void CKelpaDlg::OpenFolder() {
  const int count = m_folderList.GetCount();
  for (int i = 0; i < count; ++i) {
    if (m_folderList.GetSel(i) > 0) {
      if (static_cast<size_t>(i) < m_folders.size()) OpenEntry(m_folders[static_cast<size_t>(i)]);
      return;
    }
  }
}

void CKelpaDlg::OpenProgram() {
  int index = m_programList.GetCurSel();
  if (index < 0 || static_cast<size_t>(index) >= m_programs.size()) return;
  OpenEntry(m_programs[static_cast<size_t>(index)]);
}

void CKelpaDlg::OnOK() {
  // Enter opens the selected program, as a double-click does; the dialog stays open.
  OpenProgram();
}

bool CKelpaDlg::OnMessage(UINT msg, WPARAM wp, LPARAM, INT_PTR& result) {
  if (OnFollowMessage(msg)) {
    result = 0;
    return true;
  }
  if (msg == UpdateCheckedMessage() && msg != 0) {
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
    case WM_DESTROY: {
      m_watch.Stop();
      m_update.Stop();  // the program ends within a second, whatever the server does
      Profile settings(L"");
      settings.SaveWindowRect(this, L"CKelpaDlg");
      return false;  // and the standard processing
    }
    case WM_ENDSESSION:
      // The session ends with the launcher open: the system ends the process once this
      // returns, without WM_DESTROY and without static destructors. What a close and the
      // program's end do happens here (the workers first, so that no file is being written
      // while the exit lists run); every setting is written through to its file.
      if (wp) {
        m_watch.Stop();
        m_update.Stop();
        {
          Profile settings(L"");
          settings.SaveWindowRect(this, L"CKelpaDlg");
        }
        RunExitLists();
      }
      result = 0;
      return true;
    default:
      return false;
  }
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
