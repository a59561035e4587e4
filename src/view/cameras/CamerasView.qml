pragma ComponentBehavior: Bound
import QtQuick
import Zelvane.View

// The broadcast tab: the cameras area filling the view.
Item {
    id: root

    property real unit: 1
    readonly property string title: "Трансляция"
    readonly property alias camerasArea: camerasArea

    Rectangle {
        anchors.fill: parent
        color: "#e9edf2"
    }
    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, camerasArea.implicitHeight)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        CamerasArea {
            id: camerasArea
            objectName: "camerasArea"
            width: scroller.width
            height: scroller.height
            videoPlayer: Component {
                VideoPlayer { unit: root.unit }
            }
            lectorPhoto: Component {
                LectorPhoto { unit: root.unit }
            }
        }
    }
}
