import QtQuick
import QtQuick.Controls

// Directly above the player's picture: the status text on a dark veil.
Rectangle {
    objectName: "statusOverlay"
    property alias label: statusLabelItem
    color: Qt.rgba(0, 0, 0, 0.7)
    Label {
        id: statusLabelItem
        objectName: "statusLabel"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 16)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        color: "#ffffff"
        font.pixelSize: 14
        font.bold: true
    }
}
