import QtQuick
import QtQuick.Templates as T
import Zelvane.Controls

// Open button of the quality list: raised, chrome-tinted, with a down arrow.
Item {
    id: skin
    objectName: "normal.QualityDropDownListButtonSkin"
    property T.ComboBox hostComponent: null
    property color chromeColor: palette.button
    property color symbolColor: palette.buttonText
    // Style; the skin keeps its own copy, starting at 2, and hands it to its rectangles.
    property real cornerRadius: 2
    property real radiusInUse: 2
    onCornerRadiusChanged: if (cornerRadius !== radiusInUse) radiusInUse = cornerRadius

    readonly property Item arrow: arrowItem

    implicitWidth: 21; implicitHeight: 21
    width: Math.max(21, parent ? parent.width : 21)
    height: Math.max(21, parent ? parent.height : 21)

    state: hostComponent ? SkinStates.buttonState(hostComponent.enabled, hostComponent.pressed, hostComponent.hovered) : "up"
    states: [ State { name: "up" }, State { name: "over" }, State { name: "down" }, State { name: "disabled" } ]
    readonly property bool isDown: state === "down"
    readonly property bool isOver: state === "over"

    Rectangle { id: shadow; objectName: "shadow"; anchors.fill: parent; anchors.margins: -1; radius: skin.radiusInUse + 1; color: skin.isDown ? "#28000000" : "#10000000" }
    // The border is a one-pixel ring of four gradient entries around the face; pressed, the
    // entries darken.
    Rectangle {
        id: border
        objectName: "border"
        anchors.fill: parent
        radius: skin.radiusInUse
        gradient: Gradient {
            GradientStop { position: 0.00; color: Qt.rgba(0, 0, 0, skin.isDown ? 0.6375 : 0.5625) }
            GradientStop { position: 0.35; color: Qt.rgba(0, 0, 0, skin.isDown ? 0.85 : 0.75) }
            GradientStop { position: 0.65; color: Qt.rgba(0, 0, 0, skin.isDown ? 0.6375 : 0.5625) }
            GradientStop { position: 1.00; color: Qt.rgba(0, 0, 0, skin.isDown ? 0.85 : 0.75) }
        }
    }
    Rectangle {
        id: fill
        objectName: "fill"
        anchors.fill: parent
        anchors.margins: 1
        radius: Math.max(0, skin.radiusInUse - 1)
        gradient: Gradient {
            GradientStop { position: 0; color: SkinStates.tint(skin.isDown ? "#aaaaaa" : skin.isOver ? "#bbbdbd" : "#ffffff", skin.chromeColor) }
            GradientStop { position: 1; color: SkinStates.tint(skin.isDown ? "#929496" : skin.isOver ? "#9fa0a1" : "#d8d8d8", skin.chromeColor) }
        }
    }
    Rectangle { id: lowlight; objectName: "lowlight"; anchors.fill: fill; radius: fill.radius; color: Qt.rgba(0, 0, 0, skin.isDown ? 0.085 : 0.0627) }
    // The sheen over the upper half: two white entries, from nothing to half white while
    // pressed.
    Rectangle {
        id: highlight
        objectName: "highlight"
        x: fill.x; y: fill.y; width: fill.width; height: fill.height / 2
        radius: fill.radius
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, skin.isDown ? 0 : skin.isOver ? 0.22 : 0.33) }
            GradientStop { position: 1; color: Qt.rgba(1, 1, 1, skin.isDown ? 0.5 : skin.isOver ? 0.22 : 0.33) }
        }
    }
    Rectangle { id: highlightStroke; objectName: "highlightStroke"; visible: !skin.isDown; anchors.fill: fill; radius: fill.radius; color: "transparent"; border.color: Qt.rgba(1, 1, 1, skin.isOver ? 0.22 : 0.33) }
    Rectangle { id: hldownstroke1; objectName: "hldownstroke1"; visible: skin.isDown; anchors.fill: fill; radius: fill.radius; color: "transparent"; border.color: Qt.rgba(0, 0, 0, 0.25) }
    Rectangle { id: hldownstroke2; objectName: "hldownstroke2"; visible: skin.isDown; anchors.fill: fill; anchors.margins: 1; radius: fill.radius; color: "transparent"; border.color: Qt.rgba(0, 0, 0, 0.09) }

    Item {
        id: arrowItem
        objectName: "arrow"
        anchors.right: parent.right; anchors.rightMargin: 5
        anchors.verticalCenter: parent.verticalCenter
        width: 7; height: 4
        // Two fills: the arrow and its lighter lower half.
        Triangle { id: arrowFill1; objectName: "arrowFill1"; anchors.fill: parent; pointing: "down"; color: skin.symbolColor }
        Rectangle { id: arrowFill2; objectName: "arrowFill2"; x: 2; y: 2; width: 3; height: 1; color: Qt.lighter(skin.symbolColor, 1.6) }
    }
}
