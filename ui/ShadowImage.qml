import QtQuick
import QtQuick.Window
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
    // unless kept: an image not shown would hold megabytes for nothing. Nor before the item is in
    // its window: the image item takes the ratio it draws at from its window when its image is
    // set (outside one, the application's, which may be stale), and at a wrong one reads a
    // scaled image's corners from the wrong pixels. Blurred at the screen's device pixel ratio,
    // which the image item applies to it: on a scaled screen it is as sharp as at 1 and drawn
    // without stretching.
    property bool built: false
    Component.onCompleted: built = true
    readonly property var patch: built && Window.window !== null && (visible || keepWhileHidden)
                                 ? ShadowFactory.ninePatch(layers, radius, width, height,
                                                           Screen.devicePixelRatio)
                                 : ({ source: "" })

    // Where the element covers the shadow with opaque paint: inside this item, further than this
    // from each of its edges (its corners' radius, say). The shadow is not drawn there, which
    // under a big element is most of the image; -1 draws it whole.
    property real coveredInset: -1

    // Kept in the engine's image cache while unused, for whatever shows the same shadow next, as
    // long as the cache sees fit (up to half a minute or more). Uncached, an image goes as soon
    // as it is hidden and is blurred again when shown; a hollow shadow's bands share one image
    // only through the cache.
    property bool cached: true

    // The whole image, in this item's coordinates.
    readonly property rect imageRect: {
        const left = patch.marginLeft || 0, top = patch.marginTop || 0;
        return Qt.rect(-left - outsetX, -top - outsetY,
                       width + left + (patch.marginRight || 0) + 2 * outsetX,
                       height + top + (patch.marginBottom || 0) + 2 * outsetY);
    }
    readonly property bool hollow: coveredInset >= 0 && width > 2 * coveredInset
                                   && height > 2 * coveredInset

    component Patch: BorderImage {
        // Placed in the item's coordinates whatever holds it.
        property point origin: Qt.point(0, 0)
        x: root.imageRect.x - origin.x
        y: root.imageRect.y - origin.y
        width: root.imageRect.width
        height: root.imageRect.height
        source: root.patch.source
        border.left: root.patch.borderLeft || 0
        border.top: root.patch.borderTop || 0
        border.right: root.patch.borderRight || 0
        border.bottom: root.patch.borderBottom || 0
        // The middle is a tile of identical columns and rows: repeated, it looks as stretched.
        horizontalTileMode: BorderImage.Repeat
        verticalTileMode: BorderImage.Repeat
        smooth: root.smooth
        cache: root.cached || root.hollow
        visible: source != ""
    }

    Patch { source: root.hollow ? "" : root.patch.source }

    // Hollow, the image is drawn as bands around the covered middle, cut out by clipping: one
    // image, so one texture, and on the software renderer plain rectangular clips. Above and
    // below the middle across the whole image; then beside it. Every edge between two bands lies
    // a whole number of pixels from this item's origin: both renderers round a clip's position
    // and size separately, and only so do the bands meet without a row drawn twice or left out
    // wherever the item lies. Outer edges reach past the image.
    readonly property int holeLeft: Math.ceil(coveredInset)
    readonly property int holeTop: Math.ceil(coveredInset)
    readonly property int holeRight: Math.floor(width - coveredInset)
    readonly property int holeBottom: Math.floor(height - coveredInset)
    readonly property int outerLeft: Math.floor(imageRect.x)
    readonly property int outerTop: Math.floor(imageRect.y)
    readonly property int outerRight: Math.ceil(imageRect.x + imageRect.width)
    readonly property int outerBottom: Math.ceil(imageRect.y + imageRect.height)
    function band(i: int): rect {
        switch (i) {
        case 0: return Qt.rect(outerLeft, outerTop, outerRight - outerLeft, holeTop - outerTop);
        case 1: return Qt.rect(outerLeft, holeBottom, outerRight - outerLeft, outerBottom - holeBottom);
        case 2: return Qt.rect(outerLeft, holeTop, holeLeft - outerLeft, holeBottom - holeTop);
        default: return Qt.rect(holeRight, holeTop, outerRight - holeRight, holeBottom - holeTop);
        }
    }
    Repeater {
        model: root.hollow ? 4 : 0
        delegate: Item {
            id: band
            required property int index
            readonly property rect area: root.band(index)
            x: area.x
            y: area.y
            width: area.width
            height: area.height
            clip: true
            Patch { origin: Qt.point(band.x, band.y) }
        }
    }
}
