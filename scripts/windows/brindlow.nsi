; The per-user installer of Brindlow for Windows, made by scripts/windows.sh
; with Debian's makensis:
;   makensis -DSTAGE=<folder> -DFILES=<files.nsh> -DOUTFILE=<exe> brindlow.nsi
; It needs no administrator rights: the program goes into the user's own
; programs folder, which the user may write, so that db.mdb stays beside the
; program as it must. Uninstalling leaves the user's db.mdb (and so the
; folder that holds it).
; A 64-bit installer for the 64-bit program (Wine without its 32-bit half
; runs it too).
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define PRODUCT "Brindlow"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Brindlow"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Brindlow"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  !include "${FILES}"
  ; An existing watch list is the user's: never replaced.
  SetOverwrite off
  File "${STAGE}/db.mdb"
  SetOverwrite on
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\brindlow.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  !include "${UNFILES}"
  Delete "$INSTDIR\uninstall.exe"
  ; Removed only when empty: the user's db.mdb keeps it.
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
