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
        name: "TokenEntryScreen"
        when: windowShown

        Component {
            id: fakeComponent
            FakeValidation {}
        }
        Component {
            id: screenComponent
            TokenEntryScreen {
                anchors.fill: parent
            }
        }

        property var screen: null
        property var validation: null

        function init() {
            validation = createTemporaryObject(fakeComponent, stage);
            screen = createTemporaryObject(screenComponent, stage, { validation: validation });
            verify(screen);
        }

        function input() {
            return screen.form.field.inputItem;
        }

        function type(text) {
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i]);
        }

        function test_fieldNotFocusedAtFirst() {
            verify(!input().activeFocus);
            compare(input().text, "");
            verify(!screen.form.button.actionEnabled);
            compare(screen.form.button.text, "Acessar Painel");
        }

        function test_blanksKeepButtonDisabled_data() {
            return [
                { tag: "spaces", keys: [Qt.Key_Space, Qt.Key_Space, Qt.Key_Space] },
                { tag: "nothing", keys: [] }
            ];
        }

        function test_blanksKeepButtonDisabled(data) {
            mouseClick(input());
            verify(input().activeFocus);
            for (const k of data.keys)
                keyClick(k);
            compare(validation.value, " ".repeat(data.keys.length));
            verify(!screen.form.button.actionEnabled);
            keyClick(Qt.Key_Return);
            keyClick(Qt.Key_Enter);
            mouseClick(screen.form.button);
            compare(validation.validateCount, 0);
            verify(!validation.loading);
            compare(screen.form.message, "");
        }

        function test_enterSubmitsAndFieldStaysEditable() {
            mouseClick(input());
            type("abc");
            compare(validation.value, "abc");
            verify(screen.form.button.actionEnabled);
            keyClick(Qt.Key_Return);
            compare(validation.validateCount, 1);
            compare(screen.form.button.text, "Validando...");
            verify(!screen.form.button.actionEnabled);
            // Editable while busy, but neither Enter nor the button starts a second validation.
            type("d");
            compare(input().text, "abcd");
            compare(validation.value, "abcd");
            keyClick(Qt.Key_Return);
            mouseClick(screen.form.button);
            compare(validation.validateCount, 1);
            validation.finish(true, "");
            compare(screen.form.button.text, "Acessar Painel");
            verify(screen.form.button.actionEnabled);
        }

        function test_typingAfterFailureRemovesMessage() {
            const message = "Token não encontrado. Verifique e tente novamente.";
            mouseClick(input());
            type("wrong");
            mouseClick(screen.form.button);
            compare(validation.validateCount, 1);
            validation.finish(false, message);
            const shown = findChild(screen, "validationMessage");
            verify(shown.visible);
            compare(shown.text, message);
            compare(input().text, "wrong");
            verify(screen.form.button.actionEnabled);
            type("x");
            verify(!shown.visible);
            compare(validation.error, "");
            compare(validation.value, "wrongx");
        }

        function test_labelClickFocusesField() {
            verify(!input().activeFocus);
            mouseClick(screen.form.field.labelItem);
            verify(input().activeFocus);
        }

        function test_tabGoesToFieldThenButton() {
            keyClick(Qt.Key_Tab);
            verify(input().activeFocus);
            // The disabled button is not a stop.
            keyClick(Qt.Key_Tab);
            verify(!screen.form.button.activeFocus);
            mouseClick(input());
            type("abc");
            keyClick(Qt.Key_Tab);
            verify(screen.form.button.activeFocus);
            keyClick(Qt.Key_Space);
            compare(validation.validateCount, 1);
        }

        function test_releasedWhenScreenGoes() {
            const v = createTemporaryObject(fakeComponent, stage);
            const s = screenComponent.createObject(stage, { validation: v });
            s.destroy();
            tryVerify(() => v.released);
        }
    }
}
