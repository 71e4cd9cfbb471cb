pragma Singleton
import QtQuick
import Zentrova.Ui

// Every named visual value of the panel display. Screens refer to these names and never write a
// colour or a size of their own.
//
// Inputs:
//   dark      - true while the system prefers a dark colour scheme; the host binds it to the
//               platform preference, tests set it directly. Only the scheme-dependent values
//               (bgApp, bgSurface, fg1, fg2, fg3, border1) follow it.
//   canHover  - true where the primary pointing device can hover; hover styles apply only then.
//   windowWidth - the window's width in px; the host binds it to the window, tests set it. Every
//               size below that follows the width step reads it through `step` alone, so a
//               resize re-evaluates them only when a step is crossed.
QtObject {
    id: theme

    property bool dark: false
    property bool canHover: true
    property real windowWidth: 0

    // --- Palette (fixed under both schemes) ---
    readonly property color blue300: "#7FA3F0"
    readonly property color blue600: "#1247B0"
    readonly property color blue700: "#0C3589"
    readonly property color blue800: "#082561"
    readonly property color blue900: "#051838"
    readonly property color neutral50: "#F7F8FB"
    readonly property color neutral200: "#E2E6EE"
    readonly property color neutral400: "#8B95A6"
    readonly property color neutral500: "#6B7689"
    readonly property color neutral700: "#3D4A5E"
    readonly property color ink: "#0E1A2B"
    readonly property color white: "#FFFFFF"
    readonly property color black: "#000000"

    // --- State colours (fixed) ---
    readonly property color stateCalledStrong: "#B47A11"
    readonly property color stateCalledSoft: "#FBF1DA"
    readonly property color stateAbsentStrong: "#B73838"
    readonly property color statePriorityStrong: "#6A3FB8"
    readonly property color stateCalledStrongDark: "#EBB94C"
    readonly property color stateServingStrongDark: "#5ED5A0"
    readonly property color stateAbsentStrongDark: "#F08585"
    readonly property color statePriorityStrongDark: "#C8AFFF"

    // --- Scheme-dependent values: light and dark, and the one in force ---
    readonly property color bgAppLight: neutral50
    readonly property color bgAppDark: "#0A1020"
    readonly property color bgSurfaceLight: white
    readonly property color bgSurfaceDark: "#131C2E"
    readonly property color fg1Light: ink
    readonly property color fg1Dark: "#EEF1F6"
    readonly property color fg2Light: neutral700
    readonly property color fg2Dark: "#B6BFCE"
    readonly property color fg3Light: neutral500
    readonly property color fg3Dark: "#7A859A"
    readonly property color border1Light: neutral200
    readonly property color border1Dark: "#14FFFFFF" // white at 8 %

    readonly property color bgApp: dark ? bgAppDark : bgAppLight
    readonly property color bgSurface: dark ? bgSurfaceDark : bgSurfaceLight
    readonly property color fg1: dark ? fg1Dark : fg1Light
    readonly property color fg2: dark ? fg2Dark : fg2Light
    readonly property color fg3: dark ? fg3Dark : fg3Light
    readonly property color border1: dark ? border1Dark : border1Light

    // Translucent whites and blacks of the panel screen and the dialog backdrop (#AARRGGBB).
    readonly property color white6: "#0FFFFFFF"
    readonly property color white10: "#1AFFFFFF"
    readonly property color white30: "#4DFFFFFF"
    readonly property color white40: "#66FFFFFF"
    readonly property color white50: "#80FFFFFF"
    readonly property color white55: "#8CFFFFFF"
    readonly property color white60: "#99FFFFFF"
    readonly property color white70: "#B3FFFFFF"
    readonly property color white85: "#D9FFFFFF"
    readonly property color black40: "#66000000"
    readonly property color blue300At15: "#267FA3F0"
    readonly property color blue600At10: "#1A1247B0"
    readonly property color stateCalledStrongDarkAt15: "#26EBB94C"
    readonly property color stateServingStrongDarkAt15: "#265ED5A0"
    readonly property color stateAbsentStrongDarkAt15: "#26F08585"
    readonly property color statePriorityStrongDarkAt40: "#66C8AFFF"
    readonly property color stateAbsentStrongAt10: "#1AB73838"

    // --- Typefaces ---
    // Families in order of preference; Manrope and JetBrains Mono are built into the executable,
    // so the fallbacks only matter if loading them failed.
    readonly property var fontSansFamilies: ["Manrope", Qt.application.font.family, "sans-serif"]
    readonly property var fontMonoFamilies: ["JetBrains Mono", "SF Mono", "Menlo", "Consolas",
        "monospace"]
    readonly property string fontSans: firstAvailable(fontSansFamilies)
    readonly property string fontMono: firstAvailable(fontMonoFamilies)

    function firstAvailable(families) {
        const installed = Qt.fontFamilies();
        for (let i = 0; i < families.length; ++i) {
            if (installed.indexOf(families[i]) >= 0)
                return families[i];
        }
        return families[families.length - 1];
    }

    readonly property int weightLight: Font.Light        // 300
    readonly property int weightNormal: Font.Normal      // 400
    readonly property int weightMedium: Font.Medium      // 500
    readonly property int weightSemibold: Font.DemiBold  // 600
    readonly property int weightBold: Font.Bold          // 700
    readonly property int weightExtrabold: Font.ExtraBold // 800

    // Base text of the window.
    readonly property int baseTextSize: 16
    // Sizes of text that keep one size at every width (px).
    readonly property QtObject textSize: QtObject {
        // Body text of the access screens, their buttons and fields, and the empty recent list.
        readonly property int body: 14
        // Headings of the error screen and the change-token dialog.
        readonly property int heading: 20
    }
    readonly property real baseLineHeight: 1.5

    // Type scale: sizes with their own line height (px).
    readonly property var typeScale: ({ 12: 16, 14: 20, 16: 24, 18: 28, 20: 28, 24: 32, 30: 36, 36: 40 })
    // Line height in px of a size of the scale; plain sizes take 1.5 x their size.
    function lineHeightFor(size) {
        const scaled = typeScale[size];
        return scaled !== undefined ? scaled : Math.round(size * 1.5 * 100) / 100;
    }
    // Line heights named by elements (multiples of the font size).
    readonly property real leadingNone: 1
    readonly property real leadingTight: 1.25
    readonly property real leadingRelaxed: 1.625
    readonly property real leadingTicket: 0.92

    // Letter spacing in em of the element's own size; QML wants px: use tracking(em, size).
    readonly property real trackingTight: -0.025    // the wordmark
    readonly property real trackingTicket: 0.02     // the big ticket label
    readonly property real trackingWidest: 0.1      // small labels and pills
    readonly property real trackingWorkspace: 0.12  // the workspace name
    readonly property real trackingSection: 0.14    // section titles, kind line, stat labels
    function tracking(em, size) {
        return em * size;
    }

    // --- Spacing ---
    readonly property int spacing: 4

    // --- Corner radii ---
    readonly property int radiusSm: 6
    readonly property int radiusMd: 10
    readonly property int radiusRow: 16
    readonly property int radius2xl: 28
    function radiusFull(w, h) {
        return Math.min(w, h) / 2;
    }

    // --- Widths ---
    readonly property int containerSm: 384
    readonly property int containerMd: 448
    // Most of its line the counter may take: on the call card, in a recent-call row.
    readonly property real cardCounterShare: 0.45
    readonly property real rowCounterShare: 0.35
    // A recent-call row's middle column shows only with room for this many letters of the
    // service and its ellipsis.
    readonly property int rowServiceMinChars: 3
    // Gap between recent-call rows, both side by side and stacked.
    readonly property int rowGap: 10
    // The panel's scroll bar, shown only in a window too short for the screen.
    readonly property int scrollBarWidth: 3
    readonly property color scrollBarColor: white30

    // --- Keyboard focus on buttons: a ring outside the edge, clear of it by the gap ---
    readonly property int focusRingWidth: 2
    readonly property int focusRingGap: 2
    readonly property color focusRingColor: blue600

    // --- Shadows (layers of x, y, blur, colour; none has a spread) ---
    readonly property var shadowSm: [
        { x: 0, y: 1, blur: 2, color: "#0D0E1A2B" },
        { x: 0, y: 2, blur: 6, color: "#0F0E1A2B" }
    ]
    readonly property var shadowXl: [
        { x: 0, y: 12, blur: 28, color: "#1A0E1A2B" },
        { x: 0, y: 32, blur: 80, color: "#290E1A2B" }
    ]
    readonly property var shadowCallCard: [
        { x: 0, y: 40, blur: 120, color: "#66000000" }
    ]
    readonly property var shadowCallGlow: [
        { x: 0, y: 50, blur: 160, color: "#73B47A11" }
    ]

    readonly property int blurSm: 8

    // --- Status: the dot before a status word, and each StatusTone's colours on the panel's dark
    // ground (strong for words and dots, soft for a pill's fill); read them through tone() ---
    readonly property QtObject statusDot: QtObject {
        readonly property int size: 8
        // Between the dot and the word after it.
        readonly property int gap: 8
    }
    readonly property QtObject toneNeutral: QtObject {
        readonly property color strong: theme.white60
        readonly property color soft: theme.white10
    }
    readonly property QtObject toneAccent: QtObject {
        readonly property color strong: theme.blue300
        readonly property color soft: theme.blue300At15
    }
    readonly property QtObject tonePositive: QtObject {
        readonly property color strong: theme.stateServingStrongDark
        readonly property color soft: theme.stateServingStrongDarkAt15
    }
    readonly property QtObject toneNegative: QtObject {
        readonly property color strong: theme.stateAbsentStrongDark
        readonly property color soft: theme.stateAbsentStrongDarkAt15
    }
    readonly property QtObject toneWaiting: QtObject {
        readonly property color strong: theme.stateCalledStrongDark
        readonly property color soft: theme.stateCalledStrongDarkAt15
    }

    // --- Motion ---
    // Easing.BezierSpline curves: the two control points and the end point.
    readonly property int colorTransitionDuration: 150
    readonly property var colorTransitionCurve: [0.4, 0, 0.2, 1, 1, 1]
    readonly property int callPulseDuration: 2600
    readonly property real callPulseScale: 1.02
    readonly property var easeInOutCurve: [0.65, 0.05, 0.36, 1, 1, 1]
    readonly property int dotPulseDuration: 1400
    readonly property real dotPulseOpacity: 0.35
    readonly property real dotPulseScale: 0.85
    readonly property var dotPulseCurve: [0.42, 0, 0.58, 1, 1, 1]
    readonly property int spinDuration: 1000

    // --- Width steps ---
    readonly property int stepSm: 640
    readonly property int stepLg: 1024
    readonly property int stepXl: 1280
    readonly property int step2xl: 1536

    // --- Sizes of the panel screen (px) ---
    // The main area between header and footer: its padding, and the gap between call card and
    // recent calls.
    readonly property QtObject panelMain: QtObject {
        readonly property real padding: theme.sized(16, 24, 32, 40, 48)
        readonly property real gap: theme.sized(16, 24, 32, 48)
        // From 1024 the call card and the recent calls share the width after the gap 1.35 : 1.
        readonly property real cardPart: 1.35
        readonly property real recentPart: 1
    }
    readonly property QtObject header: QtObject {
        readonly property real padH: theme.sized(16, 32, 48, 56)
        readonly property real padV: theme.sized(16, 24, 28, 32)
        readonly property real gap: theme.sized(16, 24)
        readonly property real wordmarkSize: theme.sized(20, 24, 30, 40)
        // The names block's own left padding, in addition to the gap.
        readonly property real namesPadLeft: theme.sized(8, 16, 24)
        readonly property real workspaceSize: theme.sized(10, 12, 14)
        readonly property real unitSize: theme.sized(14, 18, 20, 24)
        // Status, divider and date show from 640 only.
        readonly property real statusSize: theme.sized(11, 11, 12)
        readonly property real dividerHeight: theme.sized(32, 32, 40)
        readonly property real timeSize: theme.sized(20, 24, 30, 36, 56)
        readonly property real dateSize: theme.sized(11, 11, 12)
    }
    readonly property QtObject callCard: QtObject {
        // Never lower than this, wherever the layout puts it.
        readonly property real minHeight: 280
        // The ticket label: a share of the inside width, within bounds (read through fluid()).
        readonly property var label: ({ share: 0.15, min: 40, max: 200 })
        // Left and right padding with a call; the empty card keeps padHEmpty at every step.
        readonly property real padH: theme.sized(24, 40, 56, 64)
        readonly property real padHEmpty: 24
        readonly property real padV: theme.sized(32, 40, 56)
        readonly property real emptyTextSize: theme.sized(14, 16, 18)
        readonly property real kindSize: theme.sized(14, 16, 18)
        // Space above and below the ticket label.
        readonly property real labelGap: theme.sized(12, 16)
        // The bottom line's service and counter.
        readonly property real lineSize: theme.sized(18, 20, 24, 24, 32)
        readonly property real lineLeading: theme.lineHeightSized(18, 20, 24, 24, 32)
        // The "Chamando agora" pill: its distance from the card's top and right borders, its
        // padding and text.
        readonly property real pillInset: theme.sized(20, 28)
        readonly property real pillPadH: theme.sized(12, 16)
        readonly property real pillPadV: theme.sized(6, 8)
        readonly property real pillTextSize: theme.sized(10, 12)
    }
    readonly property QtObject recentList: QtObject {
        readonly property real titleSize: theme.sized(14, 16)
        // Space between the title and the entries.
        readonly property real titleGap: theme.sized(12, 16)
    }
    readonly property QtObject recentRow: QtObject {
        // Below 1024 a row has this fixed width; from 1024 the list sets it.
        readonly property real width: theme.sized(224, 256)
        readonly property real padH: theme.sized(16, 20)
        readonly property real padV: theme.sized(14, 16)
        readonly property real gap: theme.sized(12, 16)
        readonly property real serviceSize: theme.sized(14, 16)
        readonly property real counterSize: theme.sized(14, 16)
        // The ticket label: a share of the inside width, within bounds (read through fluid()).
        readonly property var label: ({ share: 0.07, min: 20, max: 40 })
        // The middle column: space above the priority word and above the status pill.
        readonly property real priorityGap: 2
        readonly property real pillGap: 4
        readonly property real priorityWordSize: 11
        // The status pill: its text and the padding around it.
        readonly property real pillTextSize: 10
        readonly property real pillPadH: 8
        readonly property real pillPadV: 2
    }
    readonly property QtObject footer: QtObject {
        readonly property real padH: theme.sized(16, 32, 48, 56)
        readonly property real padV: theme.sized(16, 20, 24)
        readonly property real cellGap: theme.sized(32, 48)
        readonly property real labelSize: theme.sized(11, 12)
        readonly property real valueSize: theme.sized(20, 24, 30)
    }

    // --- Sizes of the access screens (px) ---
    readonly property QtObject entryScreen: QtObject {
        readonly property real padding: theme.sized(4 * theme.spacing, 6 * theme.spacing)
        readonly property int headingSize: theme.sized(24, 30)
        // Between the heading group and the token group, and within the heading group.
        readonly property real groupGap: theme.sized(6 * theme.spacing, 8 * theme.spacing)
        readonly property real headingGap: theme.sized(1.5 * theme.spacing, 2 * theme.spacing)
    }
    readonly property QtObject dialog: QtObject {
        readonly property real overlayPadding: theme.sized(0, 4 * theme.spacing)
        // Between the title row and the token group.
        readonly property real groupGap: theme.sized(5 * theme.spacing, 6 * theme.spacing)
    }

    // --- Shared element styles ---
    readonly property QtObject card: QtObject {
        readonly property color surface: theme.bgSurface
        readonly property int borderWidth: 1
        readonly property color borderColor: theme.border1
        readonly property int radius: theme.radiusMd
        readonly property int padding: 24
        readonly property var shadow: theme.shadowSm
    }
    readonly property QtObject btnPrimary: QtObject {
        readonly property color background: theme.blue600
        readonly property color backgroundHover: theme.blue700
        readonly property color backgroundPressed: theme.blue800
        readonly property color text: theme.white
        readonly property int weight: theme.weightMedium
        readonly property int radius: theme.radiusMd
        readonly property int paddingVertical: 8
        readonly property int paddingHorizontal: 24
        readonly property int pressedOffset: 1
        readonly property real disabledOpacity: 0.5
    }
    readonly property QtObject labelUppercase: QtObject {
        readonly property int size: 11
        readonly property int weight: theme.weightSemibold
        readonly property real tracking: theme.trackingWidest
        readonly property color color: theme.fg3
    }

    // --- Icons: 24-unit grid, stroke 1.75 units, round caps and joins ---
    readonly property int iconGrid: 24
    readonly property real iconStroke: 1.75

    // --- Functions: the width step and the values read through it, fluid sizes, tones ---
    // Every size above written as sized(…) follows the step; nothing else reads windowWidth.

    // The step in force: 0 below 640, then 1 from 640, 2 from 1024, 3 from 1280, 4 from 1536.
    readonly property int step: windowWidth >= step2xl ? 4
                              : windowWidth >= stepXl ? 3
                              : windowWidth >= stepLg ? 2
                              : windowWidth >= stepSm ? 1 : 0
    // From 640 the header shows its status, divider and date, and the access cards are centred.
    readonly property bool fromSm: step >= 1
    // From 1024 the panel's call card and recent calls stand side by side.
    readonly property bool fromLg: step >= 2
    // Unless the window is at least this many times taller than wide (a TV hung in portrait):
    // then they are stacked, the card across the width.
    readonly property real portraitRatio: 1.3

    // The value in force at the current step: below640 below the first step, then the value of
    // the widest step reached that names one (undefined = keeps the narrower step's value).
    function sized(below640, from640, from1024, from1280, from1536) {
        const values = [below640, from640, from1024, from1280, from1536];
        let v = below640;
        for (let i = 1; i <= step; ++i) {
            if (values[i] !== undefined)
                v = values[i];
        }
        return v;
    }

    // Line height in px, at the width step in force, of a text whose size steps with the width
    // (arguments as for sized). A scale size brings its own; a plain size that takes over from
    // another size at a wider step keeps that size's ratio of line height to size (32 px after
    // 24 px: 32/24 x 32 = 42.67); any other plain size takes 1.5 x.
    function lineHeightSized(below640, from640, from1024, from1280, from1536) {
        const sizes = [below640, from640, from1024, from1280, from1536];
        let size = below640;
        let ratio = lineHeightFor(size) / size;
        for (let i = 1; i <= step; ++i) {
            if (sizes[i] === undefined || sizes[i] === size)
                continue;
            const scaled = typeScale[sizes[i]];
            if (scaled !== undefined)
                ratio = scaled / sizes[i];
            size = sizes[i];
        }
        return Math.round(size * ratio * 100) / 100;
    }

    // A size that follows its container's width: `range.share` of `width`, rounded, kept within
    // range.min and range.max.
    function fluid(range, width) {
        return Math.round(Math.min(range.max, Math.max(range.min, width * range.share)));
    }

    // The colours of a StatusTone value: an object with `strong` and `soft`.
    function tone(value) {
        switch (value) {
        case StatusTone.Accent:
            return toneAccent;
        case StatusTone.Positive:
            return tonePositive;
        case StatusTone.Negative:
            return toneNegative;
        case StatusTone.Waiting:
            return toneWaiting;
        }
        return toneNeutral;
    }
}
