import QtQuick
import Zelvane.Controls

// Flat dark toggle face: hover and press shown by the background colour.
Item {
    id: skin
    objectName: "fullScreen.PlayPauseButtonSkin"
    property SelectableButton hostComponent: null
    readonly property Item playSymbol: playSymbolItem
    readonly property Item pauseSymbol: pauseSymbolItem

    implicitWidth: 30; implicitHeight: 24
    state: hostComponent ? SkinStates.buttonState(hostComponent.enabled, hostComponent.down,
                                                  hostComponent.hovered, hostComponent.selected)
                         : "up"
    readonly property bool selected: SkinStates.inGroup(state, "selectedStates")
    opacity: (state === "disabled" || state === "disabledAndSelected") ? 0.5 : 1
    states: [
        State { name: "up" }, State { name: "over" }, State { name: "down" }, State { name: "disabled" },
        State { name: "upAndSelected" }, State { name: "overAndSelected" },
        State { name: "downAndSelected" }, State { name: "disabledAndSelected" }
    ]

    Rectangle {
        objectName: "background"
        anchors.fill: parent
        radius: 2
        color: SkinStates.inGroup(skin.state, "downStates") ? "#585858"
             : SkinStates.inGroup(skin.state, "overStates") ? "#363636" : "transparent"
    }
    Item {
        id: playSymbolItem
        objectName: "playSymbol"
        visible: !skin.selected
        anchors.fill: parent
        Triangle {
            anchors.centerIn: parent
            width: 10; height: 12
            color: "#ffffff"
        }
    }
    Row {
        id: pauseSymbolItem
        objectName: "pauseSymbol"
        visible: skin.selected
        anchors.centerIn: parent
        spacing: 3
        Rectangle { width: 3; height: 12; color: "#ffffff" }
        Rectangle { width: 3; height: 12; color: "#ffffff" }
    }
}
