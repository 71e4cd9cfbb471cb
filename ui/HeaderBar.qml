import QtQuick
import QtQuick.Layouts
import Zentrova.Core
import Zentrova.Ui

// The panel's header: wordmark, workspace and unit names, connection status, divider and clock.
// Owns the clock: reads the time when first drawn and then every 1000 ms while it exists.
//
// Inputs: workspaceName (text), unitName (text), status (a ConnectionStatus).
// Sizes follow the theme's width step.
Item {
    id: root

    property string workspaceName: ""
    property string unitName: ""
    property int status: ConnectionStatus.Connecting

    readonly property bool narrow: !Theme.fromSm
    readonly property real padH: Theme.header.padH
    readonly property real padV: Theme.header.padV
    readonly property real gap: Theme.header.gap

    // The clock texts are the only state the screen keeps of its own.
    property string clockHoursMinutes: ""
    property string clockSeconds: ""
    property string dateText: ""

    function readClock() {
        const reading = PanelFormat.readClock();
        clockHoursMinutes = reading.hoursMinutes;
        clockSeconds = reading.seconds;
        if (reading.date !== dateText)
            dateText = reading.date;
    }

    // The tallest item's height, which text metrics make fractional.
    readonly property real rowHeight: Math.max(wordmark.height, nameColumn.implicitHeight,
                                               narrow ? 0 : Math.max(status.height, divider.height),
                                               clock.implicitHeight)

    implicitHeight: padV * 2 + rowHeight + 1

    Accessible.role: Accessible.Section
    Accessible.name: "Cabeçalho"

    Component.onCompleted: readClock()

    Timer {
        interval: 1000
        repeat: true
        running: true
        onTriggered: root.readClock()
    }

    // The row lays the cells out at whole pixels, the names taking what the others leave, down
    // to nothing. A cell is as tall as the tallest item, unrounded, and centres its content there;
    // its width is the content's rounded to a whole pixel (a half up on the left, down on the
    // right), so that the content keeps its pixel.
    component Cell: Item {
        Layout.alignment: Qt.AlignTop
        Layout.preferredHeight: root.rowHeight
        Layout.minimumWidth: Layout.preferredWidth
    }

    RowLayout {
        id: row
        x: root.padH
        y: root.padV
        width: root.width - 2 * root.padH
        // Whole, so that the cells' unrounded height fits.
        height: Math.ceil(root.rowHeight)
        spacing: root.gap

        Cell {
            Layout.preferredWidth: Math.round(wordmark.width)

            PanelLabel {
                id: wordmark
                objectName: "wordmark"
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.StyledText
                text: "Zent<font color=\"" + Theme.blue300 + "\">rova</font>"
                size: Theme.header.wordmarkSize
                leading: size * Theme.leadingNone
                font.weight: Theme.weightExtrabold
                tracking: Theme.trackingTight
                Accessible.name: "Zentrova"
            }
        }

        Cell {
            id: names
            objectName: "namesBlock"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            clip: true
            readonly property real padLeft: Theme.header.namesPadLeft

            Column {
                id: nameColumn
                x: names.padLeft
                width: Math.max(0, names.width - names.padLeft)
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2

                PanelLabel {
                    width: parent.width
                    text: root.workspaceName
                    size: Theme.header.workspaceSize
                    font.weight: Theme.weightBold
                    caps: true
                    tracking: Theme.trackingWorkspace
                    color: Theme.white55
                    elide: Text.ElideRight
                }
                PanelLabel {
                    objectName: "unitText"
                    width: parent.width
                    text: root.unitName
                    size: Theme.header.unitSize
                    font.weight: Theme.weightBold
                    color: Theme.white
                    elide: Text.ElideRight
                }
            }
        }

        Cell {
            visible: !root.narrow
            Layout.preferredWidth: Math.ceil(status.width - 0.5)

            Row {
                id: status
                objectName: "statusRow"
                y: Math.round((parent.height - height) / 2)
                spacing: Theme.statusDot.gap
                readonly property var look: PanelFormat.connectionStatus(root.status)

                StatusDot {
                    objectName: "statusDot"
                    y: Math.round((parent.height - height) / 2)
                    color: Theme.tone(status.look.tone).strong
                }
                PanelLabel {
                    anchors.verticalCenter: parent.verticalCenter
                    text: status.look.text
                    size: Theme.header.statusSize
                    font.weight: Theme.weightBold
                    caps: true
                    tracking: Theme.trackingWidest
                    color: Theme.white55
                }
            }
        }

        Cell {
            visible: !root.narrow
            Layout.preferredWidth: divider.width

            Rectangle {
                id: divider
                objectName: "divider"
                width: 1
                height: Theme.header.dividerHeight
                anchors.verticalCenter: parent.verticalCenter
                color: Theme.white10
            }
        }

        Cell {
            Layout.preferredWidth: Math.ceil(clock.width - 0.5)

            Column {
                id: clock
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4

                PanelLabel {
                    id: timeText
                    objectName: "timeText"
                    anchors.right: parent.right
                    mono: true
                    textFormat: Text.StyledText
                    text: root.clockHoursMinutes + "<font color=\"" + Theme.blue300 + "\">:"
                          + root.clockSeconds + "</font>"
                    size: Theme.header.timeSize
                    leading: size * Theme.leadingNone
                    font.weight: Theme.weightBold
                    Accessible.name: root.clockHoursMinutes + ":" + root.clockSeconds
                }
                PanelLabel {
                    objectName: "dateText"
                    anchors.right: parent.right
                    visible: !root.narrow
                    text: root.dateText
                    size: Theme.header.dateSize
                    color: Theme.white55
                }
            }
        }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.white10
    }
}
