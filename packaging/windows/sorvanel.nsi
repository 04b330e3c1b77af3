; The Windows installer: for the user alone, without administrator rights.
;   makensis -DVERSION=x.y -DFILES=folder -DOUTFILE=setup.exe sorvanel.nsi
; FILES holds what the zip holds too: sorvanel.exe, README.md and the licences of
; what is linked into it, expat-COPYING.txt and mingw-w64-COPYING.txt.
; The window keeps its settings in sorvanel_files beside the program, so the
; program goes where the user may write, and the shortcut starts it there.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "MUI2.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Sorvanel"

Name "Sorvanel ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Sorvanel"
ShowInstDetails nevershow
ShowUninstDetails nevershow

!define MUI_FINISHPAGE_TITLE "Sorvanel is installed"
!define MUI_FINISHPAGE_TEXT "Start Sorvanel from the Start menu. It keeps its settings in sorvanel_files in its folder, $INSTDIR.$\r$\n$\r$\nConverting other audio files to MP3 needs ffmpeg.exe: put ffmpeg.exe beside sorvanel.exe in that folder."
!define MUI_FINISHPAGE_TEXT_LARGE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Sorvanel"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "${FILES}\sorvanel.exe"
  File "${FILES}\README.md"
  File "${FILES}\expat-COPYING.txt"
  File "${FILES}\mingw-w64-COPYING.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; A shortcut starts in the output folder: the install folder.
  CreateShortcut "$SMPROGRAMS\Sorvanel.lnk" "$INSTDIR\sorvanel.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Sorvanel"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "the Sorvanel authors"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\sorvanel.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The program and its shortcut go; sorvanel_files (the settings, the log, the
; converted songs) and anything else the user put there stay, and with them
; the folder.
Section "Uninstall"
  SetShellVarContext current
  Delete "$INSTDIR\sorvanel.exe"
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\expat-COPYING.txt"
  Delete "$INSTDIR\mingw-w64-COPYING.txt"
  Delete "$INSTDIR\uninstall.exe"
  Delete "$SMPROGRAMS\Sorvanel.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  RMDir "$INSTDIR"
SectionEnd
