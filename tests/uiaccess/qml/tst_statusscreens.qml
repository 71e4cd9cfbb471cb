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
