import QtQuick
import QtMultimedia
import Zelvane.View

// The video surface: the played stream's pictures, smoothly scaled to the surface's size.
ExtendedVideoBase {
    id: root
    videoSink: output.videoSink

    VideoOutput {
        id: output
        anchors.fill: parent
        fillMode: VideoOutput.Stretch
    }
}
