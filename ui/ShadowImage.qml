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

    // No image until the screen it is part of is built: before that the element's size is not
    // yet laid out, and each passing size would cost a blur of its own.
    property bool built: false
    Component.onCompleted: built = true
    readonly property var patch: built ? ShadowFactory.ninePatch(layers, radius, width, height)
                                       : ({ source: "" })

    BorderImage {
        x: -root.patch.marginLeft
        y: -root.patch.marginTop
        width: root.width + root.patch.marginLeft + root.patch.marginRight
        height: root.height + root.patch.marginTop + root.patch.marginBottom
        source: root.patch.source
        border.left: root.patch.borderLeft || 0
        border.top: root.patch.borderTop || 0
        border.right: root.patch.borderRight || 0
        border.bottom: root.patch.borderBottom || 0
        horizontalTileMode: BorderImage.Stretch
        verticalTileMode: BorderImage.Stretch
        smooth: root.smooth
        cache: true
        visible: root.patch.source !== ""
    }
}
