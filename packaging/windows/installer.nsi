; SPDX-License-Identifier: MIT
; The Windows installer of song-downloader, made by scripts/build-windows.sh with makensis:
;   makensis -INPUTCHARSET UTF8 -DVERSION=V -DDEPLOY=DIR -DFILES=files.nsh -DICON=ICO -DOUTFILE=EXE installer.nsi
; DEPLOY is the folder the zip carries too; FILES (written from it) names each file to
; install and to remove, so the uninstaller takes exactly what was installed and nothing a
; user put beside it. For the user alone, without administrator rights: the programs go to
; %LOCALAPPDATA%\Programs\song-downloader, the Start-menu entry "MP3歌曲下载" starts the
; window in the user's Music folder (where its tracks land), and Windows' list of installed
; programs gets an entry whose Uninstall runs the uninstaller.
; A 64-bit installer for 64-bit programs (Wine without its 32-bit part runs it too).
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "${FILES}"

!define NAME "song-downloader"
!define MENU_ENTRY "MP3歌曲下载"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${NAME}"

Name "${MENU_ENTRY} (${NAME} ${VERSION})"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${NAME}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${NAME} ${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\examples\settings.ini"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Show the example settings file (示例设置文件)"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_LICENSE "${DEPLOY}\licenses\song-downloader.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "song-downloader"
  !insertmacro InstallFiles
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The window saves into the folder it starts in: the Music folder, made when missing.
  CreateDirectory "$MUSIC"
  SetOutPath "$MUSIC"
  CreateShortCut "$SMPROGRAMS\${MENU_ENTRY}.lnk" "$INSTDIR\song-downloader.exe" "" "$INSTDIR\song-downloader.ico" 0
  SetOutPath "$INSTDIR"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${MENU_ENTRY} (${NAME})"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "song-downloader developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\song-downloader.ico"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\${MENU_ENTRY}.lnk"
  !insertmacro RemoveFiles
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: whatever the user put there stays.
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
