import QtQuick
import Zentrova.Core

// The panel the waiting room sees: header, current call, previous calls and statistics, with
// the gear that asks for the change-token dialog. Draws only what it is given.
//
// Inputs:
//   workspaceName      text
//   unitName           text
//   status             a ConnectionStatus
//   currentTicket      a ticket (label, service, window, status, priority) or null
//   calls              the recent calls' model (RecentCalls), or null
//   waitingCount       number or undefined
//   avgWaitMinutes     number or undefined
// Signal: settingsRequested() - the gear was activated.
Rectangle {
    id: root

    property string workspaceName: ""
    property string unitName: ""
    property int status: ConnectionStatus.Connecting
    property var currentTicket: null
    property RecentCalls calls: null
    property var waitingCount: undefined
    property var avgWaitMinutes: undefined

    signal settingsRequested()

    readonly property bool wide: Theme.fromLg
    // A screen clearly taller than wide (a TV hung in portrait) stacks from 1024 too: the card
    // across the width on half of the main area, the recent calls as full-width rows below it.
    readonly property bool portrait: wide && height >= Theme.portraitRatio * width
    // From 1024 on a landscape screen, card and recent calls stand side by side.
    readonly property bool sideBySide: wide && !portrait
    readonly property real mainPadding: Theme.panelMain.padding
    readonly property real mainGap: Theme.panelMain.gap
    readonly property real cardMinHeight: Theme.callCard.minHeight
    // The least the main area needs; when the window is shorter the screen grows and scrolls.
    readonly property real mainMinHeight: 2 * mainPadding + cardMinHeight
                                          + (sideBySide ? 0
                                             : portrait ? mainGap + cardMinHeight
                                             : mainGap + recent.implicitHeight)

    color: Theme.blue900

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, header.height + root.mainMinHeight + footer.height)
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height

        HeaderBar {
            id: header
            objectName: "header"
            width: scroller.width
            height: implicitHeight
            workspaceName: root.workspaceName
            unitName: root.unitName
            status: root.status
        }

        Item {
            id: main
            y: header.height
            width: scroller.width
            height: scroller.contentHeight - header.height - footer.height

            Accessible.role: Accessible.Section
            Accessible.name: "Conteúdo principal"

            readonly property real innerWidth: width - 2 * root.mainPadding
            readonly property real innerHeight: height - 2 * root.mainPadding
            // From 1024 the width after the gap is shared between card and list.
            readonly property real cardShare: (innerWidth - root.mainGap) * Theme.panelMain.cardPart
                                              / (Theme.panelMain.cardPart + Theme.panelMain.recentPart)

            CurrentCallCard {
                id: card
                objectName: "callCard"
                x: root.mainPadding
                y: root.mainPadding
                width: root.sideBySide ? main.cardShare : main.innerWidth
                height: Math.max(root.cardMinHeight, root.sideBySide
                                 ? main.innerHeight
                                 : root.portrait
                                 ? Math.round((main.innerHeight - root.mainGap) / 2)
                                 : main.innerHeight - root.mainGap - recent.implicitHeight)
                currentTicket: root.currentTicket
            }

            RecentCallsList {
                id: recent
                objectName: "recentCalls"
                x: root.sideBySide ? card.x + card.width + root.mainGap : root.mainPadding
                y: root.sideBySide ? root.mainPadding : card.y + card.height + root.mainGap
                width: root.sideBySide ? main.innerWidth - card.width - root.mainGap
                                       : main.innerWidth
                height: root.sideBySide ? main.innerHeight
                        : root.portrait ? main.innerHeight - card.height - root.mainGap
                        : implicitHeight
                calls: root.calls
            }
        }

        StatsFooter {
            id: footer
            objectName: "footer"
            y: scroller.contentHeight - height
            width: scroller.width
            height: implicitHeight
            waitingCount: root.waitingCount
            avgWaitMinutes: root.avgWaitMinutes
        }
    }

    // In a window too short for the screen, a bar along the right edge shows that more lies
    // below and how far the content is scrolled.
    Rectangle {
        objectName: "pageScrollBar"
        visible: scroller.contentHeight > scroller.height
        anchors.right: parent.right
        y: scroller.visibleArea.yPosition * root.height
        width: Theme.scrollBarWidth
        height: scroller.visibleArea.heightRatio * root.height
        radius: width / 2
        color: Theme.scrollBarColor
        Accessible.ignored: true
    }

    // Fixed to the window's corner, over everything, not scrolling with the content.
    SettingsButton {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 16
        anchors.bottomMargin: 16
        onActivated: root.settingsRequested()
    }
}
