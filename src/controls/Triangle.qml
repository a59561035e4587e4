pragma ComponentBehavior: Bound

import QtQuick

// A filled triangle of one-pixel strips, pointing right, left or down; used by the skins'
// symbols, where a Shape would need a multisampled or curve renderer to show reliably.
Item {
    id: tri
    property color color: "#000000"
    // "right", "left" or "down"
    property string pointing: "right"
    readonly property bool horizontal: pointing !== "down"
    Repeater {
        model: tri.horizontal ? Math.max(1, Math.round(tri.height)) : Math.max(1, Math.round(tri.width))
        Rectangle {
            required property int index
            readonly property real half: (tri.horizontal ? tri.height : tri.width) / 2
            readonly property real t: 1 - Math.abs(index + 0.5 - half) / half
            color: tri.color
            x: tri.horizontal ? (tri.pointing === "left" ? tri.width * (1 - t) : 0) : index
            y: tri.horizontal ? index : 0
            width: tri.horizontal ? tri.width * t : 1
            height: tri.horizontal ? 1 : tri.height * t
        }
    }
}
