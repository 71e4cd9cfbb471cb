import QtQuick
import Zentrova.Ui

// The loading spinner: a 40 px circle outline with a 4 px stroke in border-1 whose top quarter is
// blue-600, turning clockwise once per second at constant speed. Only the rotation animates.
// Decorative.
//
// Inputs: running (default true).
Item {
    id: root

    property bool running: true
    readonly property int diameter: 10 * Theme.spacing

    implicitWidth: diameter
    implicitHeight: diameter
    Accessible.ignored: true

    SpinnerRing {
        id: ring
        objectName: "spinnerRing"
        anchors.fill: parent
        trackColor: Theme.border1
        arcColor: Theme.blue600
        strokeWidth: Theme.spacing

        NumberAnimation on rotation {
            from: 0
            to: 360
            duration: Theme.spinDuration
            loops: Animation.Infinite
            easing.type: Easing.Linear
            running: root.running && root.visible
        }
    }
}
