import QtQuick
import Zentrova.Ui

// A line icon of the theme: "gear", "cross" or "alert", drawn at `size` px in `color`.
// Decorative: hidden from assistive technologies (the button holding it carries the name).
//
// Inputs: name (string), size (px, default 24), color (stroke colour).
Item {
    id: root

    property string name: ""
    property real size: 24
    property color color: Theme.fg1

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    IconShape {
        anchors.fill: parent
        name: root.name
        color: root.color
        strokeWidth: Theme.iconStroke
    }
}
