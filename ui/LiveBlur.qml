import QtQuick
import Qt5Compat.GraphicalEffects

// The live blur of a BackdropBlur, for backends with shaders. In a file of its own, loaded by
// its address: the software backend, which cannot use it, then never loads the effects module
// and the shader compiler it brings (some 8 MB of memory and a slower start).
//
// Input: backdrop (the BackdropBlur it draws for: its source, radius and placement).
Item {
    id: blur

    property Item backdrop: null

    readonly property Item source: backdrop ? backdrop.source : null
    readonly property real radius: backdrop ? backdrop.radius : 0

    onBackdropChanged: if (backdrop) backdrop.placeOverSource(capture)

    ShaderEffectSource {
        id: capture
        width: blur.source ? blur.source.width : 0
        height: blur.source ? blur.source.height : 0
        sourceItem: blur.source
        live: true
        hideSource: false
        visible: false
    }
    GaussianBlur {
        x: capture.x
        y: capture.y
        width: capture.width
        height: capture.height
        source: capture
        deviation: blur.radius
        radius: Math.ceil(blur.radius * 2)
        samples: Math.ceil(blur.radius * 2) * 2 + 1
        transparentBorder: false
        cached: false
    }
}
