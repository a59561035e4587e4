import QtQuick
import QtQuick.Templates as T

// The application's button look: shadow, fill, lowlight, highlight, the state strokes and
// the border, in that order from the bottom, and an optional icon group drawn last. The
// host's palette ("chrome colour") does not tint it; the host sets its corner radius through
// `cornerRadius` (2 by default), which every layer and state stroke takes.
Item {
    id: skin

    // The button wearing the skin.
    required property T.AbstractButton host
    property real unit: 1
    property real minimumWidth: 21
    property real minimumHeight: 21
    // The icon group's picture; none for the plain skin.
    property string iconSource: ""
    property real cornerRadius: 2
    readonly property string skinState: !skin.host.enabled ? "disabled"
                                        : skin.host.down ? "down"
                                        : skin.host.hovered ? "over" : "up"

    implicitWidth: skin.minimumWidth * skin.unit
    implicitHeight: skin.minimumHeight * skin.unit
    opacity: skin.skinState === "disabled" ? 0.5 : 1
    // Half opacity for the look as one picture: each layer alone at half would let the
    // layers below show through the fill.
    layer.enabled: skin.skinState === "disabled"

    Rectangle {
        id: shadow
        objectName: "shadow"
        anchors.fill: parent
        anchors.topMargin: 1
        anchors.bottomMargin: -1
        radius: skin.cornerRadius
        gradient: Gradient {
            GradientStop { position: 0; color: skin.skinState === "down" ? Qt.rgba(1, 1, 1, 0) : Qt.rgba(0, 0, 0, 0.08) }
            GradientStop { position: 1; color: skin.skinState === "down" ? Qt.rgba(1, 1, 1, 0.5) : Qt.rgba(0, 0, 0, 0.2) }
        }
    }
    Rectangle {
        id: fill
        objectName: "fill"
        anchors.fill: parent
        radius: skin.cornerRadius
        gradient: Gradient {
            GradientStop {
                position: 0
                color: skin.skinState === "over" ? "#bbbdbd" : skin.skinState === "down" ? "#aaaaaa" : "#f2f3f4"
            }
            GradientStop {
                position: 1
                color: skin.skinState === "over" ? "#9fa0a1" : skin.skinState === "down" ? "#929496" : "#d5d8dc"
            }
        }
    }
    Rectangle {
        id: lowlight
        anchors.fill: parent
        anchors.topMargin: parent.height / 2
        radius: skin.cornerRadius
        color: Qt.rgba(0, 0, 0, 0.04)
    }
    Rectangle {
        id: highlight
        anchors.fill: parent
        anchors.bottomMargin: parent.height / 2
        radius: skin.cornerRadius
        color: Qt.rgba(1, 1, 1, 0.25)
    }
    Rectangle {
        id: highlightStroke
        visible: skin.skinState !== "down"
        anchors.fill: parent
        anchors.margins: 1
        radius: skin.cornerRadius
        color: "transparent"
        border.color: Qt.rgba(1, 1, 1, 0.6)
    }
    Rectangle {
        id: hldownstroke1
        visible: skin.skinState === "down"
        anchors.fill: parent
        anchors.margins: 1
        radius: skin.cornerRadius
        color: "transparent"
        border.color: Qt.rgba(0, 0, 0, 0.25)
    }
    Rectangle {
        id: hldownstroke2
        visible: skin.skinState === "down"
        anchors.fill: parent
        anchors.margins: 2
        radius: skin.cornerRadius
        color: "transparent"
        border.color: Qt.rgba(0, 0, 0, 0.09)
    }
    Rectangle {
        id: border
        objectName: "border"
        anchors.fill: parent
        radius: skin.cornerRadius
        color: "transparent"
        border.color: "#7d8590"
    }
    Image {
        id: iconGroup
        objectName: "iconGroup"
        visible: skin.iconSource !== ""
        anchors.centerIn: parent
        width: Math.min(parent.width, parent.height) * 0.6
        height: width
        sourceSize.width: width
        sourceSize.height: height
        source: skin.iconSource
    }
}
