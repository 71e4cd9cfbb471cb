import QtQuick

// "Chamadas anteriores": the first five recent calls. Below 1024 px a sideways strip of
// fixed-width rows; from 1024 a vertical stack filling the height under the title.
//
// Inputs: windowWidth (px), tickets (array of tickets, newest first), minPriorityWeight (number
// or undefined). From 1024 px the layout gives it its height; below, it takes its natural one.
Item {
    id: root

    property real windowWidth: 0
    property var tickets: []
    property var minPriorityWeight: undefined

    readonly property bool wide: windowWidth >= Theme.stepLg
    readonly property var shown: Array.isArray(tickets) ? tickets.slice(0, 5) : []
    readonly property real titleGap: Theme.atWidth(windowWidth, 12, 16)

    implicitHeight: title.height + titleGap + (shown.length === 0 ? emptyText.height + 16
                                               : wide ? stack.implicitHeight
                                               : strip.height)

    Accessible.role: Accessible.List
    Accessible.name: "Chamadas anteriores"

    PanelLabel {
        id: title
        width: parent.width
        text: "Chamadas anteriores"
        size: Theme.atWidth(root.windowWidth, 14, 16)
        font.weight: Theme.weightExtrabold
        caps: true
        tracking: Theme.trackingSection
        color: Theme.white55
        elide: Text.ElideRight
    }

    PanelLabel {
        id: emptyText
        visible: root.shown.length === 0
        y: title.height + root.titleGap + 8
        width: parent.width
        text: "Nenhuma chamada ainda"
        size: 14
        color: Theme.white40
        wrapMode: root.wide ? Text.WordWrap : Text.NoWrap
    }

    // Below 1024: one line of rows that scrolls sideways, 4 px free under the rows.
    Flickable {
        id: strip
        visible: !root.wide && root.shown.length > 0
        y: title.height + root.titleGap
        width: parent.width
        height: stripRow.height + 4
        contentWidth: stripRow.width
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Row {
            id: stripRow
            spacing: 10
            readonly property real rowHeight: {
                let h = 0;
                for (let i = 0; i < stripRepeater.count; ++i) {
                    const item = stripRepeater.itemAt(i);
                    if (item)
                        h = Math.max(h, item.implicitHeight);
                }
                return h;
            }

            Repeater {
                id: stripRepeater
                model: root.wide ? [] : root.shown
                RecentCallRow {
                    windowWidth: root.windowWidth
                    ticket: modelData
                    minPriorityWeight: root.minPriorityWeight
                    height: stripRow.rowHeight
                }
            }
        }

        Rectangle {
            visible: strip.contentWidth > strip.width
            parent: strip
            y: strip.height - height
            x: strip.visibleArea.xPosition * strip.width
            width: strip.visibleArea.widthRatio * strip.width
            height: 3
            radius: 1.5
            color: Theme.white10
        }
    }

    // From 1024: a stack filling the height under the title, scrolling up and down.
    Flickable {
        id: stackView
        visible: root.wide && root.shown.length > 0
        y: title.height + root.titleGap
        width: parent.width
        height: Math.max(0, root.height - y)
        contentWidth: width
        contentHeight: stack.implicitHeight
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: stack
            width: stackView.width
            spacing: 10

            Repeater {
                model: root.wide ? root.shown : []
                RecentCallRow {
                    width: stack.width
                    windowWidth: root.windowWidth
                    ticket: modelData
                    minPriorityWeight: root.minPriorityWeight
                }
            }
        }
    }
}
