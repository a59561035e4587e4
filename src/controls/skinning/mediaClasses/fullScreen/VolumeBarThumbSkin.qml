import QtQuick
import QtQuick.Templates as T
import Zelvane.Controls

// Thumb of the volume slider; its face darkens on hover and more on press.
Item {
    id: skin
    objectName: "fullScreen.VolumeBarThumbSkin"
    property T.Slider hostComponent: null
    property color chromeColor: "#cccccc"
    implicitWidth: 14; implicitHeight: 10
    width: implicitWidth; height: implicitHeight
    state: hostComponent ? SkinStates.buttonState(hostComponent.enabled, hostComponent.pressed, hostComponent.hovered) : "up"
    states: [ State { name: "up" }, State { name: "over" }, State { name: "down" }, State { name: "disabled" } ]
    readonly property color entry1: state === "down" ? "#999999" : state === "over" ? "#e5e5e5" : "#cfcfcf"
    readonly property color entry2: state === "down" ? "#555555" : state === "over" ? "#7d7d7d" : "#8a8a8a"
    readonly property real entry3Alpha: (state === "down" || state === "over") ? 0 : 0.6
    Rectangle {
        anchors.fill: parent
        radius: 2
        border.color: "#80000000"
        gradient: Gradient {
            GradientStop { position: 0; color: skin.entry1 }
            GradientStop { position: 1; color: skin.entry2 }
        }
    }
    Rectangle { x: 1; y: 1; width: parent.width - 2; height: 1; color: Qt.rgba(1, 1, 1, skin.entry3Alpha) }
}
