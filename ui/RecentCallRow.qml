import QtQuick
import Zentrova.Ui

// One previous call: label, service with the priority word and status pill, counter.
// Below 1024 px the row has a fixed width (224, 256 from 640); from 1024 the list sets it.
// In a narrow row the counter keeps its number (CounterLabel: "Guichê 3" reads "3" where the
// whole name does not fit its 35 %). The middle column is drawn whole
// or not at all: the pill and the priority word never lose letters, and when the room left
// cannot hold them (or a few letters of the service) the column goes and leaves the row empty
// between label and counter. The label is never narrowed either: a label too long for the row
// leaves the counter only the room after it (down to nothing), and the row cuts the label off.
//
// Input: one recent call's roles (label, service, window, status as a TicketStatus, priority for
// the unit shown), given by the list's model. Sizes follow the theme's width step.
Rectangle {
    id: root

    required property string label
    required property string service
    required property string window
    required property int status
    required property bool priority

    readonly property var statusLook: PanelFormat.ticketStatus(status)
    readonly property string statusText: statusLook.text
    readonly property real padH: Theme.recentRow.padH
    readonly property real padV: Theme.recentRow.padV
    readonly property real gap: Theme.recentRow.gap
    // Width container: the inside less padding and border.
    readonly property real innerWidth: Math.max(0, width - 2 - 2 * padH)
    readonly property real labelSize: Theme.fluid(Theme.recentRow.label, innerWidth)
    // At most its share of the row, and never over the label.
    readonly property real counterMaxWidth: Math.max(0, Math.min(innerWidth * Theme.rowCounterShare,
                                                                 innerWidth - labelText.width - gap))
    // The font is passed so that the fit is measured again when the face or size changes.
    // Room the middle column has, and the least it needs to be drawn whole.
    readonly property real middleRoom: windowText.x - gap - middle.x
    readonly property real middleNeeds: Math.max(
        statusText !== "" ? pill.width : 0,
        priority ? priorityWord.implicitWidth : 0,
        serviceMinWidth(service, serviceMetrics.font))

    function serviceMinWidth(service, font) {
        return serviceMetrics.advanceWidth(service.slice(0, Theme.rowServiceMinChars) + "…");
    }

    implicitWidth: Theme.recentRow.width
    implicitHeight: 2 + 2 * padV + Math.max(labelText.height, middle.implicitHeight,
                                            windowText.height)
    radius: Theme.radiusRow
    color: Theme.white6
    border.width: 1
    border.color: priority ? Theme.statePriorityStrongDarkAt40 : "transparent"
    clip: true

    Accessible.role: Accessible.ListItem
    Accessible.name: "Senha " + labelText.text + ", guichê " + root.window
                     + (statusText !== "" ? ", " + statusText : "")

    Item {
        id: inner
        x: 1 + root.padH
        y: 1 + root.padV
        width: root.innerWidth
        height: root.height - 2 - 2 * root.padV

        PanelLabel {
            id: labelText
            objectName: "rowLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            mono: true
            size: root.labelSize
            leading: size * Theme.leadingNone
            font.weight: Theme.weightBold
            color: root.priority ? Theme.statePriorityStrongDark : Theme.white
        }

        Column {
            id: middle
            objectName: "rowMiddle"
            x: labelText.width + root.gap
            width: Math.max(0, root.middleRoom)
            visible: root.middleRoom >= root.middleNeeds
            anchors.verticalCenter: parent.verticalCenter

            PanelLabel {
                id: serviceText
                objectName: "rowService"
                width: parent.width
                text: root.service
                size: Theme.recentRow.serviceSize
                color: Theme.white85
                elide: Text.ElideRight
            }
            Item {
                visible: root.priority
                width: 1
                height: Theme.recentRow.priorityGap
            }
            PanelLabel {
                id: priorityWord
                visible: root.priority
                text: "Prioritário"
                size: Theme.recentRow.priorityWordSize
                font.weight: Theme.weightBold
                caps: true
                tracking: Theme.trackingSection
                color: Theme.statePriorityStrongDark
            }
            Item {
                visible: root.statusText !== ""
                width: 1
                height: Theme.recentRow.pillGap
            }
            StatusPill {
                id: pill
                objectName: "rowPill"
                visible: root.statusText !== ""
                padH: Theme.recentRow.pillPadH
                padV: Theme.recentRow.pillPadV
                fill: Theme.tone(root.statusLook.tone).soft
                text: root.statusText
                textSize: Theme.recentRow.pillTextSize
                textColor: Theme.tone(root.statusLook.tone).strong
            }
        }

        CounterLabel {
            id: windowText
            objectName: "rowWindow"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            maxWidth: root.counterMaxWidth
            horizontalAlignment: Text.AlignRight
            fullText: root.window
            mono: true
            size: Theme.recentRow.counterSize
            leading: size * Theme.leadingTight
            font.weight: Theme.weightBold
            color: Theme.white
        }
    }
    FontMetrics {
        id: serviceMetrics
        font: serviceText.font
    }
}
