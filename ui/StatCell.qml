import QtQuick

// One statistic of the footer: a small capitalised label over a mono value.
//
// Inputs: windowWidth (px, picks the width step), label (text), value (text, already formatted).
Column {
    id: root

    property real windowWidth: 0
    property string label: ""
    property string value: ""

    spacing: 4

    PanelLabel {
        text: root.label
        size: Theme.atWidth(root.windowWidth, 11, 12)
        font.weight: Theme.weightBold
        caps: true
        tracking: Theme.trackingSection
        color: Theme.white50
    }
    PanelLabel {
        text: root.value
        mono: true
        size: Theme.atWidth(root.windowWidth, 20, 24, 30)
        leading: size * Theme.leadingTight
        font.weight: Theme.weightBold
        color: Theme.white
    }
}
