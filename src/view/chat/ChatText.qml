pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvane.View

// The transcript: read-only rich text, one paragraph per message; only the paragraphs in
// view are made.
ListView {
    id: root

    required property ChatTranscript transcript
    property int fontPixelSize: 16

    model: root.transcript
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    reuseItems: true
    ScrollBar.vertical: ScrollBar { }

    delegate: TextEdit {
        required property string line
        width: ListView.view.width
        readOnly: true
        selectByMouse: true
        textFormat: TextEdit.RichText
        wrapMode: TextEdit.Wrap
        color: "#000000"
        font.pixelSize: root.fontPixelSize
        text: line
    }
}
