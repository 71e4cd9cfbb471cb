import QtQuick

// Stand-in for the core's token validation with the same properties and calls. A validation is
// started by validate() and finished by the test with finish(); nothing runs by itself.
QtObject {
    id: fake

    property string value: ""
    property bool loading: false
    property string error: ""
    readonly property bool canSubmit: !loading && value.trim().length > 0

    // What the test looks at.
    property int validateCount: 0
    property string candidate: ""
    property bool released: false
    signal succeeded(string token)

    function setValue(text) {
        value = text;
        error = "";
    }
    function validate() {
        if (!canSubmit)
            return;
        ++validateCount;
        candidate = value.trim();
        error = "";
        loading = true;
    }
    function finish(ok, message) {
        loading = false;
        if (ok)
            succeeded(candidate);
        else
            error = message;
    }
    function release() {
        released = true;
    }
}
