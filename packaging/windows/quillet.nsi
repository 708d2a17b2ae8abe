; The installer of Quillet for Windows x64, built by `make package-windows`
; (makensis, from cmake/WindowsPackage.cmake, which defines VERSION,
; VERSION_QUAD, PUBLISHER, FILES (the runnable folder's list of files),
; LAUNCHER, ICON, LICENSE_FILE, THIRD_PARTY and OUTFILE).
;
; Installs for every user of the machine into Program Files\Quillet: the
; runnable folder, the launcher the Start-menu shortcut starts (it makes
; Documents\Quillet for whoever starts it and starts Quillet there), the
; licences and the uninstaller, with an entry under Apps / Programs and
; Features. The uninstaller removes exactly what was installed: the notes,
; in each user's Documents\Quillet\data (or in a data folder wherever else
; Quillet was started), are never touched.
;
; Silent: quillet-<version>-setup.exe /S [/D=<folder>], uninstall.exe /S.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "MUI2.nsh"
!include "x64.nsh"
!include "FileFunc.nsh"
!include "${FILES}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillet"

Name "Quillet"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Quillet"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Quillet ${VERSION}"

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=1043 "ProductName" "Quillet"
VIAddVersionKey /LANG=1043 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1043 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1043 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1043 "FileDescription" "Quillet ${VERSION} installeren"
VIAddVersionKey /LANG=1043 "LegalCopyright" "GPL-3.0-or-later"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\quillet-launcher.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Quillet starten"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Dutch"

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_OK|MB_ICONSTOP "Quillet werkt alleen op 64-bits Windows." /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Section "Quillet"
    !insertmacro QuilletInstallFiles
    SetOutPath "$INSTDIR"
    File "${LAUNCHER}"
    File "/oname=LICENSE.txt" "${LICENSE_FILE}"
    File "/oname=THIRD-PARTY.txt" "${THIRD_PARTY}"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    ; Started from the program's folder; the launcher moves on to the
    ; user's Documents\Quillet, which a shortcut cannot name before it exists.
    CreateShortCut "$SMPROGRAMS\Quillet.lnk" "$INSTDIR\quillet-launcher.exe" "" "$INSTDIR\quillet.exe" 0 \
        SW_SHOWNORMAL "" "Notities als gewone tekstbestanden"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Quillet"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\quillet.exe",0'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
    Delete "$SMPROGRAMS\Quillet.lnk"
    !insertmacro QuilletRemoveFiles
    Delete "$INSTDIR\quillet-launcher.exe"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\THIRD-PARTY.txt"
    Delete "$INSTDIR\uninstall.exe"
    ; Not /r: a data folder that someone made here stays, and so does the folder.
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
