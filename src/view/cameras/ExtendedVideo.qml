import QtQuick
import QtMultimedia
import Zelvane.View

// The video surface: the played stream's pictures, smoothly scaled to the surface's size.
// The video output is made once the media backend is loaded (surfaceReady).
ExtendedVideoBase {
    id: root
    videoSink: output.item ? (output.item as VideoOutput).videoSink : null

    Loader {
        id: output
        anchors.fill: parent
        active: root.surfaceReady
        sourceComponent: VideoOutput {
            fillMode: VideoOutput.Stretch
        }
    }
}
