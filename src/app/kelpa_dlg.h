// The launcher's main dialog.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/start_scan.h"
#include "catalogue/catalogue.h"
#include "catalogue/catalogue_watch.h"
#include "listbox/drag_list.h"
#include "update/update_worker.h"
#include "win/window.h"

// The About box: the program's description and version, and its legal notice.
class CAboutDlg : public win::Dialog {
 public:
  explicit CAboutDlg(HWND parent = nullptr);

 protected:
  BOOL OnInitDialog() override;
};

// CKelpaDlg: the main dialog: the folder list on the left, the programs of the selected folder
// on the right, and the path box; double-clicked entries are opened.
class CKelpaDlg : public win::Dialog {
 public:
  // start, when given, holds the first build's disk work, begun before the dialog was made.
  explicit CKelpaDlg(StartScan* start = nullptr);

  // Builds the folder list once and the program list for the folder selected on the left.
  // With keepShownList, a program list the disk gives as it is shown is not handed to its list
  // box again (the focus that follows the start asks for the list just filled).
  bool BuildCatalogue(bool keepShownList = false);

 protected:
  void DoDataExchange(win::DataExchange& dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR& result) override;
  bool OnCommand(WORD id, WORD code, HWND control) override;

 private:
  void OnPaint();
  void AddAboutItem();
  void LayOut();
  void OnFolderSelChange();
  void OnProgramSelChange();
  void OpenFolder();
  void OpenProgram();
  static void OpenEntry(const std::wstring& path);

  // Programs of every folder and lists that follow the disk (kelpa_dlg_follow.cpp).
  bool OnFollowMessage(UINT msg);
  void StartFollowing();
  void RefreshFromDisk();
  void ReselectFolder();
  bool FindProgramElsewhere(const std::wstring& typed);

  std::vector<std::wstring> m_folders;
  std::vector<std::wstring> m_programs;
  win::Edit m_pathEdit;
  ListBoxDragD_EMF m_folderList;
  ListBoxDragD_EMF m_programList;
  std::wstring m_path;
  HICON m_hIcon;  // a shared resource icon: not destroyed
  CatalogueWatch m_watch;
  std::unique_ptr<ProgramCatalogue> m_catalogue;  // the newest the worker built
  // The roots as the last build found them: following the disk starts moments after the
  // first build, and asking the shell for them again costs a few milliseconds.
  std::optional<CatalogueRoots> m_roots;
  StartScan* m_startScan;  // taken by the first build
  bool m_followRequested = false;
  bool m_startFocusSeen = false;  // the folder list's first focus gain, right after the start
  std::wstring m_reselectFolder;  // the folder a rebuilt folder list selects again
  std::wstring m_pendingFind;     // typed in the program list before the catalogue was ready
  UpdateWorker m_update;
};
