import QtQuick
import Zentrova.Core
import Zentrova.Ui

// The window "main" and its whole content: the screen the controller's state calls for, chosen
// afresh after every change, or the error screen once the guard has caught a failure. State comes
// from the app object the host hands over; the screens only draw it and hand back actions.
Window {
    id: root

    required property PanelApp app
    readonly property PanelController controller: app.controller

    objectName: "main"
    title: "Zentrova Painel"
    width: 800
    height: 600
    visible: true
    color: Theme.bgApp

    Binding {
        target: Theme
        property: "dark"
        value: SystemAppearance.dark
    }
    Binding {
        target: Theme
        property: "canHover"
        value: SystemAppearance.canHover
    }
    Binding {
        target: Theme
        property: "windowWidth"
        value: root.width
    }

    Loader {
        id: content
        anchors.fill: parent
        sourceComponent: {
            if (root.app.hasError)
                return errorScreen
            switch (root.controller.screen) {
            case PanelController.TokenEntryScreen:
                return tokenEntryScreen
            case PanelController.LoadingScreen:
                return loadingScreen
            case PanelController.PanelScreen:
                return panelScreen
            default:
                // A screen this window does not know: shown as the failure it is, with the reload.
                return errorScreen
            }
        }
        // A screen that cannot be built is a failure like any other: the guard takes over.
        onStatusChanged: if (status === Loader.Error) root.app.reportFailure("screen")
    }

    // A restart brings a new controller: rebuild the screen so nothing of the old one lingers.
    Connections {
        target: root.app
        function onSessionChanged() {
            content.active = false
            content.active = true
        }
    }

    Component {
        id: errorScreen
        ErrorScreen {
            onReloadRequested: root.app.restart()
        }
    }

    Component {
        id: loadingScreen
        Item {
            LoadingScreen {
                id: loading
                anchors.fill: parent
                retryInSeconds: root.controller.retryInSeconds
                refusedStatus: root.controller.refusedStatus
                onSettingsRequested: root.controller.openSettings()
            }
            TokenDialogLayer {
                backdrop: loading
            }
        }
    }

    Component {
        id: tokenEntryScreen
        TokenEntryScreen {
            Component.onCompleted: validation = root.controller.createValidation(false)
        }
    }

    Component {
        id: panelScreen
        Item {
            PanelScreen {
                id: panel
                anchors.fill: parent
                workspaceName: root.app.unitStore.workspaceName
                unitName: root.app.unitStore.unitName
                status: root.app.statusStore.status
                currentTicket: root.controller.calls.current
                calls: root.controller.calls
                waitingCount: root.controller.stats.waitingCount
                avgWaitMinutes: root.controller.stats.avgWaitMinutes
                onSettingsRequested: root.controller.openSettings()
            }
            TokenDialogLayer {
                backdrop: panel
            }
        }
    }

    // The change-token dialog over a screen, while the controller holds it open. Every opening is
    // a new dialog with a new validation.
    component TokenDialogLayer: Loader {
        id: layer

        property Item backdrop: null

        anchors.fill: parent
        active: root.controller.dialogOpen
        sourceComponent: Component {
            ChangeTokenDialog {
                backdropSource: layer.backdrop
                onCloseRequested: root.controller.closeDialog()
                Component.onCompleted: validation = root.controller.createValidation(true)
            }
        }
        onStatusChanged: if (status === Loader.Error) root.app.reportFailure("dialog")
    }
}
