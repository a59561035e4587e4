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

        // Content taller than the tab keeps its end in sight, where the newest tile or card
        // goes, until the participant scrolls away from it.
        property bool followsEnd: true
        function keepEnd() {
            if (scroller.followsEnd)
                scroller.contentY = Math.max(0, scroller.contentHeight - scroller.height)
        }
        onMovementEnded: scroller.followsEnd = scroller.atYEnd
        onContentHeightChanged: scroller.keepEnd()
        onHeightChanged: scroller.keepEnd()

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
