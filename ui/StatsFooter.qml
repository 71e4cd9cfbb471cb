import QtQuick
import Zentrova.Ui

// The statistics footer: tickets waiting and the estimated wait.
//
// Inputs: waitingCount (number or undefined), avgWaitMinutes (number or undefined). An absent
// value reads "—"; the texts come from PanelFormat. Sizes follow the theme's width step.
Rectangle {
    id: root

    property var waitingCount: undefined
    property var avgWaitMinutes: undefined

    readonly property real padH: Theme.footer.padH
    readonly property real padV: Theme.footer.padV

    color: Theme.blue800
    implicitHeight: 1 + padV * 2 + cells.implicitHeight

    Accessible.role: Accessible.Footer
    Accessible.name: "Estatísticas da fila"

    Rectangle {
        width: parent.width
        height: 1
        color: Theme.white10
    }

    Row {
        id: cells
        x: root.padH
        y: 1 + root.padV
        spacing: Theme.footer.cellGap

        StatCell {
            label: "Senhas aguardando"
            value: PanelFormat.numberText(root.waitingCount)
            anchors.verticalCenter: parent.verticalCenter
        }
        StatCell {
            label: "Espera estimada"
            value: PanelFormat.minutesText(root.avgWaitMinutes)
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
