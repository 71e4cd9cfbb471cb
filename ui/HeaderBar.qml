import QtQuick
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

    implicitHeight: padV * 2 + Math.max(wordmark.height, names.implicitHeight,
                                        status.visible ? status.height : 0,
                                        divider.visible ? divider.height : 0, clock.implicitHeight) + 1

    Accessible.role: Accessible.Section
    Accessible.name: "Cabeçalho"

    Component.onCompleted: readClock()

    Timer {
        interval: 1000
        repeat: true
        running: true
        onTriggered: root.readClock()
    }

    Item {
        id: row
        x: root.padH
        y: root.padV
        width: root.width - 2 * root.padH
        height: root.implicitHeight - 2 * root.padV - 1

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

        // Takes whatever the other items leave, down to nothing.
        Item {
            id: names
            objectName: "namesBlock"
            x: Math.round(wordmark.width + root.gap)
            width: Math.max(0, status.x - root.gap - x)
            height: parent.height
            clip: true
            readonly property real padLeft: Theme.header.namesPadLeft
            implicitHeight: nameColumn.implicitHeight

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

        Row {
            id: status
            objectName: "statusRow"
            visible: !root.narrow
            x: visible ? Math.round(divider.x - root.gap - width) : divider.x
            y: Math.round((parent.height - height) / 2)
            spacing: 8

            Rectangle {
                objectName: "statusDot"
                width: 8
                height: 8
                radius: 4
                y: Math.round((parent.height - height) / 2)
                color: root.status === ConnectionStatus.Online ? Theme.stateServingStrongDark
                     : root.status === ConnectionStatus.Offline ? Theme.stateAbsentStrongDark
                     : Theme.stateCalledStrongDark
                Accessible.ignored: true
            }
            PanelLabel {
                anchors.verticalCenter: parent.verticalCenter
                text: PanelFormat.connectionStatusText(root.status)
                size: Theme.header.statusSize
                font.weight: Theme.weightBold
                caps: true
                tracking: Theme.trackingWidest
                color: Theme.white55
            }
        }

        Rectangle {
            id: divider
            objectName: "divider"
            visible: !root.narrow
            x: visible ? Math.round(clock.x - root.gap - width) : clock.x
            width: 1
            height: Theme.header.dividerHeight
            anchors.verticalCenter: parent.verticalCenter
            color: Theme.white10
        }

        Column {
            id: clock
            x: Math.round(row.width - width)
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

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.white10
    }
}
