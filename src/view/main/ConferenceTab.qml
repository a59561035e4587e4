import QtQuick
import QtQuick.Controls
import Zelvane.Model
import Zelvane.View

// One tab of the conference screen: the view's title and the camera, microphone and exit
// buttons above, the view below.
Item {
    id: root

    required property string title
    // The handlers of the buttons and the screen's pictures, shared by the three tabs.
    required property ConferenceActions actions
    property real unit: 1
    // The view of the tab.
    default property alias content: holder.data

    readonly property alias cameraButton: cameraButton
    readonly property alias microphoneButton: microphoneButton
    readonly property alias exitButton: exitButton

    function u(units: real): real { return units * root.unit }

    Rectangle {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: root.u(128)
        color: "#5d7ca9"

        Image {
            id: logoImage
            anchors.left: parent.left
            anchors.leftMargin: root.u(16)
            anchors.verticalCenter: parent.verticalCenter
            height: root.u(80)
            width: height
            fillMode: Image.PreserveAspectFit
            smooth: true
            // Decoded at the size shown: no mipmaps to build and sample.
            sourceSize.width: logoImage.width
            sourceSize.height: logoImage.height
            source: root.actions.LOGO
        }
        Label {
            objectName: "title"
            anchors.left: logoImage.right
            anchors.leftMargin: root.u(16)
            anchors.right: buttons.left
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: root.u(40)
            font.bold: true
            color: "#ffffff"
            text: root.title
        }
        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: root.u(16)
            anchors.verticalCenter: parent.verticalCenter
            spacing: root.u(12)

            ToggleButton {
                id: cameraButton
                objectName: "cameraButton"
                unit: root.unit
                on: DataLocator.user ? DataLocator.user.translatingVideo : false
                buttonOnIcon: root.actions.CAMERA_ON_ICON_CLASS
                buttonOffIcon: root.actions.CAMERA_OFF_ICON_CLASS
                Accessible.name: cameraButton.on ? "Выключить камеру" : "Включить камеру"
                onClicked: root.actions.onToggleVideoClick()
            }
            ToggleButton {
                id: microphoneButton
                objectName: "microphoneButton"
                unit: root.unit
                on: DataLocator.user ? DataLocator.user.translatingAudio : false
                buttonOnIcon: root.actions.MICROPHONE_ON_ICON_CLASS
                buttonOffIcon: root.actions.MICROPHONE_OFF_ICON_CLASS
                Accessible.name: microphoneButton.on ? "Выключить микрофон" : "Включить микрофон"
                onClicked: root.actions.onToggleSoundClick()
            }
            Button {
                id: exitButton
                objectName: "exitButton"
                icon.source: root.actions.EXIT_ICON_CLASS
                icon.width: root.u(64)
                icon.height: root.u(64)
                icon.color: "transparent"
                display: AbstractButton.IconOnly
                padding: root.u(12)
                Accessible.name: "Выйти из комнаты"
                background: ButtonSkin { host: exitButton; unit: root.unit; minimumWidth: 96; minimumHeight: 96 }
                onClicked: root.actions.exitButton_clickHandler()
            }
        }
    }

    Item {
        id: holder
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
    }
}
