import QtQuick

// Shown while the panel loads: the spinner and "Carregando painel..." in label-uppercase, 16 px
// apart and centred on bg-app. After a failed attempt, a line in the explanatory style under them
// says when the next one starts; it hangs below the centred pair, so they do not move.
//
// When the service refused the panel (401, 403, 410) the line says so, with the status, and the
// settings gear shows in the corner, so a technician can pair the panel again from the screen.
//
// Inputs: retryInSeconds - whole seconds until the next attempt, 0 while it runs, -1 while no
// attempt has failed (no line). refusedStatus - the refusal's HTTP status, 0 when none.
// Signal: settingsRequested(), from the gear.
Rectangle {
    id: root

    property int retryInSeconds: -1
    property int refusedStatus: 0
    signal settingsRequested()

    readonly property int bodySize: Theme.textSize.body
    readonly property real retryGap: 2 * Theme.spacing
    readonly property real sidePadding: 6 * Theme.spacing

    color: Theme.bgApp

    Column {
        id: centred
        // Whole pixels keep the spinner's ring crisp.
        x: Math.round((parent.width - width) / 2)
        y: Math.round((parent.height - height) / 2)
        spacing: 4 * Theme.spacing

        Spinner {
            objectName: "spinner"
            x: Math.round((parent.width - width) / 2)
        }
        UppercaseLabel {
            objectName: "loadingText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Carregando painel..."
        }
    }

    Text {
        objectName: "retryText"
        visible: root.retryInSeconds >= 0
        x: root.sidePadding
        y: centred.y + centred.height + root.retryGap
        width: root.width - 2 * root.sidePadding
        horizontalAlignment: Text.AlignHCenter
        text: (root.refusedStatus > 0
               ? "O serviço recusou este painel (HTTP " + root.refusedStatus + ")."
               : "Sem conexão com o serviço.")
              + " Nova tentativa em " + Math.max(0, root.retryInSeconds) + " s."
        color: Theme.fg2
        font.family: Theme.fontSans
        font.pixelSize: root.bodySize
        lineHeightMode: Text.FixedHeight
        lineHeight: root.bodySize * Theme.leadingRelaxed
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    SettingsButton {
        objectName: "settingsButton"
        visible: root.refusedStatus > 0
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 16
        anchors.bottomMargin: 16
        restColor: Theme.fg3
        litColor: Theme.fg1
        onActivated: root.settingsRequested()
    }
}
