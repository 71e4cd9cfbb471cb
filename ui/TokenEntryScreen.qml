import QtQuick

// First-run access screen: asks for the device token. A centred card on bg-app holds the product
// label, the heading "Acesso ao Painel", the explanation and the token group. The field is not
// focused by itself; Tab reaches it first, then the button.
//
// Inputs: validation - the screen's own token validation (value, loading, error, canSubmit;
// setValue(text), validate(), release()). Every text change goes to setValue, the button or Enter
// calls validate(); release() is called when the screen goes away. What happens on success is
// the validation's business.
Flickable {
    id: root

    property QtObject validation: null

    readonly property bool wide: Theme.fromSm
    readonly property real padding: Theme.entryScreen.padding
    readonly property int headingSize: Theme.entryScreen.headingSize
    readonly property int bodySize: Theme.textSize.body
    readonly property alias form: form
    readonly property alias card: card
    readonly property alias heading: heading

    contentWidth: width
    contentHeight: Math.max(height, card.height + 2 * padding)
    boundsBehavior: Flickable.StopAtBounds
    interactive: contentHeight > height
    clip: true

    Component.onDestruction: {
        if (root.validation)
            root.validation.release();
    }

    Rectangle {
        objectName: "background"
        width: root.contentWidth
        height: root.contentHeight
        color: Theme.bgApp
    }

    Card {
        id: card
        objectName: "card"
        width: Math.min(root.width - 2 * root.padding, root.wide ? Theme.containerMd : Theme.containerSm)
        x: Math.round((root.width - width) / 2)
        y: Math.round((root.contentHeight - height) / 2)
        contentHeight: content.height

        Column {
            id: content
            width: card.contentWidth
            spacing: Theme.entryScreen.groupGap

            Column {
                width: parent.width
                spacing: Theme.entryScreen.headingGap

                UppercaseLabel {
                    width: parent.width
                    text: "Zentrova"
                    color: Theme.blue600
                }
                Text {
                    id: heading
                    objectName: "heading"
                    width: parent.width
                    text: "Acesso ao Painel"
                    color: Theme.fg1
                    font.family: Theme.fontSans
                    font.pixelSize: root.headingSize
                    font.weight: Theme.weightBold
                    lineHeightMode: Text.FixedHeight
                    lineHeight: root.headingSize * Theme.leadingTight
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    width: parent.width
                    text: "Insira o token do dispositivo para liberar o painel de senhas."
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

            TokenForm {
                id: form
                width: parent.width
                validation: root.validation
                label: "Token do dispositivo"
                placeholder: "Ex: abc123xyz"
                caption: "Acessar Painel"
            }
        }
    }
}
