import QtQuick
import Zentrova.Core
import Zentrova.Ui

// The panel screen's states for the gallery. Each scene: name, component, properties given to
// it, widths to render at, optional dark (Theme.dark) and height (else the gallery's height for
// the width).
QtObject {
    id: sceneList

    readonly property var widths: [639, 640, 1024, 1280, 1536, 1920]

    readonly property var normalTicket: ({ label: "A042", service: "Atendimento Geral",
                                           window: "Guichê 3", status: TicketStatus.Called,
                                           priority: false })
    readonly property var priorityTicket: ({ label: "P017", service: "Atendimento Preferencial",
                                             window: "Guichê 1", status: TicketStatus.Called,
                                             priority: true })
    readonly property var everyStatus: [
        { label: "P017", service: "Atendimento Preferencial", window: "Guichê 1",
          status: TicketStatus.Called, priority: true },
        { label: "A041", service: "Atendimento Geral", window: "Guichê 2", status: TicketStatus.Serving,
          priority: false },
        { label: "A040", service: "Abertura de Conta", window: "Guichê 4", status: TicketStatus.Done },
        { label: "B112", service: "Caixa", window: "Guichê 5", status: TicketStatus.Skipped,
          priority: false },
        { label: "A039", service: "Atendimento Geral", window: "Guichê 2",
          status: TicketStatus.Unknown },
        { label: "A038", service: "Sexta Senha", window: "Guichê 6", status: TicketStatus.Done },
        { label: "A037", service: "Sétima Senha", window: "Guichê 7", status: TicketStatus.Done }
    ]
    // Window sizes of common waiting-room TVs and of the window's first opening.
    readonly property var tvSizes: [[1366, 768], [1280, 720], [800, 600]]
    // Five calls with every status (and one without), long service and counter names.
    readonly property var fiveLong: [
        { label: "P017", service: "Emissão de Segunda Via de Documentos de Identificação Civil",
          window: "Guichê Preferencial 1", status: TicketStatus.Called, priority: true },
        { label: "A041", service: "Atendimento Geral ao Cidadão e Protocolo de Requerimentos",
          window: "Guichê 3", status: TicketStatus.Serving, priority: false },
        { label: "A040", service: "Abertura de Conta", window: "Sala de Atendimento Especial 12",
          status: TicketStatus.Done },
        { label: "B112", service: "Caixa", window: "Guichê 5", status: TicketStatus.Skipped,
          priority: false },
        { label: "A1234567", service: "Renovação de Carteira Nacional de Habilitação",
          window: "Recepção Central", status: TicketStatus.Unknown }
    ]
    // Whole screens, in device pixels and the ratio their platform scales by: a 4K TV nobody
    // scaled (96 dpi), the same TV scaled by its platform, and TVs hung in portrait.
    readonly property var bigScreens: [[3840, 2160, 1], [3840, 2160, 2], [1080, 1920, 1],
                                       [2160, 3840, 1]]
    readonly property var base: ({ workspaceName: "Prefeitura de Campinas",
                                   unitName: "Poupatempo Centro", status: ConnectionStatus.Online,
                                   waitingCount: 12, avgWaitMinutes: 7 })

    function withBase(extra) {
        const out = Object.assign({}, base);
        return Object.assign(out, extra);
    }

    property Component panel: Component {
        PanelScreen {}
    }

    property Component recentCalls: Component {
        RecentCalls {}
    }

    // The recent calls of a scene: a model holding `tickets` as given.
    function recent(tickets) {
        const model = recentCalls.createObject(sceneList);
        model.showTickets(tickets);
        return model;
    }

    readonly property var scenes: [
        { name: "panel-empty", component: panel, widths: widths,
          properties: withBase({ currentTicket: null, calls: recent([]), status: ConnectionStatus.Connecting }) },
        { name: "panel-normal", component: panel, widths: widths,
          properties: withBase({ currentTicket: normalTicket, calls: recent(everyStatus.slice(1, 4)) }) },
        { name: "panel-priority", component: panel, widths: widths,
          properties: withBase({ currentTicket: priorityTicket, calls: recent(everyStatus.slice(0, 5)) }) },
        { name: "panel-long-names", component: panel, widths: widths,
          properties: withBase({
              workspaceName: "Secretaria Municipal de Administração, Planejamento e Gestão de Pessoas do Estado",
              unitName: "Unidade de Atendimento ao Cidadão do Bairro Jardim das Palmeiras Zona Norte",
              status: ConnectionStatus.Offline,
              currentTicket: { label: "PRIORIDADE-000123456", service: "Emissão de Segunda Via de Documentos de Identificação Civil e Carteira de Trabalho",
                               window: "Guichê Especial de Atendimento Preferencial 12", status: TicketStatus.Called,
                               priority: true },
              calls: recent([{ label: "A1234567", service: "Emissão de Segunda Via de Documentos de Identificação Civil",
                               window: "Guichê Especial de Atendimento 12", status: TicketStatus.Serving, priority: true }]) }) },
        { name: "panel-seven-tickets", component: panel, widths: widths,
          properties: withBase({ currentTicket: normalTicket, calls: recent(everyStatus) }) },
        { name: "panel-missing-stats", component: panel, widths: widths,
          properties: withBase({ currentTicket: null, calls: recent(everyStatus.slice(1, 3)),
                                 waitingCount: undefined, avgWaitMinutes: undefined }) },
        { name: "panel-tv-every-status", component: panel, sizes: tvSizes,
          properties: withBase({
              workspaceName: "Secretaria Municipal de Administração, Planejamento e Gestão de Pessoas",
              unitName: "Unidade de Atendimento ao Cidadão do Bairro Jardim das Palmeiras Zona Norte",
              currentTicket: { label: "P018", service: "Emissão de Segunda Via de Documentos de Identificação Civil",
                               window: "Guichê Preferencial 2", status: TicketStatus.Called, priority: true },
              calls: recent(fiveLong) }) },
        { name: "panel-tv-five-calls", component: panel, sizes: tvSizes,
          properties: withBase({ currentTicket: normalTicket, calls: recent(everyStatus.slice(0, 5)) }) },
        { name: "panel-tv-empty-card", component: panel, sizes: tvSizes,
          properties: withBase({ currentTicket: null, calls: recent(fiveLong) }) },
        { name: "panel-screen-five-calls", component: panel, screens: bigScreens,
          properties: withBase({ currentTicket: normalTicket, calls: recent(everyStatus.slice(0, 5)) }) },
        { name: "panel-screen-priority-every-status", component: panel, screens: bigScreens,
          properties: withBase({
              currentTicket: { label: "P018", service: "Emissão de Segunda Via de Documentos de Identificação Civil",
                               window: "Guichê Preferencial 2", status: TicketStatus.Called, priority: true },
              calls: recent(fiveLong) }) },
        { name: "panel-screen-empty-card", component: panel, screens: bigScreens,
          properties: withBase({ currentTicket: null, calls: recent([]) }) },
        { name: "panel-zero-stats", component: panel, widths: [1280],
          properties: withBase({ currentTicket: normalTicket, calls: recent([]), waitingCount: 0,
                                 avgWaitMinutes: 2.5 }) }
    ]
}
