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
    // Qt 6.4 mismeasures a line holding a script its faces cannot shape (NKo, for one) and may
    // cut it with an ellipsis yet wider than the box: such a line is clipped at the box rather
    // than drawn towards its neighbours. Only then, since a clip also cuts what rises above a
    // tight line height. The letter spacing after the last letter draws nothing.
    clip: elide !== Text.ElideNone
          && contentWidth - Math.max(0, font.letterSpacing) > width + 0.5

    readonly property real halfLeading: (leading - metrics.height) / 2
    topPadding: halfLeading
    bottomPadding: halfLeading

    FontMetrics {
        id: metrics
        font: root.font
    }
}
