import QtQuick
import QtQuick.Templates as T
import Zelvane.Controls

// Scrub bar: track, loaded range, played range and thumb; a time tip while dragging.
Item {
    id: skin
    objectName: "normal.ScrubBarSkin"
    property T.Slider hostComponent: null
    property color chromeColor: palette.button
    // Seconds loaded (the whole length for a progressive file) and the tip's time text.
    property real loaded: 0
    property string tipText: ""

    readonly property Item track: trackItem
    readonly property Item thumb: thumbItem
    readonly property Item loadedRangeArea: loadedItem
    readonly property Item playedArea: playedItem
    readonly property Item dataTip: tipLoader.item as Item

    implicitWidth: 60; implicitHeight: 14
    width: Math.max(60, hostComponent ? hostComponent.width : implicitWidth)
    height: Math.max(14, hostComponent ? hostComponent.height : implicitHeight)

    state: hostComponent && !hostComponent.enabled ? "disabled" : "normal"
    states: [ State { name: "normal" }, State { name: "disabled"; PropertyChanges { target: skin; opacity: 0.5 } } ]

    readonly property real span: hostComponent ? Math.max(0.001, hostComponent.to - hostComponent.from) : 1
    readonly property real pos: hostComponent ? hostComponent.visualPosition : 0

    Item {
        id: trackItem
        objectName: "track"
        x: 4; width: parent.width - 8; height: 6
        anchors.verticalCenter: parent.verticalCenter
        Rectangle { anchors.fill: parent; radius: 2; color: SkinStates.tint("#8a8a8a", skin.chromeColor); border.color: "#50000000" }
    }
    Rectangle {
        id: loadedItem
        objectName: "loadedRangeArea"
        x: trackItem.x + 1; y: trackItem.y + 1; height: trackItem.height - 2
        width: Math.max(0, Math.min(1, skin.loaded / skin.span)) * (trackItem.width - 2)
        radius: 1
        color: SkinStates.tint("#c8c8c8", skin.chromeColor)
    }
    Rectangle {
        id: playedItem
        objectName: "playedArea"
        x: trackItem.x + 1; y: trackItem.y + 1; height: trackItem.height - 2
        width: skin.pos * (trackItem.width - 2)
        radius: 1
        color: SkinStates.tint("#3d7bd1", skin.chromeColor)
    }
    Rectangle {
        id: thumbItem
        objectName: "thumb"
        width: 10; height: 10; radius: 5
        x: trackItem.x + skin.pos * trackItem.width - width / 2
        anchors.verticalCenter: parent.verticalCenter
        color: "#f4f4f4"
        border.color: "#5a5a5a"
    }

    // The time tip, 34 above the bar, made while the viewer drags.
    Loader {
        id: tipLoader
        active: skin.hostComponent ? skin.hostComponent.pressed : false
        x: thumbItem.x + thumbItem.width / 2 - width / 2
        y: -34
        z: 20
        sourceComponent: tipComponent
    }
    Binding { target: tipLoader.item; property: "text"; value: skin.tipText }
    Component {
        id: tipComponent
        Item {
            objectName: "dataTip"
            property string text: ""
            readonly property Item labelDisplay: label
            readonly property Item shadow: shadowItem
            width: Math.max(40, label.implicitWidth + 12); height: 27
            Rectangle { id: shadowItem; x: 1; y: 2; width: parent.width; height: parent.height; radius: 3; color: "#40000000" }
            Rectangle { anchors.fill: parent; radius: 3; color: "#fdfdfd"; border.color: "#707070" }
            Text { id: label; anchors.centerIn: parent; text: parent.text; font.pixelSize: 11; color: "#000000" }
        }
    }
}
