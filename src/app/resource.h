// Resource identifiers shared by the resource script and the code.
// Prefixes: IDR_ the main icon, IDD_ a dialog template, IDS_ a string, IDM_ a system-menu
// command, IDC_ a control of a dialog.
#pragma once

#define IDR_MAINFRAME        128
#define IDD_ABOUTBOX         100
#define IDS_ABOUTBOX         101
#define IDD_KELPA_DIALOG     102
#define IDM_ABOUTBOX         0x0010
// The tray icon's menu in resident mode.
#define IDM_TRAY_OPEN          0x0100
#define IDM_TRAY_RUN_AT_LOGON  0x0101
#define IDM_TRAY_END           0x0102

#define IDC_FOLDER_LIST      1000
#define IDC_PROGRAM_LIST     1001
#define IDC_PATH_EDIT        1003

#define IDC_ABOUT_DESCRIPTION 1001
#define IDC_ABOUT_COPYRIGHT   1002
