import QtQuick
import QtQuick.Templates as T
import Zelvane.Controls

// Track of the volume slider.
Item {
    id: skin
    objectName: "normal.VolumeBarTrackSkin"
    property T.Slider hostComponent: null
    property color chromeColor: palette.button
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
            GradientStop { position: 0; color: SkinStates.tint("#939393", skin.chromeColor) }
            GradientStop { position: 1; color: SkinStates.tint("#c9c9c9", skin.chromeColor) }
        }
    }
}
