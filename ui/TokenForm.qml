import QtQuick

// The token group shared by both token screens: the field, 16 px lower the validation message when
// there is one, 16 px lower the submit button. It draws a token validation and hands it the
// operator's actions: every change of the text goes to setValue (which also clears the message),
// the button or Enter in the field calls validate() while the validation allows a submit. The
// field stays editable while a validation runs.
//
// Inputs: validation (value, loading, error, canSubmit; setValue(text), validate()), label,
// placeholder, caption (the button's idle text).
Column {
    id: root

    property QtObject validation: null
    property string label: ""
    property string placeholder: ""
    property string caption: ""

    readonly property string busyCaption: "Validando..."
    readonly property int messageSize: Theme.textSize.body
    readonly property bool canSubmit: validation !== null && validation.canSubmit
    readonly property bool loading: validation !== null && validation.loading
    readonly property string message: validation && validation.error ? validation.error : ""
    readonly property alias field: field
    readonly property alias button: button

    function focusField() {
        field.focusInput();
    }

    function submit() {
        if (root.canSubmit)
            root.validation.validate();
    }

    spacing: 4 * Theme.spacing

    TokenField {
        id: field
        width: parent.width
        label: root.label
        placeholder: root.placeholder
        onEdited: text => {
            if (root.validation)
                root.validation.setValue(text);
        }
        onSubmitted: root.submit()
    }

    Text {
        id: messageText
        objectName: "validationMessage"
        width: parent.width
        visible: root.message.length > 0
        text: root.message
        color: Theme.stateAbsentStrong
        font.family: Theme.fontSans
        font.pixelSize: root.messageSize
        font.weight: Theme.weightMedium
        lineHeightMode: Text.FixedHeight
        lineHeight: Theme.lineHeightFor(root.messageSize)
        wrapMode: Text.Wrap
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }

    PrimaryButton {
        id: button
        objectName: "submitButton"
        width: parent.width
        text: root.loading ? root.busyCaption : root.caption
        actionEnabled: root.canSubmit
        onActivated: root.submit()
    }
}
