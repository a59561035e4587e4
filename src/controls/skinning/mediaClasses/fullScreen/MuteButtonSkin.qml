import QtQuick
import Zelvane.Controls

// Speaker with four volume bars whose opacity follows the host's volume (0 while muted).
Item {
    id: skin
    objectName: "fullScreen.MuteButtonSkin"
    property MuteButton hostComponent: null
    property color chromeColor: "#cccccc"
    property color symbolColor: "#ffffff"
    // The volume the bars show.
    property alias volume: bars.volume
    readonly property alias bars: bars
    readonly property Item volumeSymbol: symbol

    implicitWidth: 30; implicitHeight: 24

    MuteButtonVolume { id: bars; entryScale: 0.75 }

    function readHost() {
        if (hostComponent)
            volume = hostComponent.muted ? 0 : hostComponent.value
    }
    Component.onCompleted: readHost()
    Connections {
        target: skin.hostComponent
        function onValueCommit() { skin.readHost() }
        function onMutedChanged() { skin.readHost() }
    }

    state: hostComponent ? SkinStates.buttonState(hostComponent.enabled, hostComponent.down,
                                                  hostComponent.hovered, hostComponent.selected) : "up"
    states: [
        State { name: "up" }, State { name: "over" }, State { name: "down" }, State { name: "disabled" },
        State { name: "upAndSelected" }, State { name: "overAndSelected" },
        State { name: "downAndSelected" }, State { name: "disabledAndSelected" }
    ]
    opacity: state === "disabled" ? 0.5 : 1

    Rectangle {
        objectName: "background"
        anchors.fill: parent
        radius: 2
        color: SkinStates.inGroup(skin.state, "downStates") ? "#585858"
             : SkinStates.inGroup(skin.state, "overStates") ? "#363636" : "transparent"
    }

    Item {
        id: symbol
        objectName: "volumeSymbol"
        anchors.centerIn: parent
        width: 18; height: 12
        // The speaker: two trapezoids.
        Rectangle { objectName: "trapezoid1"; x: 0; y: 4; width: 3; height: 4; color: skin.symbolColor }
        Triangle { objectName: "trapezoid2"; x: 2; width: 6; height: 12; pointing: "left"; color: skin.symbolColor }
        Rectangle {
            id: bar1
            objectName: "bar1"
            // Alpha written into each of the bar's gradient entries.
            readonly property real entryAlpha: bars.bar1
            x: 8.0; width: 1.6
            height: 3; y: 4.5
            gradient: Gradient {
                GradientStop { objectName: "bar1_1"; position: 0.00; color: Qt.rgba(skin.symbolColor.r, skin.symbolColor.g, skin.symbolColor.b, bar1.entryAlpha) }
                GradientStop { objectName: "bar1_2"; position: 1.00; color: Qt.rgba(skin.symbolColor.r, skin.symbolColor.g, skin.symbolColor.b, bar1.entryAlpha) }
            }
        }
        Rectangle {
            id: bar2
            objectName: "bar2"
            // Alpha written into each of the bar's gradient entries.
            readonly property real entryAlpha: bars.bar2
            x: 10.6; width: 1.6
            height: 6; y: 3.0
            gradient: Gradient {
                GradientStop { objectName: "bar2_1"; position: 0.00; color: Qt.rgba(skin.symbolColor.r, skin.symbolColor.g, skin.symbolColor.b, bar2.entryAlpha) }
                GradientStop { objectName: "bar2_2"; position: 1.00; color: Qt.rgba(skin.symbolColor.r, skin.symbolColor.g, skin.symbolColor.b, bar2.entryAlpha) }
            }
        }
        Rectangle {
            id: bar3
            objectName: "bar3"
            // Alpha written into each of the bar's gradient entries.
            readonly property real entryAlpha: bars.bar3
            x: 13.2; width: 1.6
            height: 9; y: 1.5
            gradient: Gradient {
                GradientStop { objectName: "bar3_1"; position: 0.00; color: Qt.rgba(skin.symbolColor.r, skin.symbolColor.g, skin.symbolColor.b, bar3.entryAlpha) }
                GradientStop { objectName: "bar3_2"; position: 1.00; color: Qt.rgba(skin.symbolColor.r, skin.symbolColor.g, skin.symbolColor.b, bar3.entryAlpha) }
            }
        }
        Rectangle {
            id: bar4
            objectName: "bar4"
            // Alpha written into each of the bar's gradient entries.
            readonly property real entryAlpha: bars.bar4
            x: 15.8; width: 1.6
            height: 12; y: 0.0
            gradient: Gradient {
                GradientStop { objectName: "bar4_1"; position: 0.00; color: Qt.rgba(skin.symbolColor.r, skin.symbolColor.g, skin.symbolColor.b, bar4.entryAlpha) }
                GradientStop { objectName: "bar4_2"; position: 1.00; color: Qt.rgba(skin.symbolColor.r, skin.symbolColor.g, skin.symbolColor.b, bar4.entryAlpha) }
            }
        }
    }
}
