import QtQuick
import Zentrova.Ui

// A drop shadow under a rounded element, drawn from an image blurred once in C++ and stretched
// as a nine-patch: no shader effect, so it costs a texture under either scene-graph backend.
// Put it as a sibling just before the element and anchor it to the element's geometry.
//
// Inputs: layers (a Theme shadow: [{x, y, blur, color}]), radius (px of the element's corners);
// the item's own size is the element's size.
Item {
    id: root

    property var layers: []
    property real radius: 0
    // How far the element reaches beyond this item on each side (whole pixels): an element that
    // grows moves the shadow's edges instead of scaling it.
    property real outsetX: 0
    property real outsetY: 0

    // Kept while hidden, so that showing it costs no blur: for a shadow that must appear at
    // once, such as the call card's pulsing pair when a call comes.
    property bool keepWhileHidden: false

    // No image until the screen it is part of is built: before that the element's size is not
    // yet laid out, and each passing size would cost a blur of its own. Nor while it is hidden,
    // unless kept: an image not shown would hold megabytes for nothing.
    property bool built: false
    Component.onCompleted: built = true
    readonly property var patch: built && (visible || keepWhileHidden)
                                 ? ShadowFactory.ninePatch(layers, radius, width, height)
                                 : ({ source: "" })

    BorderImage {
        x: -root.patch.marginLeft - root.outsetX
        y: -root.patch.marginTop - root.outsetY
        width: root.width + root.patch.marginLeft + root.patch.marginRight + 2 * root.outsetX
        height: root.height + root.patch.marginTop + root.patch.marginBottom + 2 * root.outsetY
        source: root.patch.source
        border.left: root.patch.borderLeft || 0
        border.top: root.patch.borderTop || 0
        border.right: root.patch.borderRight || 0
        border.bottom: root.patch.borderBottom || 0
        // The middle is a tile of identical columns and rows: repeated, it looks as stretched.
        horizontalTileMode: BorderImage.Repeat
        verticalTileMode: BorderImage.Repeat
        smooth: root.smooth
        cache: true
        visible: root.patch.source !== ""
    }
}
