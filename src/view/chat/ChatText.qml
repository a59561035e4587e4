import QtQuick

// The transcript: read-only rich text, one paragraph per message.
TextEdit {
    readOnly: true
    selectByMouse: true
    textFormat: TextEdit.RichText
    wrapMode: TextEdit.Wrap
    color: "#000000"
    persistentSelection: true
}
