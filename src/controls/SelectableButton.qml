import QtQuick.Controls

// A button whose skin shows a selected state (the play/pause button while the video plays);
// a press does not change it.
Button {
    property bool selected: false
}
