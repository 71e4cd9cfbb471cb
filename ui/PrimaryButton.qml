import QtQuick
import Zentrova.Ui

// btn-primary as the access screens use it: full width, 12 px above and below a 14 px caption.
// blue-600 at rest, blue-700 under hover, blue-800 and 1 px lower while pressed; while not
// `actionEnabled` it is drawn at 50 % with the not-allowed pointer and does nothing.
// Keyboard: reachable by Tab while enabled; Space, Enter or Return activates it. Focus brought by
// the keyboard shows a ring around it.
//
// Inputs: text, actionEnabled. Output: signal activated().
Item {
    id: root

    property string text: ""
    property bool actionEnabled: true
    signal activated()

    readonly property int paddingVertical: 3 * Theme.spacing
    readonly property int textSize: Theme.textSize.body
    readonly property bool pressed: mouse.pressed && mouse.containsMouse
    readonly property bool hovered: Theme.canHover && mouse.containsMouse

    implicitHeight: label.height + 2 * paddingVertical
    // A button that turns busy while focused keeps the focus until it moves on.
    activeFocusOnTab: actionEnabled || activeFocus
    opacity: actionEnabled ? 1 : Theme.btnPrimary.disabledOpacity

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.focusable: actionEnabled
    Accessible.onPressAction: root.trigger()

    function trigger() {
        if (root.actionEnabled)
            root.activated();
    }

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true;
            root.trigger();
        }
    }

    FocusRing {
        target: root
        targetRadius: Theme.btnPrimary.radius
    }

    Rectangle {
        id: face
        width: parent.width
        height: parent.height
        y: root.pressed && root.actionEnabled ? Theme.btnPrimary.pressedOffset : 0
        radius: Theme.btnPrimary.radius
        color: !root.actionEnabled ? Theme.btnPrimary.background
             : root.pressed ? Theme.btnPrimary.backgroundPressed
             : root.hovered ? Theme.btnPrimary.backgroundHover
             : Theme.btnPrimary.background
        Behavior on color {
            ColorAnimation {
                duration: Theme.colorTransitionDuration
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Theme.colorTransitionCurve
            }
        }

        Text {
            id: label
            anchors.centerIn: parent
            width: parent.width - 2 * Theme.btnPrimary.paddingHorizontal
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: root.text
            color: Theme.btnPrimary.text
            font.family: Theme.fontSans
            font.pixelSize: root.textSize
            font.weight: Theme.btnPrimary.weight
            lineHeightMode: Text.FixedHeight
            lineHeight: Theme.lineHeightFor(root.textSize)
            elide: Text.ElideRight
            Accessible.ignored: true
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: root.actionEnabled ? Qt.PointingHandCursor : Qt.ForbiddenCursor
        onClicked: root.trigger()
    }
}
