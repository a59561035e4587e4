import QtQuick
import QtQuick.Controls
import Zelvane.View

// A participant's video tile: the video, with the pause/resume button over it while the
// pointer is over the tile or, on a touch screen, after a tap on the tile.
VideoPlayerBase {
    id: root

    property real unit: 1
    property bool overlayShown: false
    readonly property alias video: video
    readonly property alias videoControls: videoControls

    controlButton: controlButton

    Rectangle {
        anchors.fill: parent
        color: "#1e2430"
    }
    ExtendedVideo {
        id: video
        objectName: "video"
        anchors.fill: parent
        stream: root.stream
    }
    Rectangle {
        id: videoControls
        objectName: "videoControls"
        visible: root.overlayShown
        anchors.centerIn: parent
        width: Math.max(root.unit * 60, Math.min(root.width, root.height) / 3)
        height: width * 2 / 3
        color: "transparent"
        border.color: Qt.rgba(1, 1, 1, 0.6)
        border.width: 1

        VideoControlButton {
            id: controlButton
            objectName: "controlButton"
            anchors.fill: parent
            anchors.margins: 1
            Accessible.role: Accessible.Button
            Accessible.name: controlButton.state === "pause" ? "Остановить видео" : "Продолжить видео"
            Accessible.onPressAction: root.controlButtonPressed()
            TapHandler {
                onTapped: root.controlButtonPressed()
            }
        }
    }
    HoverHandler {
        id: hover
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad | PointerDevice.Stylus
        onHoveredChanged: root.overlayShown = hover.hovered
    }
    TapHandler {
        acceptedDevices: PointerDevice.TouchScreen
        onTapped: root.overlayShown = !root.overlayShown
    }

    ToolTip.visible: hover.hovered && root.toolTip !== ""
    ToolTip.delay: 600
    ToolTip.text: root.toolTip
}
