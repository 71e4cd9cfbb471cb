import QtQuick

// The token field of the access screens: its label 6 px above a one-line input with a 1 px
// border-1 frame (radius-sm), 16 px / 10 px padding and 14 px text in fg-1 over the card's own
// surface. Focused, the frame turns blue-600 over 150 ms and a 2 px ring of blue-600 at 10 %
// appears outside it at once. A click on the label focuses the input. No prediction, no
// autocapitalisation and nothing remembered by an input method: the text is a device token.
//
// Inputs: label, placeholder, backtabTarget. Outputs: text, signal edited(text) on every change of the text,
// signal submitted() on Enter or Return. focusInput() gives the input the keyboard focus.
Item {
    id: root

    property string label: ""
    property string placeholder: ""
    // Where Shift+Tab from the input goes instead of the previous item of the window, if set.
    property Item backtabTarget: null
    readonly property alias text: input.text
    readonly property alias inputItem: input
    readonly property alias labelItem: labelText
    readonly property bool inputFocused: input.activeFocus
    signal edited(string text)
    signal submitted()

    readonly property int textSize: Theme.textSize.body
    readonly property real labelGap: 1.5 * Theme.spacing
    readonly property int paddingHorizontal: 4 * Theme.spacing
    readonly property real paddingVertical: 2.5 * Theme.spacing
    readonly property int ringWidth: 2
    readonly property int borderWidth: 1

    function focusInput() {
        input.forceActiveFocus(Qt.OtherFocusReason);
    }

    implicitHeight: labelText.height + labelGap + frame.height

    Text {
        id: labelText
        objectName: "fieldLabel"
        width: parent.width
        text: root.label
        color: Theme.fg2
        font.family: Theme.fontSans
        font.pixelSize: root.textSize
        font.weight: Theme.weightMedium
        lineHeightMode: Text.FixedHeight
        lineHeight: Theme.lineHeightFor(root.textSize)
        wrapMode: Text.Wrap
        // The input carries the label's text as its accessible name.
        Accessible.ignored: true

        MouseArea {
            anchors.fill: parent
            onPressed: root.focusInput()
        }
    }

    Item {
        id: frame
        anchors.top: labelText.bottom
        anchors.topMargin: root.labelGap
        width: parent.width
        height: Theme.lineHeightFor(root.textSize) + 2 * (root.paddingVertical + root.borderWidth)

        Rectangle {
            id: ring
            objectName: "focusRing"
            anchors.fill: parent
            anchors.margins: -root.ringWidth
            radius: Theme.radiusSm + root.ringWidth
            color: "transparent"
            border.width: root.ringWidth
            border.color: Theme.blue600At10
            visible: input.activeFocus
        }

        Rectangle {
            id: border
            objectName: "fieldBorder"
            anchors.fill: parent
            radius: Theme.radiusSm
            color: "transparent"
            border.width: root.borderWidth
            border.color: input.activeFocus ? Theme.blue600 : Theme.border1
            Behavior on border.color {
                ColorAnimation {
                    duration: Theme.colorTransitionDuration
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: Theme.colorTransitionCurve
                }
            }
        }

        TextInput {
            id: input
            objectName: "tokenInput"
            anchors.fill: parent
            anchors.leftMargin: root.paddingHorizontal + root.borderWidth
            anchors.rightMargin: root.paddingHorizontal + root.borderWidth
            verticalAlignment: TextInput.AlignVCenter
            clip: true
            color: Theme.fg1
            selectionColor: Theme.blue600
            selectedTextColor: Theme.white
            font.family: Theme.fontSans
            font.pixelSize: root.textSize
            activeFocusOnTab: true
            selectByMouse: true
            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhSensitiveData
                              | Qt.ImhPreferLatin
            Accessible.role: Accessible.EditableText
            Accessible.name: root.label
            KeyNavigation.backtab: root.backtabTarget
            onTextChanged: root.edited(text)
            onAccepted: root.submitted()

            Text {
                anchors.fill: parent
                verticalAlignment: Text.AlignVCenter
                visible: input.text.length === 0 && input.preeditText.length === 0
                text: root.placeholder
                color: Theme.neutral400
                font: input.font
                elide: Text.ElideRight
                Accessible.ignored: true
            }
        }
    }
}
