import QtQuick
import QtTest
import Zentrova.Ui

// A TestCase is not itself drawn, so the screens live on a stage beside it.
Item {
    id: stage
    width: 800
    height: 600

    TestCase {
        id: testCase
        name: "StatusScreens"
        when: windowShown

        Component {
            id: errorComponent
            ErrorScreen {
                anchors.fill: parent
            }
        }
        Component {
            id: loadingComponent
            LoadingScreen {
                anchors.fill: parent
            }
        }
        SignalSpy {
            id: reloadSpy
            signalName: "reloadRequested"
        }
        SignalSpy {
            id: settingsSpy
            signalName: "settingsRequested"
        }

        // The gear of a refused loading screen answers the pointer and the keyboard; without a
        // refusal there is none to reach.
        function test_refusedLoadingOpensSettings() {
            const screen = createTemporaryObject(loadingComponent, stage, { retryInSeconds: 4 });
            const gear = findChild(screen, "settingsButton");
            verify(!gear.visible);
            screen.refusedStatus = 410;
            verify(gear.visible);
            settingsSpy.clear();
            settingsSpy.target = screen;
            mouseClick(gear);
            compare(settingsSpy.count, 1);
            gear.forceActiveFocus();
            keyClick(Qt.Key_Return);
            compare(settingsSpy.count, 2);
        }

        function test_reloadByPointerAndKeyboard() {
            const screen = createTemporaryObject(errorComponent, stage);
            reloadSpy.clear();
            reloadSpy.target = screen;
            mouseClick(screen.button);
            compare(reloadSpy.count, 1);
            keyClick(Qt.Key_Tab);
            verify(screen.button.activeFocus);
            keyClick(Qt.Key_Return);
            compare(reloadSpy.count, 2);
        }

        // Only the rotation moves, a full turn a second, clockwise.
        function test_spinnerTurns() {
            const screen = createTemporaryObject(loadingComponent, stage);
            const ring = findChild(screen, "spinnerRing");
            const start = ring.rotation;
            tryVerify(() => ring.rotation !== start, 5000);
            compare(ring.scale, 1);
            compare(ring.opacity, 1);
        }
    }
}
