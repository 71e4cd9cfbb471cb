import QtQuick
import Zentrova.Ui

// The item behind an overlay, blurred by Theme.blurSm while it goes on changing. With shaders
// (OpenGL and the other hardware backends) the blur is live; the software backend has none, so
// there a blurred still of the source is taken at once and then twice a second. `ready` turns true
// once the blur is drawn: an overlay stays unseen until then, so its first frame is never sharp.
//
// When the live blur cannot load (its effects module missing from the machine), `ready` turns
// true all the same: the overlay shows over its plain dimmed backdrop rather than staying unseen
// while it takes every click.
//
// Inputs: source (Item to blur; it is not hidden), radius (standard deviation in px),
// software (whether the backend lacks shaders), liveBlurSource (the live blur's file).
// Output: ready.
Item {
    id: root

    property Item source: null
    property real radius: Theme.blurSm
    // Still refreshes of the software path: twice a second keeps the panel's clock current.
    readonly property int stillInterval: 500

    property bool software: GraphicsInfo.api === GraphicsInfo.Software
    property url liveBlurSource: "LiveBlur.qml"
    readonly property Item activeBlur: loader.item
    // The live blur draws in the frame it first appears in; the still once its first grab is in.
    // With nothing to blur there is nothing to wait for.
    readonly property bool ready: !loader.active || loader.status === Loader.Error
                                  || (loader.status === Loader.Ready
                                      && (!software || loader.item.generation > 0))

    Accessible.ignored: true

    // Where the source lies inside this item, so the blur sits exactly over it.
    function placeOverSource(target) {
        if (!root.source)
            return;
        const p = root.source.mapToItem(root, 0, 0);
        target.x = p.x;
        target.y = p.y;
    }

    Loader {
        id: loader
        anchors.fill: parent
        active: root.source !== null
        sourceComponent: root.software ? stillBlur : undefined
        // By its address, so that the effects module loads only where shaders can run.
        source: root.software ? "" : root.liveBlurSource
        onLoaded: if (!root.software) item.backdrop = root
    }

    Component {
        id: stillBlur
        BlurSnapshot {
            id: still
            objectName: "blurSnapshot"
            width: root.source ? root.source.width : 0
            height: root.source ? root.source.height : 0
            source: root.source
            radius: root.radius
            Component.onCompleted: {
                root.placeOverSource(this);
                refresh();
            }
            // The window may not be shown yet when the blur is made: until the first still, ask
            // again after every frame (a timer would not do: QML timers run on the animation
            // clock, which a test or the gallery may hold still).
            Connections {
                target: still.generation === 0 ? still.Window.window : null
                function onFrameSwapped() {
                    still.refresh();
                }
            }
            Timer {
                interval: root.stillInterval
                repeat: true
                running: true
                onTriggered: still.refresh()
            }
        }
    }
}
