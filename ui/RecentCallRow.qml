import QtQuick
import Zentrova.Ui

// One previous call: label, service with the priority word and status pill, counter.
// Below 1024 px the row has a fixed width (224, 256 from 640); from 1024 the list sets it.
//
// Inputs: windowWidth (px), ticket ({label, service, window, status, priority_weight}),
// minPriorityWeight (number or undefined).
Rectangle {
    id: root

    property real windowWidth: 0
    property var ticket: null
    property var minPriorityWeight: undefined

    readonly property bool priority: PanelFormat.ticketIsPriority(ticket, minPriorityWeight)
    readonly property string statusText: ticket ? PanelFormat.ticketStatusText(ticket.status) : ""
    readonly property string statusKey: statusText !== "" ? ticket.status : ""
    readonly property real padH: Theme.atWidth(windowWidth, 16, 20)
    readonly property real padV: Theme.atWidth(windowWidth, 14, 16)
    readonly property real gap: Theme.atWidth(windowWidth, 12, 16)
    // Width container: the inside less padding and border.
    readonly property real innerWidth: Math.max(0, width - 2 - 2 * padH)
    readonly property real labelSize: Math.round(Math.min(40, Math.max(20, innerWidth * 0.07)))

    implicitWidth: Theme.atWidth(windowWidth, 224, 256)
    implicitHeight: 2 + 2 * padV + Math.max(label.height, middle.implicitHeight, windowText.height)
    radius: Theme.radiusRow
    color: Theme.white6
    border.width: 1
    border.color: priority ? Theme.statePriorityStrongDarkAt40 : "transparent"
    clip: true

    Accessible.role: Accessible.ListItem
    Accessible.name: "Senha " + label.text + ", guichê " + windowText.text
                     + (statusText !== "" ? ", " + statusText : "")

    Item {
        id: inner
        x: 1 + root.padH
        y: 1 + root.padV
        width: root.innerWidth
        height: root.height - 2 - 2 * root.padV

        PanelLabel {
            id: label
            objectName: "rowLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: PanelFormat.field(root.ticket, "label")
            mono: true
            size: root.labelSize
            leading: size * Theme.leadingNone
            font.weight: Theme.weightBold
            color: root.priority ? Theme.statePriorityStrongDark : Theme.white
        }

        Column {
            id: middle
            x: label.width + root.gap
            width: Math.max(0, windowText.x - root.gap - x)
            anchors.verticalCenter: parent.verticalCenter
            clip: true

            PanelLabel {
                width: parent.width
                text: PanelFormat.field(root.ticket, "service")
                size: Theme.atWidth(root.windowWidth, 14, 16)
                color: Theme.white85
                elide: Text.ElideRight
            }
            Item {
                visible: root.priority
                width: 1
                height: 2
            }
            PanelLabel {
                visible: root.priority
                width: parent.width
                text: "Prioritário"
                size: 11
                font.weight: Theme.weightBold
                caps: true
                tracking: Theme.trackingSection
                color: Theme.statePriorityStrongDark
                elide: Text.ElideRight
            }
            Item {
                visible: root.statusText !== ""
                width: 1
                height: 4
            }
            Rectangle {
                visible: root.statusText !== ""
                width: Math.min(parent.width, pillText.implicitWidth + 16)
                height: pillText.height + 4
                radius: height / 2
                clip: true
                color: root.statusKey === "called" ? Theme.blue300At15
                     : root.statusKey === "serving" ? Theme.stateServingStrongDarkAt15
                     : root.statusKey === "skipped" ? Theme.stateAbsentStrongDarkAt15
                     : Theme.white10

                PanelLabel {
                    id: pillText
                    x: 8
                    y: 2
                    text: root.statusText
                    size: 10
                    font.weight: Theme.weightBold
                    caps: true
                    tracking: Theme.trackingWidest
                    color: root.statusKey === "called" ? Theme.blue300
                         : root.statusKey === "serving" ? Theme.stateServingStrongDark
                         : root.statusKey === "skipped" ? Theme.stateAbsentStrongDark
                         : Theme.white60
                }
            }
        }

        PanelLabel {
            id: windowText
            objectName: "rowWindow"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, root.innerWidth * 0.35)
            horizontalAlignment: Text.AlignRight
            text: PanelFormat.field(root.ticket, "window")
            mono: true
            size: Theme.atWidth(root.windowWidth, 14, 16)
            leading: size * Theme.leadingTight
            font.weight: Theme.weightBold
            color: Theme.white
            elide: Text.ElideRight
        }
    }
}
