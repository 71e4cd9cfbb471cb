import QtQuick

// Shown while the panel loads: the spinner and "Carregando painel..." in label-uppercase, 16 px
// apart and centred on bg-app.
//
// Inputs: none.
Rectangle {
    id: root

    color: Theme.bgApp

    Column {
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
}
