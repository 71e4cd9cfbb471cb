import QtQuick

// Shown while the panel loads: the spinner and "Carregando painel..." in label-uppercase, 16 px
// apart and centred on bg-app. After a failed attempt, a line in the explanatory style under them
// says when the next one starts; it hangs below the centred pair, so they do not move.
//
// Inputs: retryInSeconds - whole seconds until the next attempt, 0 while it runs, -1 while no
// attempt has failed (no line).
Rectangle {
    id: root

    property int retryInSeconds: -1

    readonly property int bodySize: 14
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
        text: "Sem conexão com o serviço. Nova tentativa em " + Math.max(0, root.retryInSeconds)
              + " s."
        color: Theme.fg2
        font.family: Theme.fontSans
        font.pixelSize: root.bodySize
        lineHeightMode: Text.FixedHeight
        lineHeight: root.bodySize * Theme.leadingRelaxed
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
