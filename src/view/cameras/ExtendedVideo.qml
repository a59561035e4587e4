import QtQuick
import Zelvane.View

// The video surface: the played stream's pictures, smoothly scaled to the surface's size.
ExtendedVideoBase {
}
