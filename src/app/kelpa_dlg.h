// The launcher's main dialog.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dialog_flow.h"
#include "app/dialog_look.h"
#include "app/resident.h"
#include "app/start_scan.h"
#include "catalogue/catalogue_watch.h"
#include "catalogue/launcher_model.h"
#include "catalogue/text_list.h"
#include "launch/entry_actions.h"
#include "listbox/drag_list.h"
#include "listbox/shell_menu.h"
#include "update/update_worker.h"
#include "util/use_record.h"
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
  // start, when given, holds the first build's disk work, begun before the dialog was made;
  // pictures is what the lists share with it (none: the dialog makes its own).
  explicit CKelpaDlg(StartScan* start = nullptr, std::shared_ptr<PictureService> pictures = nullptr);

  // Fills the folder list from the model the first time and the program list for the folder
  // selected on the left, recording both as a build records them. The disk is walked only
  // when the dialog starts without the start's model, before it first paints.
  bool BuildCatalogue();

 protected:
  void DoDataExchange(win::DataExchange& dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR& result) override;
  bool OnCommand(WORD id, WORD code, HWND control) override;

 private:
  void OnPaint();
  void AddAboutItem();
  void LayOut();
  void OnFolderFocus();
  void OnFolderSelChange();
  void OnProgramSelChange();
  void OpenFolder();
  void OpenProgram();
  static bool OpenEntry(const std::wstring& path);
  // What a close and the session's end both do, once: workers stopped, placement saved.
  void TearDown();

  // Programs of every folder and lists that follow the disk (kelpa_dlg_follow.cpp).
  bool OnFollowMessage(UINT msg);
  void OnPainted();
  void ApplyModel(SharedModel model);
  // The lists from the model: the folder list, and the program list of the selected folder
  // (only where it differs from what is shown, unless refill); each recorded. True when the
  // list was filled anew.
  bool FillFolders();
  bool FillPrograms(bool refill);
  // Selects and scrolls a list filled anew to where it stood.
  static void PlaceList(ListBoxDragD_EMF& list, ListIndexes at);
  bool FindProgramElsewhere(const std::wstring& typed);
  // What the user opens, read once and counted at each opening.
  UseRecord& Uses();
  void CountOpening(const std::wstring& path);

  // The system's light or dark choice, followed live (kelpa_dlg_look.cpp).
  void ApplyLook();
  // The entries' context menu and running as administrator (kelpa_dlg_menu.cpp).
  bool OnEntryMenuMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR& result);
  void ShowEntryMenu(ListBoxDragD_EMF& list, LPARAM lp);
  [[nodiscard]] std::wstring EntryPath(const ListBoxDragD_EMF& list, int index) const;
  void RunEntryAction(EntryAction action, const std::wstring& path);
  // With Ctrl+Shift held: runs the entry as administrator and returns true.
  bool OpenAsAdministratorIfAsked(const std::wstring& path);
  // The daily check behind the window (again each day while resident).
  void RunDailyCheck();
  // Resident mode, when the user chose it (kelpa_dlg_resident.cpp).
  void StartResident();
  bool OnResidentMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR& result);
  void OnResidentEvent(ResidentEvent event);
  void ShowSummoned();
  void HideToTray();
  [[nodiscard]] bool IsShownAndActive() const;

  // The start's steps after the dialog's own: each list's first paint and the first idle
  // (kelpa_dlg_steps.cpp).
  void TimeStartSteps();
  bool OnStartStepMessage(UINT msg, WPARAM wp);
  // Work the first complete paint does not need, begun at the start's first idle moment: once
  // nothing is posted and both lists have painted.
  void RunDailyCheckWhenIdle();
  void StartFollowingWhenIdle();

  std::vector<std::wstring> m_folders;
  std::vector<std::wstring> m_programs;
  win::Edit m_pathEdit;
  ListBoxDragD_EMF m_folderList;
  ListBoxDragD_EMF m_programList;
  std::wstring m_path;
  HICON m_hIcon;  // a shared resource icon: not destroyed
  CatalogueWatch m_watch;
  SharedModel m_model;  // what the lists show: the start's walk, then the watch's newest
  RecordWriter m_records;  // the lists' text records, written behind the window
  std::optional<UseRecord> m_uses;
  bool m_useWriteReported = false;
  std::optional<StartLists> m_start;  // the start's model and pictures, until the first fill
  StartScan* m_startScan;              // taken by the first build
  DialogFlow m_flow;
  UpdateWorker m_update;
  DialogLook m_look;
  ShellContextMenu m_entryMenu;
  ShellRequestRunner m_shellRequests;
  ResidentHost m_resident;
  PressWatch m_quitButton;
  bool m_keepHidden = false;  // started for the tray: hidden until first asked for
};
