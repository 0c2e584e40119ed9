#include "app/kelpa_dlg.h"

#include "app/resource.h"
#include "win/handles.h"

CKelpaDlg::CKelpaDlg()
    : win::Dialog(IDD_KELPA_DIALOG),
      m_hIcon(::LoadIconW(win::ResourceInstance(), MAKEINTRESOURCEW(IDR_MAINFRAME))) {}

void CKelpaDlg::DoDataExchange(win::DataExchange& dx) {
  win::DDX_Control(dx, IDC_PATH_EDIT, m_pathEdit);
  win::DDX_Control(dx, IDC_FOLDER_LIST, m_folderList);
  win::DDX_Control(dx, IDC_PROGRAM_LIST, m_programList);
  win::DDX_Text(dx, IDC_PATH_EDIT, m_path);
}

BOOL CKelpaDlg::OnInitDialog() {
  win::Dialog::OnInitDialog();
  Send(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  Send(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
  return TRUE;
}

void CKelpaDlg::OnOK() {
  // Enter opens the selected program; the dialog stays open.
}

bool CKelpaDlg::OnMessage(UINT msg, WPARAM, LPARAM, INT_PTR& result) {
  switch (msg) {
    case WM_PAINT:
      if (!::IsIconic(hwnd_)) return false;
      OnPaint();
      result = 0;
      return true;
    case WM_QUERYDRAGICON:
      result = reinterpret_cast<INT_PTR>(m_hIcon);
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
