import QtQuick

// The dialog's close button: the cross icon in fg-3, fg-1 under hover (150 ms colour transition),
// 4 px of padding and no surface of its own. Reached by Tab, which shows a ring around it; Space,
// Enter or Return activates it.
// Accessible name "Fechar".
//
// Inputs: iconSize. Output: signal activated().
Item {
    id: root

    property int iconSize: 20
    signal activated()

    readonly property real padding: Theme.spacing
    readonly property bool hovered: Theme.canHover && mouse.containsMouse

    implicitWidth: iconSize + 2 * padding
    implicitHeight: iconSize + 2 * padding
    width: implicitWidth
    height: implicitHeight
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: "Fechar"
    Accessible.onPressAction: root.activated()

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true;
            root.activated();
        }
    }

    FocusRing {
        target: root
        targetRadius: Theme.radiusSm
    }

    Icon {
        anchors.centerIn: parent
        name: "cross"
        size: root.iconSize
        color: root.hovered ? Theme.fg1 : Theme.fg3
        Behavior on color {
            ColorAnimation {
                duration: Theme.colorTransitionDuration
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Theme.colorTransitionCurve
            }
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.activated()
    }
}
