import QtQuick
import Zentrova.Ui

// One access screen on its own, for the screenshot tests and the gallery. The dialog sits over a
// pattern of sharp 32 px stripes standing in for the panel, so the blur behind it shows.
//
// Inputs: screen ("entry", "dialog", "loading", "error"), dark, typed (text typed into a token
// field), errorText (message the fake validation then holds), stripeOffset (moves the stripes, standing for a panel that changes),
// retryInSeconds (the loading screen's countdown, -1 for none), refusedStatus (the refusal it
// shows, 0 for none).
Item {
    id: root

    property string screen: "entry"
    property bool dark: false
    property string typed: ""
    property string errorText: ""
    property int stripeOffset: 0
    property int retryInSeconds: -1
    property int refusedStatus: 0
    readonly property int stripe: 32
    readonly property Item screenItem: loader.item
    readonly property alias validation: fakeValidation

    Binding {
        target: Theme
        property: "dark"
        value: root.dark
    }
    Binding {
        target: Theme
        property: "windowWidth"
        value: root.width
    }

    FakeValidation {
        id: fakeValidation
    }

    Item {
        id: panel
        objectName: "panel"
        anchors.fill: parent
        visible: root.screen === "dialog"
        clip: true

        Rectangle {
            anchors.fill: parent
            color: "black"
        }
        Row {
            x: root.stripeOffset - 2 * root.stripe
            Repeater {
                model: Math.ceil(panel.width / (2 * root.stripe)) + 2
                Rectangle {
                    width: 2 * root.stripe
                    height: panel.height
                    color: "black"
                    Rectangle {
                        width: root.stripe
                        height: parent.height
                        color: "white"
                    }
                }
            }
        }
    }

    Loader {
        id: loader
        anchors.fill: parent
        onLoaded: {
            if (item.form && root.typed.length > 0)
                item.form.field.inputItem.text = root.typed;
            fakeValidation.error = root.errorText;
        }
        sourceComponent: root.screen === "entry" ? entry
                       : root.screen === "dialog" ? dialog
                       : root.screen === "loading" ? loading : failure
    }

    Component {
        id: entry
        TokenEntryScreen {
            validation: fakeValidation
        }
    }
    Component {
        id: dialog
        ChangeTokenDialog {
            validation: fakeValidation
            backdropSource: panel
        }
    }
    Component {
        id: loading
        LoadingScreen {
            retryInSeconds: root.retryInSeconds
            refusedStatus: root.refusedStatus
        }
    }
    Component {
        id: failure
        ErrorScreen {}
    }
}
