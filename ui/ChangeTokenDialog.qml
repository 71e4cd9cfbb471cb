import QtQuick

// The change-token dialog over the running panel: a 40 % black backdrop over the panel blurred by
// blur-sm (the panel goes on updating behind it), and the card with "Configurações", the heading
// "Trocar token", the close button and the token group. Below 640 px the card is a bottom sheet
// across the full width with square bottom corners; from 640 px a centred card of at most
// container-sm. The field has the focus as soon as the dialog opens; Tab goes on to the button and
// the close button and stays inside the dialog. Only a click on the backdrop outside the card and
// the close button close it; no key does.
//
// Inputs: validation - this opening's own token validation (value, loading, error, canSubmit;
// setValue(text), validate(), release()); a success closes the dialog from outside. release() is
// called when the dialog goes away, and a validation still running goes on to its end.
// backdropSource - the item drawn blurred behind the backdrop (the panel screen).
// Output: signal closeRequested(), for the backdrop click and the close button.
FocusScope {
    id: root

    property QtObject validation: null
    property Item backdropSource: null
    signal closeRequested()

    readonly property bool wide: Theme.fromSm
    readonly property real overlayPadding: Theme.dialog.overlayPadding
    readonly property int headingSize: Theme.textSize.heading
    readonly property int closeIconSize: 20
    readonly property alias card: card
    readonly property alias form: form
    readonly property alias heading: heading
    readonly property alias closeButton: closeButton

    focus: true
    // Unseen until the panel behind it is blurred, so no frame shows it sharp.
    opacity: blur.ready ? 1 : 0
    Component.onCompleted: form.focusField()
    Component.onDestruction: {
        if (root.validation)
            root.validation.release();
    }

    BackdropBlur {
        id: blur
        objectName: "backdropBlur"
        anchors.fill: parent
        source: root.backdropSource
        radius: Theme.blurSm
    }

    Rectangle {
        objectName: "backdrop"
        anchors.fill: parent
        color: Theme.black40
    }

    MouseArea {
        objectName: "backdropArea"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onClicked: root.closeRequested()
    }

    Card {
        id: card
        objectName: "card"
        squareBottom: !root.wide
        width: root.wide ? Math.min(root.width - 2 * root.overlayPadding, Theme.containerSm) : root.width
        x: Math.round((root.width - width) / 2)
        y: root.wide ? Math.round((root.height - height) / 2) : root.height - height
        contentHeight: content.height
        Accessible.role: Accessible.Dialog
        Accessible.name: heading.text

        Column {
            id: content
            width: card.contentWidth
            spacing: Theme.dialog.groupGap

            Item {
                id: titleRow
                width: parent.width
                height: Math.max(titles.height, closeButton.height + closeButton.y)

                Column {
                    id: titles
                    width: parent.width - closeButton.width
                    spacing: Theme.spacing

                    UppercaseLabel {
                        width: parent.width
                        text: "Configurações"
                        color: Theme.blue600
                    }
                    Text {
                        id: heading
                        objectName: "heading"
                        width: parent.width
                        text: "Trocar token"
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
                }
            }

            TokenForm {
                id: form
                width: parent.width
                validation: root.validation
                label: "Novo token"
                placeholder: "Insira o novo token"
                caption: "Confirmar"
                field.backtabTarget: closeButton
            }
        }

        // Last in the tree so Tab reaches it after the submit button; drawn at the top right, 2 px
        // below the row's top and 4 px into the card's padding.
        CloseButton {
            id: closeButton
            objectName: "closeButton"
            x: content.width - width + Theme.spacing
            y: Theme.spacing / 2
            iconSize: root.closeIconSize
            KeyNavigation.tab: form.field.inputItem
            onActivated: root.closeRequested()
        }
    }
}
