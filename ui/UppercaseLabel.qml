import QtQuick

// label-uppercase: 11 px semibold capitals, letter spacing 0.1em, fg-3 unless given a colour.
// Plain text for assistive technologies, read in its written case.
//
// Inputs: text, color.
Text {
    id: root

    color: Theme.labelUppercase.color
    font.family: Theme.fontSans
    font.pixelSize: Theme.labelUppercase.size
    font.weight: Theme.labelUppercase.weight
    font.capitalization: Font.AllUppercase
    font.letterSpacing: Theme.tracking(Theme.labelUppercase.tracking, Theme.labelUppercase.size)
    lineHeightMode: Text.FixedHeight
    lineHeight: Theme.lineHeightFor(Theme.labelUppercase.size)
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
