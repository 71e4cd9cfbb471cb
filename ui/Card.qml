import QtQuick

// The shared card: bg-surface, 1 px border-1, radius-md corners, 24 px padding, shadow-sm.
// Children are placed inside the padding.
//
// Inputs: squareBottom (bool; a bottom sheet keeps its bottom corners square), contentHeight
// (height of what the card holds; the card is that plus its padding and border).
Item {
    id: root

    property bool squareBottom: false
    property real contentHeight: 0
    readonly property int padding: Theme.card.padding
    readonly property real contentWidth: width - 2 * padding
    default property alias content: inner.data

    implicitHeight: Math.ceil(contentHeight) + 2 * padding

    ShadowImage {
        anchors.fill: parent
        layers: Theme.card.shadow
        radius: Theme.card.radius
    }
    // The surface, then the border over it, so a translucent border shows the surface through.
    Rectangle {
        id: surface
        anchors.fill: parent
        radius: Theme.card.radius
        color: Theme.card.surface
    }
    Rectangle {
        // Squares the bottom corners of a sheet.
        visible: root.squareBottom
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: Theme.card.radius
        color: Theme.card.surface
    }
    Rectangle {
        anchors.fill: parent
        radius: Theme.card.radius
        color: "transparent"
        border.width: Theme.card.borderWidth
        border.color: Theme.card.borderColor
        visible: !root.squareBottom
    }
    Item {
        // Border of a sheet: rounded top, straight sides and bottom.
        anchors.fill: parent
        visible: root.squareBottom
        clip: true
        Rectangle {
            width: parent.width
            height: parent.height + Theme.card.radius
            radius: Theme.card.radius
            color: "transparent"
            border.width: Theme.card.borderWidth
            border.color: Theme.card.borderColor
        }
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            anchors.leftMargin: Theme.card.borderWidth
            anchors.rightMargin: Theme.card.borderWidth
            height: Theme.card.borderWidth
            color: Theme.card.borderColor
        }
    }
    // Clicks on the card's own surface stop here.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: false
    }
    Item {
        id: inner
        anchors.fill: parent
        anchors.margins: root.padding
    }
}
