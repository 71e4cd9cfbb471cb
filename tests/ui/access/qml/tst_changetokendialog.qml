import QtQuick
import QtTest
import Zentrova.Ui

// A TestCase is not itself drawn, so the screens live on a stage beside it.
Item {
    id: stage
    width: 1000
    height: 800

    // The screens fill the stage, as they fill the window: its width picks the theme's step.
    Binding {
        target: Theme
        property: "windowWidth"
        value: stage.width
    }

    TestCase {
        id: testCase
        name: "ChangeTokenDialog"
        when: windowShown

        Rectangle {
            id: panel
            parent: stage
            anchors.fill: parent
            color: Theme.blue900
        }

        Component {
            id: fakeComponent
            FakeValidation {}
        }
        Component {
            id: dialogComponent
            ChangeTokenDialog {
                anchors.fill: parent
                backdropSource: panel
            }
        }
        SignalSpy {
            id: closeSpy
            signalName: "closeRequested"
        }
        SignalSpy {
            id: successSpy
            signalName: "succeeded"
        }

        property var dialog: null
        property var validation: null

        function open() {
            validation = createTemporaryObject(fakeComponent, stage);
            dialog = createTemporaryObject(dialogComponent, stage, { validation: validation });
            verify(dialog);
            closeSpy.clear();
            closeSpy.target = dialog;
        }

        function init() {
            open();
        }

        function input() {
            return dialog.form.field.inputItem;
        }

        function type(text) {
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i]);
        }

        function test_opensAfreshWithFocusInField() {
            verify(input().activeFocus);
            compare(input().text, "");
            compare(dialog.form.message, "");
            compare(dialog.form.button.text, "Confirmar");
            type("first");
            mouseClick(dialog.closeButton);
            compare(closeSpy.count, 1);
            open();
            verify(input().activeFocus);
            compare(input().text, "");
            compare(validation.value, "");
        }

        function test_clickInsideCardDoesNotClose_data() {
            return [
                { tag: "padding top left", item: "card", x: 12, y: 12 },
                { tag: "padding bottom", item: "card", x: 150, y: -8 },
                { tag: "heading", item: "heading", x: 10, y: 10 },
                { tag: "label", item: "label", x: 10, y: 5 },
                { tag: "field", item: "input", x: 20, y: 5 },
                { tag: "disabled button", item: "button", x: 20, y: 10 }
            ];
        }

        function test_clickInsideCardDoesNotClose(data) {
            const target = data.item === "card" ? dialog.card
                         : data.item === "heading" ? dialog.heading
                         : data.item === "label" ? dialog.form.field.labelItem
                         : data.item === "input" ? input() : dialog.form.button;
            const y = data.y < 0 ? target.height + data.y : data.y;
            mouseClick(target, data.x, y);
            mouseClick(target, data.x, y, Qt.RightButton);
            compare(closeSpy.count, 0);
            verify(dialog.visible);
        }

        function test_backdropClickCloses_data() {
            return [
                { tag: "top left", x: 5, y: 5 },
                { tag: "left of the card", x: 100, y: 400 },
                { tag: "just below the card", x: 500, y: -1 }
            ];
        }

        function test_backdropClickCloses(data) {
            const y = data.y < 0 ? dialog.card.y + dialog.card.height + 2 : data.y;
            mouseClick(dialog, data.x, y);
            compare(closeSpy.count, 1);
        }

        function test_noKeyCloses() {
            for (const k of [Qt.Key_Escape, Qt.Key_Back, Qt.Key_Return, Qt.Key_Space, Qt.Key_Backspace])
                keyClick(k);
            compare(closeSpy.count, 0);
            keyClick(Qt.Key_Tab);
            keyClick(Qt.Key_Escape);
            compare(closeSpy.count, 0);
        }

        // A machine without the effects module: the live blur fails to load. The dialog must
        // still show (over its plain dimmed backdrop) and answer, or nobody could pair again.
        function test_showsWhenLiveBlurCannotLoad() {
            const blur = findChild(dialog, "backdropBlur");
            verify(blur);
            blur.software = false;
            blur.liveBlurSource = "NoSuchBlur.qml";
            tryVerify(() => blur.activeBlur === null && blur.ready);
            compare(dialog.opacity, 1);
            verify(findChild(dialog, "backdrop").visible);
            mouseClick(dialog.closeButton);
            compare(closeSpy.count, 1);
        }

        function test_closeButton() {
            mouseClick(dialog.closeButton);
            compare(closeSpy.count, 1);
        }

        function test_tabStaysInsideDialog() {
            verify(input().activeFocus);
            // With nothing typed the button is disabled and skipped.
            keyClick(Qt.Key_Tab);
            verify(dialog.closeButton.activeFocus);
            keyClick(Qt.Key_Tab);
            verify(input().activeFocus);
            type("abc");
            keyClick(Qt.Key_Tab);
            verify(dialog.form.button.activeFocus);
            keyClick(Qt.Key_Tab);
            verify(dialog.closeButton.activeFocus);
            keyClick(Qt.Key_Tab);
            verify(input().activeFocus);
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier);
            verify(dialog.closeButton.activeFocus);
            keyClick(Qt.Key_Space);
            compare(closeSpy.count, 1);
        }

        function test_blanksDoNotSubmit() {
            type("   ");
            verify(!dialog.form.button.actionEnabled);
            keyClick(Qt.Key_Return);
            compare(validation.validateCount, 0);
        }

        // The operator closes the dialog by the backdrop while the check runs: the validation is not
        // stopped, and its success still hands the token on.
        function test_backdropClickDuringValidationStillCompletes() {
            const v = validation;
            successSpy.clear();
            successSpy.target = v;
            type("  abc  ");
            keyClick(Qt.Key_Return);
            verify(v.loading);
            compare(dialog.form.button.text, "Validando...");
            mouseClick(dialog, 5, 5);
            compare(closeSpy.count, 1);
            dialog.destroy();
            tryVerify(() => v.released);
            verify(v.loading);
            v.finish(true, "");
            compare(successSpy.count, 1);
            compare(successSpy.signalArguments[0][0], "abc");
        }
    }
}
