import QtQuick

// One text of the panel screen at a size and line height of the theme. The line height is laid
// out as half-leading above and below the glyphs, so a line height below the font's own (the big
// ticket label's 0.92) tightens the box without moving the glyphs off centre.
//
// Inputs: size (px), leading (line height in px; default from the theme's type scale),
// tracking (em), mono (JetBrains Mono instead of Manrope), caps (drawn in capitals).
Text {
    id: root

    property real size: Theme.baseTextSize
    property real leading: Theme.lineHeightFor(size)
    property real tracking: 0
    property bool mono: false
    property bool caps: false

    font.family: mono ? Theme.fontMono : Theme.fontSans
    font.pixelSize: size
    font.letterSpacing: Theme.tracking(tracking, size)
    font.capitalization: caps ? Font.AllUppercase : Font.MixedCase
    color: Theme.white
    textFormat: Text.PlainText
    wrapMode: Text.NoWrap
    maximumLineCount: wrapMode === Text.NoWrap ? 1 : 1000

    readonly property real halfLeading: (leading - metrics.height) / 2
    topPadding: halfLeading
    bottomPadding: halfLeading

    FontMetrics {
        id: metrics
        font: root.font
    }
}
