import QtQuick
import Zentrova.Ui

// The white card with the ticket being called now, or "Nenhuma senha chamada".
// While a call is shown the card pulses (callPulse: scale and a cross-fade from shadow-xl to the
// call glow, both pre-blurred images) and the pill's dot pulses (dotPulse). A call replacing
// another changes only texts and priority marking: both pulses go on without restarting.
//
// Inputs: currentTicket (label, service, window, priority for the unit shown; or null). Its own
// width and height come from the layout; the card is never lower than 280 px. Sizes follow the
// theme's width step.
Item {
    id: root

    property var currentTicket: null

    readonly property bool hasCall: currentTicket !== null && typeof currentTicket === "object"
    readonly property bool priority: hasCall && currentTicket.priority === true
    readonly property real borderWidth: hasCall && priority ? 4 : 1
    readonly property real padH: hasCall ? Theme.callCard.padH : Theme.callCard.padHEmpty
    readonly property real padV: Theme.callCard.padV
    // Width container: the inside less padding and border.
    readonly property real innerWidth: Math.max(0, width - 2 * borderWidth - 2 * padH)
    readonly property real labelSize: Theme.fluid(Theme.callCard.label, innerWidth)

    implicitHeight: Theme.callCard.minHeight

    Accessible.role: Accessible.Section
    Accessible.name: hasCall ? "Chamando agora: senha " + ticketLabel.text + ", guichê "
                               + windowText.text
                             : "Nenhuma senha chamada"

    // The shadows stay outside the scaled item: under a call they follow the card's scaled
    // outline on whole pixels, so the software renderer blends them as plain images on every
    // pulse frame instead of scaling them, which costs several times more. The card is opaque
    // (and only grows): none of them is drawn where it covers them.
    Item {
        id: shadows
        // The pulse shows in steps a viewer cannot tell apart from a glide: the card grows by
        // whole pixels across, and the shadows cross-fade by 1/32, two levels of 255 where the
        // glow shows most. A pace step that would change neither leaves the screen alone, and
        // each cross-fade step repaints the whole ring of both shadows: their levels are what
        // the pulse costs under the software renderer.
        readonly property real outsetX: Math.round(root.width * (Theme.callPulseScale - 1)
                                                   * callPulse.value / 2)
        readonly property real outsetY: Math.round(root.height * (pulse.scale - 1) / 2)
        readonly property real glowLevel: Math.round(callPulse.value * 32) / 32
        anchors.fill: parent

        // At rest, when no pulse runs. Its image goes as soon as a call hides it: nothing repaints
        // the still card often enough for the bands to matter, and the cache would keep over a
        // megabyte for half a minute or more.
        ShadowImage {
            anchors.fill: parent
            visible: !root.hasCall
            cached: false
            layers: Theme.shadowCallCard
            radius: Theme.radius2xl
        }
        // Under a call, shadow-xl cross-fading to the call glow. Both keep their images while
        // the card is empty: a call shows at once, with no blur before its frame and chime.
        ShadowImage {
            id: restShadow
            anchors.fill: parent
            visible: root.hasCall
            keepWhileHidden: true
            outsetX: shadows.outsetX
            outsetY: shadows.outsetY
            smooth: false
            opacity: 1 - shadows.glowLevel
            layers: Theme.shadowXl
            radius: Theme.radius2xl
            coveredInset: Theme.radius2xl
        }
        ShadowImage {
            id: glowShadow
            objectName: "callGlow"
            anchors.fill: parent
            visible: root.hasCall
            keepWhileHidden: true
            outsetX: shadows.outsetX
            outsetY: shadows.outsetY
            smooth: false
            opacity: shadows.glowLevel
            layers: Theme.shadowCallGlow
            radius: Theme.radius2xl
            coveredInset: Theme.radius2xl
        }
    }

    // The card's face grows with the pulse by whole pixels, outlined where its shadows are, and
    // is drawn at that size instead of scaled: the software renderer draws a scaled rounded
    // rectangle with notched corners and, at some scales, a seam under them.
    Item {
        id: face
        objectName: "cardFace"
        x: -shadows.outsetX
        y: -shadows.outsetY
        width: root.width + 2 * shadows.outsetX
        height: root.height + 2 * shadows.outsetY

        Rectangle {
            id: card
            anchors.fill: parent
            radius: Theme.radius2xl
            color: Theme.white
        }

        // Drawn before the contents, which are clipped inside it.
        Rectangle {
            anchors.fill: parent
            radius: Theme.radius2xl
            color: "transparent"
            border.width: root.borderWidth
            border.color: root.hasCall && root.priority ? Theme.statePriorityStrong : Theme.white10
        }

        // The pill's background, likewise drawn at its scaled size where the scaled contents
        // put the pill, rather than scaled.
        Rectangle {
            visible: root.hasCall
            x: shadows.outsetX + root.width / 2 + (pill.x - root.width / 2) * pulse.scale
            y: shadows.outsetY + root.height / 2 + (pill.y - root.height / 2) * pulse.scale
            width: pill.width * pulse.scale
            height: pill.height * pulse.scale
            radius: height / 2
            color: Theme.stateCalledSoft
        }
    }

    // What the card shows, scaled with the pulse: to the face's width, whole pixels across.
    Item {
        id: pulse
        objectName: "callPulseTarget"
        anchors.fill: parent
        transformOrigin: Item.Center
        scale: root.width > 0 ? face.width / root.width : 1

        // Contents are clipped at the inside of the border.
        Item {
            id: inside
            anchors.fill: parent
            anchors.margins: root.borderWidth
            clip: true

            PanelLabel {
                visible: !root.hasCall
                x: 24
                width: parent.width - 2 * x
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "Nenhuma senha chamada"
                size: Theme.callCard.emptyTextSize
                font.weight: Theme.weightBold
                caps: true
                tracking: Theme.trackingSection
                color: Theme.fg3
            }

            // The padding's box; the column is centred in it (and overflows it evenly when
            // taller, cut at the border like everything inside).
            Item {
                id: padded
                anchors.fill: parent
                anchors.leftMargin: root.padH
                anchors.rightMargin: root.padH
                anchors.topMargin: root.padV
                anchors.bottomMargin: root.padV
            }

            Column {
                id: content
                visible: root.hasCall
                x: padded.x
                width: root.innerWidth
                anchors.verticalCenter: padded.verticalCenter
                readonly property real labelGap: Theme.callCard.labelGap

                PanelLabel {
                    id: kindLine
                    width: parent.width
                    text: root.priority ? "Prioritário" : "Senha"
                    size: Theme.callCard.kindSize
                    font.weight: Theme.weightBold
                    caps: true
                    tracking: Theme.trackingSection
                    color: root.priority ? Theme.statePriorityStrong : Theme.fg3
                    elide: Text.ElideRight
                }
                Item {
                    width: 1
                    height: content.labelGap
                }
                PanelLabel {
                    id: ticketLabel
                    objectName: "ticketLabel"
                    // Never broken over lines and never narrowed: cut at the card's edge.
                    text: root.hasCall ? root.currentTicket.label : ""
                    mono: true
                    size: root.labelSize
                    leading: size * Theme.leadingTicket
                    font.weight: Theme.weightBold
                    tracking: Theme.trackingTicket
                    color: root.priority ? Theme.statePriorityStrong : Theme.blue700
                }
                Item {
                    width: 1
                    height: content.labelGap
                }
                // Service on the left, counter on the right, sharing a baseline.
                Item {
                    id: bottomLine
                    width: parent.width
                    readonly property real textSize: Theme.callCard.lineSize
                    readonly property real textLeading: Theme.callCard.lineLeading
                    readonly property real sharedBaseline: Math.max(serviceText.baselineOffset,
                                                              windowText.baselineOffset)
                    height: sharedBaseline + Math.max(serviceText.height - serviceText.baselineOffset,
                                                windowText.height - windowText.baselineOffset)

                    PanelLabel {
                        id: serviceText
                        objectName: "serviceText"
                        y: bottomLine.sharedBaseline - baselineOffset
                        width: Math.max(0, bottomLine.width - windowText.width - 24)
                        text: root.hasCall ? root.currentTicket.service : ""
                        size: bottomLine.textSize
                        leading: bottomLine.textLeading
                        font.weight: Theme.weightSemibold
                        color: Theme.ink
                        elide: Text.ElideRight
                    }
                    PanelLabel {
                        id: windowText
                        objectName: "windowText"
                        y: bottomLine.sharedBaseline - baselineOffset
                        anchors.right: parent.right
                        width: Math.min(implicitWidth, bottomLine.width * Theme.cardCounterShare)
                        horizontalAlignment: Text.AlignRight
                        text: root.hasCall ? root.currentTicket.window : ""
                        mono: true
                        size: bottomLine.textSize
                        leading: size * Theme.leadingTight
                        font.weight: Theme.weightBold
                        color: Theme.ink
                        elide: Text.ElideRight
                    }
                }
            }
        }

        // "Chamando agora" over the card's top-right corner; its background is the face's.
        StatusPill {
            id: pill
            visible: root.hasCall
            readonly property real inset: Theme.callCard.pillInset
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.topMargin: root.borderWidth + inset
            anchors.rightMargin: root.borderWidth + inset
            fill: "transparent"
            padH: Theme.callCard.pillPadH
            padV: Theme.callCard.pillPadV
            text: "Chamando agora"
            textSize: Theme.callCard.pillTextSize
            weight: Theme.weightExtrabold
            textColor: Theme.stateCalledStrong
            dot: true
            dotName: "pillDot"
            dotColor: Theme.stateCalledStrong
            dotOpacity: 1 - (1 - Theme.dotPulseOpacity) * dotPulse.value
            dotScale: 1 - (1 - Theme.dotPulseScale) * dotPulse.value
        }
    }

    // callPulse: 0 % and 100 % at scale 1 with shadow-xl, 50 % at 1.02 with the call glow.
    // Runs while a call is shown; a replacing call leaves `running` untouched.
    Pulse {
        id: callPulse
        running: root.hasCall
        duration: Theme.callPulseDuration
        curve: Theme.easeInOutCurve
    }
    // dotPulse: opacity 1 -> 0.35 and scale 1 -> 0.85 at half time, and back.
    Pulse {
        id: dotPulse
        running: root.hasCall
        duration: Theme.dotPulseDuration
        curve: Theme.dotPulseCurve
    }
}
