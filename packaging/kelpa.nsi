; Installer of Kelpa menu: per user, no administrator rights, 64-bit.
;   makensis -INPUTCHARSET UTF8 -DVERSION=<a.b.c.d> -DSTAGE=<folder> -DICON=<kelpa.ico> -DOUTFILE=<setup.exe> kelpa.nsi
; STAGE holds Kelpa.exe, README.txt and LICENSE.txt, the same files as the zip.

Unicode true
; The 64-bit stub: a 64-bit Windows needs nothing else, and a 64-bit-only Wine starts no other.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!ifndef VERSION
  !error "VERSION is not defined"
!endif
!ifndef STAGE
  !error "STAGE is not defined"
!endif
!ifndef ICON
  !error "ICON is not defined"
!endif
!ifndef OUTFILE
  !error "OUTFILE is not defined"
!endif

!define APP_NAME "Kelpa menu"
!define APP_EXE "Kelpa.exe"
!define PUBLISHER "Kelpa menu authors"
!define UNINSTALL_EXE "Uninstall Kelpa menu.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kelpa menu"
!define SHORTCUT "$SMPROGRAMS\Kelpa menu.lnk"
; Where a resident copy is started at logon: the program's own value, which it also writes.
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "Kelpa menu"

Name "${APP_NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Kelpa menu"
; An update goes where the last installation went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${APP_NAME} ${VERSION}"

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "${APP_NAME}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${APP_NAME} ${VERSION} setup"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (C) 2026 ${PUBLISHER}"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "WinMessages.nsh"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${APP_EXE}"

!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the one used when the system's language is neither.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"

Var SettingsFolder
LangString RunAtLogonName ${LANG_ENGLISH} "Start with Windows"
LangString RunAtLogonName ${LANG_JAPANESE} "Windows の起動時に開始"
LangString RemoveSettings ${LANG_ENGLISH} "Remove the settings of Kelpa menu as well?$\r$\n$\r$\nKelpa.ini and the update check's section of Tool.ini in$\r$\n$SettingsFolder$\r$\nand the work files and icon cache in the temporary folder."
LangString RemoveSettings ${LANG_JAPANESE} "Kelpa menu の設定も削除しますか?$\r$\n$\r$\n$SettingsFolder$\r$\nの Kelpa.ini と Tool.ini の更新確認の設定、$\r$\n一時フォルダーの作業ファイルとアイコンのキャッシュを削除します。"

; A running Kelpa.exe cannot be replaced or removed on Windows. Closing the window is what the
; user's own quit button does: the window placement is saved and nothing else is held open. A
; resident copy hides when its window is closed; closing its hidden tray window ends it.
!macro CloseRunningKelpa un
  Function ${un}CloseRunningKelpa
    Push $0
    Push $1
    StrCpy $1 0
    ${Do}
      FindWindow $0 "Kelpa menu resident"
      ${If} $0 = 0
      ${OrIf} $1 >= 20
        ${Break}
      ${EndIf}
      SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=5000
      Sleep 250
      IntOp $1 $1 + 1
    ${Loop}
    StrCpy $1 0
    ${Do}
      FindWindow $0 "#32770" "${APP_NAME}"
      ${If} $0 = 0
      ${OrIf} $1 >= 20
        ${Break}
      ${EndIf}
      SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=5000
      Sleep 250
      IntOp $1 $1 + 1
    ${Loop}
    Pop $1
    Pop $0
  FunctionEnd
!macroend
!insertmacro CloseRunningKelpa ""
!insertmacro CloseRunningKelpa "un."

Section "Kelpa menu" SecMain
  SectionIn RO
  SetShellVarContext current
  Call CloseRunningKelpa
  SetOutPath "$INSTDIR"
  File "${STAGE}/${APP_EXE}"
  File "${STAGE}/README.txt"
  File "${STAGE}/LICENSE.txt"
  WriteUninstaller "$INSTDIR\${UNINSTALL_EXE}"

  CreateShortcut "${SHORTCUT}" "$INSTDIR\${APP_EXE}" "" "$INSTDIR\${APP_EXE}" 0 SW_SHOWNORMAL "" "${APP_NAME}"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${APP_EXE},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALL_EXE}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALL_EXE}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Offered, never chosen for the user: the program then waits in the notification area from
; logon on, as its tray menu's check item arranges it.
Section /o "$(RunAtLogonName)" SecRunAtLogon
  WriteRegStr HKCU "${RUN_KEY}" "${RUN_VALUE}" '"$INSTDIR\${APP_EXE}" /resident'
SectionEnd

Function un.onInit
  ; The settings live below the common documents folder, whatever user installed the program.
  SetShellVarContext all
  StrCpy $SettingsFolder "$DOCUMENTS\Temp\Fennic\_setting"
  SetShellVarContext current
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  Call un.CloseRunningKelpa

  ; Settings are the user's: ask first, and keep them when nobody can be asked (/S).
  MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "$(RemoveSettings)" /SD IDNO IDNO keep_settings
    Delete "$SettingsFolder\Kelpa.ini"
    DeleteINISec "$SettingsFolder\Tool.ini" "IR_update"
    DeleteRegKey HKCU "Software\Fennic\Tool\IR_update"
    DeleteRegKey /ifempty HKCU "Software\Fennic\Tool"
    DeleteRegKey /ifempty HKCU "Software\Fennic"
    Call un.DeleteToolIniWhenEmpty
    RMDir "$SettingsFolder"
    RMDir /r "$TEMP\Fennic.tmp\Kelpa"
    RMDir /r "$TEMP\Cache.tmp\CachMF"
    RMDir "$TEMP\Fennic.tmp"
    RMDir "$TEMP\Cache.tmp"
  keep_settings:

  Delete "${SHORTCUT}"
  Delete "$INSTDIR\${APP_EXE}"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\${UNINSTALL_EXE}"
  ; Only when empty: a folder the user chose may hold files of their own.
  RMDir "$INSTDIR"
  DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

; Tool.ini may hold sections of other programs of the tool set; only an empty file goes.
Function un.DeleteToolIniWhenEmpty
  Push $0
  Push $1
  ClearErrors
  FileOpen $0 "$SettingsFolder\Tool.ini" r
  ${IfNot} ${Errors}
    FileSeek $0 0 END $1
    FileClose $0
    ; A byte-order mark alone counts as empty.
    ${If} $1 <= 3
      Delete "$SettingsFolder\Tool.ini"
    ${EndIf}
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd
