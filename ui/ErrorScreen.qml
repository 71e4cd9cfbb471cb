import QtQuick

// Shown in place of everything once the user interface has failed: a centred card with the alert
// icon in its disc, "Algo deu errado", the explanation and the button "Recarregar".
//
// Inputs: none. Output: signal reloadRequested(), raised by the button; the owner restarts the
// user interface.
Flickable {
    id: root

    signal reloadRequested()

    readonly property real padding: 6 * Theme.spacing
    readonly property int headingSize: Theme.textSize.heading
    readonly property int bodySize: Theme.textSize.body
    readonly property int discSize: 12 * Theme.spacing
    readonly property int iconSize: 24
    readonly property alias card: card
    readonly property alias heading: heading
    readonly property alias button: button

    contentWidth: width
    contentHeight: Math.max(height, card.height + 2 * padding)
    boundsBehavior: Flickable.StopAtBounds
    interactive: contentHeight > height
    clip: true

    Rectangle {
        objectName: "background"
        width: root.contentWidth
        height: root.contentHeight
        color: Theme.bgApp
    }

    Card {
        id: card
        objectName: "card"
        width: Math.min(root.width - 2 * root.padding, Theme.containerMd)
        x: Math.round((root.width - width) / 2)
        y: Math.round((root.contentHeight - height) / 2)
        contentHeight: content.height

        Column {
            id: content
            width: card.contentWidth
            spacing: 6 * Theme.spacing

            Rectangle {
                objectName: "iconDisc"
                anchors.horizontalCenter: parent.horizontalCenter
                width: root.discSize
                height: root.discSize
                radius: Theme.radiusFull(width, height)
                color: Theme.stateAbsentStrongAt10
                Accessible.ignored: true

                Icon {
                    anchors.centerIn: parent
                    name: "alert"
                    size: root.iconSize
                    color: Theme.stateAbsentStrong
                }
            }

            Column {
                width: parent.width
                spacing: 2 * Theme.spacing

                Text {
                    id: heading
                    objectName: "heading"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "Algo deu errado"
                    color: Theme.fg1
                    font.family: Theme.fontSans
                    font.pixelSize: root.headingSize
                    font.weight: Theme.weightBold
                    lineHeightMode: Text.FixedHeight
                    lineHeight: Theme.lineHeightFor(root.headingSize)
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "O painel encontrou um erro inesperado. Recarregue a aplicação para continuar."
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

            PrimaryButton {
                id: button
                objectName: "reloadButton"
                width: parent.width
                text: "Recarregar"
                onActivated: root.reloadRequested()
            }
        }
    }
}
