import QtQuick

// One statistic of the footer: a small capitalised label over a mono value.
//
// Inputs: label (text), value (text, already formatted). Sizes follow the theme's width step.
Column {
    id: root

    property string label: ""
    property string value: ""

    spacing: 4

    PanelLabel {
        text: root.label
        size: Theme.footer.labelSize
        font.weight: Theme.weightBold
        caps: true
        tracking: Theme.trackingSection
        color: Theme.white50
    }
    PanelLabel {
        text: root.value
        mono: true
        size: Theme.footer.valueSize
        leading: size * Theme.leadingTight
        font.weight: Theme.weightBold
        color: Theme.white
    }
}
