import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvane.Model

// Stands where the conference screen goes: the room entered and who is in it.
Rectangle {
    id: root

    property real unit: 1
    function u(units) { return units * root.unit }

    color: "#ffffff"

    ColumnLayout {
        anchors.centerIn: parent
        width: parent.width - root.u(96)
        spacing: root.u(24)

        Label {
            objectName: "roomName"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            font.pixelSize: root.u(48)
            font.bold: true
            color: "#2f3b4c"
            text: DataLocator.roomName
        }
        Label {
            objectName: "participants"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            font.pixelSize: root.u(36)
            color: "#5d7ca9"
            text: "Участники: " + (DataLocator.users ? DataLocator.users.length : 0)
        }
        Label {
            objectName: "statusInConference"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            font.pixelSize: root.u(32)
            color: "#6b7686"
            text: DataLocator.statusText
        }
    }
}
