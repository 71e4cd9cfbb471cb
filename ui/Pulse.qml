import QtQuick

// A repeating swell: `value` goes from 0 (rest) to 1 (peak) in half of `duration` and back in the
// other half, both halves on the same easing curve, for as long as it runs. Whatever pulses binds
// its properties to `value` (say, scale: 1 + 0.02 * pulse.value), so one animation drives them
// all in step. Stopped, it is back at rest at once; a change of `running` from true to true (a
// call replacing another) leaves it going without a restart.
//
// Inputs: running, duration (ms of one whole swell), curve (an Easing.BezierSpline curve).
// Output: value.
SequentialAnimation {
    id: root

    property int duration: 1000
    property var curve: [0.42, 0, 0.58, 1, 1, 1]
    property real value: 0

    loops: Animation.Infinite
    onRunningChanged: if (!running) value = 0

    NumberAnimation {
        target: root; property: "value"; from: 0; to: 1
        duration: root.duration / 2
        easing.type: Easing.BezierSpline; easing.bezierCurve: root.curve
    }
    NumberAnimation {
        target: root; property: "value"; from: 1; to: 0
        duration: root.duration / 2
        easing.type: Easing.BezierSpline; easing.bezierCurve: root.curve
    }
}
