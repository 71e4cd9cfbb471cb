import QtQuick
import Zentrova.Ui

// The keyboard-focus ring of a button: 2 px of blue-600 following the button's outline 2 px
// outside its edge, like the token field's ring, shown while the button has the focus and the
// keyboard brought it there. Put it inside the button, first, so the face draws over nothing of it.
//
// Inputs: target (the button item), targetRadius (the button's corner radius).
Rectangle {
    id: root

    property Item target: null
    property real targetRadius: 0
    readonly property real outset: Theme.focusRingGap + Theme.focusRingWidth
    readonly property bool shown: target !== null && target.activeFocus && watch.shown

    objectName: "buttonFocusRing"
    x: -outset
    y: -outset
    width: (target ? target.width : 0) + 2 * outset
    height: (target ? target.height : 0) + 2 * outset
    radius: targetRadius + outset
    color: "transparent"
    border.width: Theme.focusRingWidth
    border.color: Theme.focusRingColor
    visible: shown
    Accessible.ignored: true

    KeyboardFocus {
        id: watch
        item: root.target
    }
}
