import QtQuick
import QtQuick.Controls
import Zelvane.Model
import Zelvane.View

// A lecturer's card: the photo from the portal with the name and the job title below it.
LectorPhotoBase {
    id: root

    property real unit: 1
    readonly property alias photo: photo

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight + root.unit * 20
    width: implicitWidth
    height: implicitHeight

    Column {
        id: column
        y: root.unit * 10
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: root.unit * 15

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: root.photoWidth * root.unit
            height: root.photoHeight * root.unit
            color: "#dfe4eb"
            border.color: "#c9d0da"
            Image {
                id: photo
                objectName: "photo"
                anchors.fill: parent
                fillMode: Image.PreserveAspectCrop
                sourceSize.width: root.photoWidth
                sourceSize.height: root.photoHeight
                source: Pictures.source(root.photoSource)
            }
        }
        Label {
            objectName: "username"
            anchors.horizontalCenter: parent.horizontalCenter
            width: root.photoWidth * root.unit * 1.5
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: root.unit * 30
            font.bold: true
            color: "#2f3b4c"
            text: root.username
        }
        Label {
            objectName: "position"
            anchors.horizontalCenter: parent.horizontalCenter
            width: root.photoWidth * root.unit * 1.5
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: root.unit * 26
            color: "#5a6472"
            text: root.position
        }
    }
}
