import QtQuick

// A status word in capitals on a rounded fill, after an optional StatusDot: a recent call's
// status and the call card's "Chamando agora". One shape, so the two read as one kind of badge;
// the caller gives its sizes and colours.
//
// Inputs: text, textSize, weight, textColor, fill (left transparent where the caller draws the
// fill itself, as the pulsing card does), padH and padV around the words, dot (whether a dot
// leads) with dotColor, dotOpacity and dotScale (for a pulse) and dotName (its objectName).
Rectangle {
    id: root

    property alias text: label.text
    property alias textSize: label.size
    property alias weight: label.font.weight
    property alias textColor: label.color
    property alias fill: root.color
    property real padH: 0
    property real padV: 0
    property bool dot: false
    property alias dotColor: dotItem.color
    property alias dotOpacity: dotItem.opacity
    property alias dotScale: dotItem.scale
    property alias dotName: dotItem.objectName

    width: content.width + 2 * padH
    height: content.height + 2 * padV
    radius: height / 2

    Row {
        id: content
        x: root.padH
        y: root.padV
        spacing: Theme.statusDot.gap

        StatusDot {
            id: dotItem
            visible: root.dot
            anchors.verticalCenter: parent.verticalCenter
        }
        PanelLabel {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            font.weight: Theme.weightBold
            caps: true
            tracking: Theme.trackingWidest
        }
    }
}
