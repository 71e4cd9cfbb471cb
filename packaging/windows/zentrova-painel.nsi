; Per-user installer of the panel for Windows: no administrator rights, everything under the
; user's profile and HKCU. Built by tools/build-windows.sh:
;   makensis -DSTAGE=<folder to install> -DVERSION=0.1.0 -DICON=<.ico> -DOUTFILE=<.exe> this.nsi
; STAGE holds the program, its supervisor, and the DLLs, plugins and QML modules they load.
Unicode true
; 64-bit, so that it runs where only 64-bit programs do (a Wine prefix without WoW64).
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "FileFunc.nsh"

!define PRODUCT "Zentrova Painel"
!define COMPANY "Zentrova"
!define PANEL "zentrova-painel.exe"
!define GUARD "zentrova-painel-guard.exe"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ZentrovaPainel"
!define SETTINGS_KEY "Software\Zentrova\Zentrova Painel"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${SETTINGS_KEY}" "InstallDir"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=0 "FileDescription" "Instalador do ${PRODUCT}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${COMPANY}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\${GUARD}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "PortugueseBR"

; A running panel keeps its files open: the supervisor goes first, or it would start the panel
; again. Only this user's processes can be stopped without administrator rights.
!macro StopPanel
    nsExec::Exec 'taskkill /F /T /IM "${GUARD}"'
    Pop $0
    nsExec::Exec 'taskkill /F /IM "${PANEL}"'
    Pop $0
!macroend

Section "Install"
    SetShellVarContext current
    !insertmacro StopPanel
    SetOutPath "$INSTDIR"
    File /r "${STAGE}\*.*"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    ; The Start-menu entry and the start at logon both go through the supervisor, which starts
    ; the panel again after a crash.
    CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${GUARD}" "" "$INSTDIR\${PANEL}" 0
    WriteRegStr HKCU "${RUN_KEY}" "${PRODUCT}" '"$INSTDIR\${GUARD}"'

    WriteRegStr HKCU "${SETTINGS_KEY}" "InstallDir" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PANEL}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext current
    !insertmacro StopPanel
    DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    DeleteRegKey HKCU "${SETTINGS_KEY}"
    DeleteRegKey /ifempty HKCU "Software\Zentrova"
    ; Only a folder this installer filled is removed whole.
    IfFileExists "$INSTDIR\${PANEL}" 0 +2
        RMDir /r "$INSTDIR"

    ; The device's token stays unless the user says otherwise: asked, or /REMOVETOKEN on the
    ; command line. A silent uninstall keeps it, so reinstalling shows the calls again with no
    ; one at the screen.
    IfFileExists "$APPDATA\zentrova-painel\*.*" 0 done
    ${un.GetParameters} $0
    ClearErrors
    ${un.GetOptions} $0 "/REMOVETOKEN" $1
    IfErrors 0 remove
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 \
        "Apagar também o código deste painel? Sem ele, o painel terá de ser pareado de novo." \
        /SD IDNO IDNO done
remove:
    RMDir /r "$APPDATA\zentrova-painel"
done:
SectionEnd
