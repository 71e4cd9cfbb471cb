import QtQuick
import Zentrova.Core

// "Chamadas anteriores": the recent calls, only ever whole rows. Below 1024 px a
// sideways strip of fixed-width rows whose window shows as many whole rows as fit the list's
// width and comes to rest on whole rows when scrolled; from 1024 a stack under the title that
// shows the rows that fit its height whole and leaves out the rest (nobody scrolls a TV).
//
// Input: calls (the recent calls' model: newest first, each marked priority for the unit shown,
// never more than five). From 1024 px the layout gives it its height; below, it takes its
// natural one.
Item {
    id: root

    property RecentCalls calls: null

    readonly property bool wide: Theme.fromLg
    readonly property int callCount: calls ? calls.count : 0
    readonly property real titleGap: Theme.recentList.titleGap
    readonly property real entriesTop: title.height + titleGap
    // Rows drawn now (whole rows only).
    readonly property int visibleRows: wide ? stack.fitCount : strip.fitCount
    readonly property real stripFreeSpace: Theme.spacing

    implicitHeight: entriesTop + (callCount === 0 ? emptyText.height + 16
                                  : wide ? stack.implicitHeight
                                  : strip.height)

    Accessible.role: Accessible.List
    Accessible.name: "Chamadas anteriores"

    PanelLabel {
        id: title
        width: parent.width
        text: "Chamadas anteriores"
        size: Theme.recentList.titleSize
        font.weight: Theme.weightExtrabold
        caps: true
        tracking: Theme.trackingSection
        color: Theme.white55
        elide: Text.ElideRight
    }

    PanelLabel {
        id: emptyText
        visible: root.callCount === 0
        y: root.entriesTop + 8
        width: parent.width
        text: "Nenhuma chamada ainda"
        size: Theme.textSize.body
        color: Theme.white40
        wrapMode: root.wide ? Text.WordWrap : Text.NoWrap
    }

    // Below 1024: one line of rows, its window cut to whole rows, coming to rest on whole rows.
    Flickable {
        id: strip
        objectName: "recentStrip"
        visible: !root.wide && root.callCount > 0
        y: root.entriesTop
        readonly property real rowWidth: Theme.recentRow.width
        readonly property real pitch: rowWidth + Theme.rowGap
        readonly property int fitCount: Math.max(1, Math.min(stripRepeater.count,
            Math.floor((root.width + Theme.rowGap) / pitch)))
        width: Math.min(root.width, fitCount * pitch - Theme.rowGap)
        height: stripRow.height + root.stripFreeSpace
        contentWidth: stripRow.width
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        onMovementEnded: contentX = Math.min(contentWidth - width,
                                             Math.round(contentX / pitch) * pitch)

        Row {
            id: stripRow
            spacing: Theme.rowGap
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
                model: root.wide ? null : root.calls
                RecentCallRow {
                    objectName: "recentRow"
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

    // From 1024: a stack under the title holding the rows that fit its height whole.
    Column {
        id: stack
        objectName: "recentStack"
        visible: root.wide && root.callCount > 0
        y: root.entriesTop
        width: parent.width
        spacing: Theme.rowGap
        readonly property real room: root.height - y
        readonly property int fitCount: {
            let used = 0;
            let n = 0;
            for (let i = 0; i < stackRepeater.count; ++i) {
                const row = stackRepeater.itemAt(i);
                if (!row)
                    break;
                used += (n > 0 ? spacing : 0) + row.implicitHeight;
                if (used > room)
                    break;
                ++n;
            }
            return n;
        }

        Repeater {
            id: stackRepeater
            model: root.wide ? root.calls : null
            RecentCallRow {
                required property int index
                objectName: "recentRow"
                width: stack.width
                visible: index < stack.fitCount
            }
        }
    }
}
