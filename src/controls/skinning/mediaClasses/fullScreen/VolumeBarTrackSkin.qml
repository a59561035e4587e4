import QtQuick
import QtQuick.Templates as T
import Zelvane.Controls

// Track of the volume slider.
Item {
    id: skin
    objectName: "fullScreen.VolumeBarTrackSkin"
    property T.Slider hostComponent: null
    property color chromeColor: "#cccccc"
    implicitWidth: 6; implicitHeight: 60
    width: implicitWidth
    state: hostComponent ? SkinStates.buttonState(hostComponent.enabled, hostComponent.pressed, hostComponent.hovered) : "up"
    states: [ State { name: "up" }, State { name: "down" }, State { name: "over" }, State { name: "disabled" } ]
    Rectangle {
        anchors.fill: parent
        radius: 2
        border.color: "#60000000"
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "#2a2a2a" }
            GradientStop { position: 1; color: "#4a4a4a" }
        }
    }
}
