import QtQuick
import QtQuick.Controls
import Zelvane.Model
import Zelvane.Presentation

// The presentation tab: the current slide on the whiteboard, with a zoom row, while the
// room has a presentation ready; an empty page otherwise.
PresentationViewBase {
    id: root

    presentationStatus: DataLocator.presentationStatus

    // Layout units (authored for a density of 320) in pixels.
    property real unit: 1
    // Each zoom step scales the whiteboard by this factor.
    readonly property real zoomStep: 1.25
    readonly property alias reduceWhiteBoardButton: reduceButton
    readonly property alias enlargeWhiteBoardButton: enlargeButton
    // Entered "PresentationState" at least once: the whiteboard exists from then on.
    property bool presented: false

    onStateChanged: if (state === "PresentationState") presented = true

    function u(units) { return units * root.unit }
    // Plays one scaling effect from the whiteboard's present scale.
    function zoom(effect: NumberAnimation, factor: real) {
        if (!root.whiteBoard)
            return
        effect.stop()
        effect.to = root.whiteBoard.scale * factor
        effect.start()
    }

    states: [
        State { name: "BaseState" },
        State { name: "PresentationState" }
    ]

    Rectangle {
        id: baseGroup
        objectName: "baseGroup"
        anchors.fill: parent
        color: "#f4f5f7"
        visible: root.state === "BaseState"
    }

    Item {
        id: presentationGroup
        objectName: "presentationGroup"
        anchors.fill: parent
        visible: root.state === "PresentationState"

        Row {
            id: zoomRow
            objectName: "zoomRow"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: root.u(12)
            spacing: root.u(12)
            z: 1

            Button {
                id: enlargeButton
                objectName: "enlargeWhiteBoardButton"
                // The application's layout dresses both buttons in their skins' pictures.
                display: AbstractButton.IconOnly
                Accessible.name: qsTr("Увеличить")
                onClicked: root.zoom(enlargeWhiteBoard, root.zoomStep)
            }
            Button {
                id: reduceButton
                objectName: "reduceWhiteBoardButton"
                display: AbstractButton.IconOnly
                enabled: root.zoomOutEnabled
                Accessible.name: qsTr("Уменьшить")
                onClicked: root.zoom(reduceWhiteBoard, 1 / root.zoomStep)
            }
        }

        Flickable {
            id: board
            objectName: "whiteBoardArea"
            anchors.fill: parent
            clip: true
            contentWidth: root.whiteBoard ? root.whiteBoard.width * root.whiteBoard.scale : 0
            contentHeight: root.whiteBoard ? root.whiteBoard.height * root.whiteBoard.scale : 0
            boundsBehavior: Flickable.StopAtBounds

            Loader {
                id: whiteBoardLoader
                active: root.presented
                sourceComponent: WhiteBoard {
                    objectName: "whiteBoard"
                    shapes: DataLocator.shapes
                    width: 720
                    height: 540
                    transformOrigin: Item.TopLeft
                    Component.onCompleted: root.whiteBoard = this
                }
            }
        }

        ToolTip {
            id: shapeTip
            objectName: "shapeToolTip"
            parent: root.whiteBoard && root.whiteBoard.hoveredShape ? root.whiteBoard.hoveredShape : presentationGroup
            visible: !!(root.whiteBoard && root.whiteBoard.hoveredShape && root.whiteBoard.hoveredShape.toolTip !== "")
            text: root.whiteBoard && root.whiteBoard.hoveredShape ? root.whiteBoard.hoveredShape.toolTip : ""
            // The owner's name comes from the server: shown as it is, never as markup.
            contentItem: Text {
                text: shapeTip.text
                textFormat: Text.PlainText
                font: shapeTip.font
                color: shapeTip.palette.toolTipText
            }
        }
    }

    NumberAnimation {
        id: enlargeWhiteBoard
        target: root.whiteBoard
        property: "scale"
        duration: 200
        onStopped: root.updateButtons()
    }
    NumberAnimation {
        id: reduceWhiteBoard
        target: root.whiteBoard
        property: "scale"
        duration: 200
        onStopped: root.updateButtons()
    }
}
