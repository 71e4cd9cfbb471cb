import QtQuick
import Zentrova.Ui

// The statistics footer: tickets waiting and the estimated wait.
//
// Inputs: windowWidth (px), waitingCount (number or undefined), avgWaitMinutes (number or
// undefined). An absent value reads "—"; the texts come from PanelFormat.
Rectangle {
    id: root

    property real windowWidth: 0
    property var waitingCount: undefined
    property var avgWaitMinutes: undefined

    readonly property real padH: Theme.atWidth(windowWidth, 16, 32, 48, 56)
    readonly property real padV: Theme.atWidth(windowWidth, 16, 20, 24)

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
        spacing: Theme.atWidth(root.windowWidth, 32, 48)

        StatCell {
            windowWidth: root.windowWidth
            label: "Senhas aguardando"
            value: PanelFormat.numberText(root.waitingCount)
            anchors.verticalCenter: parent.verticalCenter
        }
        StatCell {
            windowWidth: root.windowWidth
            label: "Espera estimada"
            value: PanelFormat.minutesText(root.avgWaitMinutes)
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
