import QtQuick
import Zelvane.Controls
import Zelvane.Controls.skinning.mediaClasses.normal as Normal
import Zelvane.Controls.skinning.mediaClasses.fullScreen as Full

// Volume control of the player: a mute button, and a slider that pops up while open, drawn by
// the skin of the set it is given.
VolumeBarBase {
    id: control

    property string skinSet: "normal"
    property color chromeColor: palette.button
    readonly property Item skin: skinLoader.item as Item
    readonly property Item windowContent: Window.contentItem

    padding: 0
    hoverEnabled: true
    onOpenChanged: {
        if (!open)
            openedByPress = false;
        outsidePress.parent = open && windowContent ? windowContent : control;
    }
    onHoveredChanged: if (!hovered && !openedByPress && !dragging) open = false

    HoverHandler { onHoveredChanged: if (hovered) control.open = true }

    // While open, a press anywhere outside the bar and its pop-up closes it; the press still
    // reaches whatever lies under it.
    MouseArea {
        id: outsidePress
        visible: control.open
        anchors.fill: parent
        z: 2e6
        onPressed: (mouse) => {
            mouse.accepted = false;
            const inBar = control.contains(mapToItem(control, mouse.x, mouse.y));
            // The pop-up lies within the skin's children, above the bar.
            const s = control.skin;
            const p = s ? mapToItem(s, mouse.x, mouse.y) : Qt.point(0, 0);
            const r = s ? s.childrenRect : Qt.rect(0, 0, 0, 0);
            const inPopup = s !== null && p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
            if (!inBar && !inPopup)
                control.open = false;
        }
    }

    Loader {
        id: skinLoader
        sourceComponent: control.skinSet === "fullScreen" ? fsSkin : normalSkin
    }
    contentItem: skinLoader
    // The skins are told their host from here: Qt 6.4's Loader makes its item in a context of
    // its own, so a Component of this file that named the file's ids could not be bound.
    Binding { target: skinLoader.item; property: "hostComponent"; value: control }
    Binding { target: skinLoader.item; property: "chromeColor"; value: control.chromeColor }
    Component { id: normalSkin; Normal.VolumeBarSkin {} }
    Component { id: fsSkin; Full.VolumeBarSkin {} }
}
