import QtQuick

// A counter's name on one line within maxWidth. Whole when it fits; otherwise, when its last
// word holds a digit, without as many leading words as it takes ("Guichê Preferencial 2" reads
// "Preferencial 2", then "2"), since the number is what the waiting room looks for; only a name
// with no number at its end, or whose last word alone is too wide, is cut with an ellipsis. With
// no room for an ellipsis it draws nothing (a Text of no width would draw its text whole).
//
// Inputs: fullText, maxWidth (px), and those of PanelLabel.
PanelLabel {
    id: root

    property string fullText: ""
    property real maxWidth: 0

    // The font is passed so that the fit is measured again when the face or size changes.
    text: fit(fullText, maxWidth, fitMetrics.font)
    width: Math.min(implicitWidth, maxWidth)
    elide: Text.ElideRight

    function fit(full, room, font) {
        if (fitMetrics.advanceWidth(full) <= room)
            return full;
        if (fitMetrics.advanceWidth("…") > room)
            return "";
        const words = full.trim().split(/\s+/);
        if (words.length < 2 || !/\d/.test(words[words.length - 1]))
            return full;
        for (let i = 1; i < words.length; ++i) {
            const tail = words.slice(i).join(" ");
            if (fitMetrics.advanceWidth(tail) <= room)
                return tail;
        }
        return full;
    }

    FontMetrics {
        id: fitMetrics
        font: root.font
    }
}
