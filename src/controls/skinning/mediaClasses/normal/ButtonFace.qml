import QtQuick
import Zelvane.Controls

// The raised face of the normal button skins: two rectangles, four while pressed.
Item {
    id: face
    property color chromeColor: palette.button
    property bool over: false
    property bool pressed: false
    readonly property color base1: SkinStates.tint("#ffffff", chromeColor)
    readonly property color base2: SkinStates.tint("#d8d8d8", chromeColor)

    // Up and over: the face and its highlight.
    Rectangle {
        objectName: "fill"
        visible: !face.pressed
        anchors.fill: parent
        border.color: "#80000000"
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(face.base1.r, face.base1.g, face.base1.b, face.over ? 0.22 : 0.85) }
            GradientStop { position: 1; color: Qt.rgba(face.base2.r, face.base2.g, face.base2.b, face.over ? 0.22 : 0.85) }
        }
    }
    Rectangle {
        objectName: "highlight"
        visible: !face.pressed
        x: 1; y: 1; width: parent.width - 2; height: parent.height / 2 - 1
        color: Qt.rgba(1, 1, 1, face.over ? 0.12 : 0.33)
    }
    // Pressed: a darker face, its shade and two inner strokes.
    Rectangle {
        visible: face.pressed
        anchors.fill: parent
        border.color: "#a0000000"
        color: SkinStates.tint("#aaaaaa", face.chromeColor)
    }
    Rectangle {
        visible: face.pressed
        x: 1; y: 1; width: parent.width - 2; height: parent.height / 2
        color: Qt.rgba(0, 0, 0, 0.08)
    }
    Rectangle {
        visible: face.pressed
        x: 1; y: 1; width: parent.width - 2; height: 1
        color: Qt.rgba(0, 0, 0, 0.25)
    }
    Rectangle {
        visible: face.pressed
        x: 1; y: 2; width: parent.width - 2; height: 1
        color: Qt.rgba(0, 0, 0, 0.1)
    }
}
