import QtQuick
import Zentrova.Core
import Zentrova.Ui

// The access and status screens for the gallery: token entry (empty, filled, failed, busy), the
// change-token dialog over a running panel, loading and error; light and dark.
QtObject {
    id: gallery

    readonly property var widths: [639, 1280]

    // Stands in for the core's token validation: the state a screen draws, nothing runs.
    property Component validation: Component {
        QtObject {
            property string value: ""
            property bool loading: false
            property string error: ""
            readonly property bool canSubmit: !loading && value.trim().length > 0
            function setValue(text) {
                value = text;
                error = "";
            }
            function validate() {}
            function release() {}
        }
    }

    // A token screen with a fake validation; typed goes into the field, then loading and error
    // are set as a validation would leave them.
    property Component entry: Component {
        Item {
            id: scene
            property string typed: ""
            property bool loading: false
            property string error: ""
            readonly property var fake: gallery.validation.createObject(scene)
            TokenEntryScreen {
                id: screen
                anchors.fill: parent
                validation: scene.fake
            }
            Component.onCompleted: {
                screen.form.field.inputItem.text = typed;
                fake.loading = loading;
                fake.error = error;
            }
        }
    }

    property Component dialog: Component {
        Item {
            id: scene
            property string typed: ""
            property bool loading: false
            property string error: ""
            readonly property var fake: gallery.validation.createObject(scene)
            PanelScreen {
                id: panel
                anchors.fill: parent
                workspaceName: "Prefeitura de Campinas"
                unitName: "Poupatempo Centro"
                status: ConnectionStatus.Online
                waitingCount: 12
                avgWaitMinutes: 7
                currentTicket: ({ label: "A042", service: "Atendimento Geral", window: "Guichê 3",
                                  status: TicketStatus.Called, priority: false })
                calls: RecentCalls {
                    Component.onCompleted: showTickets([
                        { label: "A041", service: "Atendimento Geral", window: "Guichê 2",
                          status: TicketStatus.Serving, priority: false },
                        { label: "A040", service: "Abertura de Conta", window: "Guichê 4",
                          status: TicketStatus.Done }
                    ])
                }
            }
            ChangeTokenDialog {
                id: dialog
                anchors.fill: parent
                validation: scene.fake
                backdropSource: panel
            }
            Component.onCompleted: {
                dialog.form.field.inputItem.text = typed;
                fake.loading = loading;
                fake.error = error;
            }
        }
    }

    property Component loading: Component {
        LoadingScreen {}
    }

    // The token entry screen with the focus brought to the button by the keyboard.
    property Component entryButtonFocus: Component {
        Item {
            id: scene
            readonly property var fake: gallery.validation.createObject(scene)
            TokenEntryScreen {
                id: screen
                anchors.fill: parent
                validation: scene.fake
            }
            // Focus is only had in an active window: brought there as a Tab would once it is.
            readonly property bool windowActive: Window.active
            onWindowActiveChanged: focusButton()
            function focusButton() {
                if (windowActive)
                    screen.form.button.forceActiveFocus(Qt.TabFocusReason);
            }
            Component.onCompleted: {
                screen.form.field.inputItem.text = "abc123xyz";
                focusButton();
            }
        }
    }

    property Component failure: Component {
        ErrorScreen {}
    }

    function both(name, component, properties, sceneWidths) {
        const w = sceneWidths || widths;
        return [
            { name: name, component: component, widths: w, properties: properties },
            { name: name, component: component, widths: w, properties: properties, dark: true }
        ];
    }

    readonly property var scenes: [].concat(
        both("access-entry-empty", entry, {}),
        both("access-entry-typed", entry, { typed: "abc123xyz" }),
        both("access-entry-busy", entry, { typed: "abc123xyz", loading: true }),
        both("access-entry-error", entry, { typed: "abc123xyz",
                                           error: "Token não encontrado. Verifique e tente novamente." }),
        both("access-dialog", dialog, {}),
        both("access-dialog-error", dialog, { typed: "novo-token",
                                             error: "Erro ao validar o token. Tente novamente." }),
        both("access-loading", loading, {}),
        both("access-loading-retry", loading, { retryInSeconds: 16 }),
        both("access-loading-refused", loading, { retryInSeconds: 30, refusedStatus: 403 },
             [639, 1920]),
        both("access-entry-button-focus", entryButtonFocus, {}),
        [{ name: "access-dialog-tv", component: dialog, sizes: [[1366, 768], [800, 600]],
           properties: {} }],
        both("access-error", failure, {}))
}
