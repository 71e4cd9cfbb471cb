import QtQuick

// The faint gear that opens the change-token dialog. The screen holding it places it 16 px from
// the window's bottom and right edges, above everything else.
//
// Inputs: restColor and litColor, the gear's tones at rest and under the pointer or focus (faint
// white over the panel's blue by default). Signal: activated() - by pointer, or Enter/Return/Space while focused.
Item {
    id: root

    signal activated()

    property color restColor: Theme.white30
    property color litColor: Theme.white70
    readonly property bool lit: (Theme.canHover && mouse.containsMouse) || activeFocus

    implicitWidth: 20
    implicitHeight: 20
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: "Configurações"
    Accessible.focusable: true
    Accessible.onPressAction: root.activated()

    Icon {
        anchors.fill: parent
        name: "gear"
        size: 20
        color: root.lit ? root.litColor : root.restColor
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
        hoverEnabled: Theme.canHover
        cursorShape: Qt.PointingHandCursor
        onClicked: root.activated()
    }

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                || event.key === Qt.Key_Space) {
            event.accepted = true;
            root.activated();
        }
    }
}
