import QtQuick
import QtQuick.Controls

// The volume bar as its skins see it: the value and mute flag they show, whether the slider
// pops up, and what the viewer's presses tell the bar. VolumeBar adds the skins.
Control {

    property real value: 1
    property bool muted: false
    // Open while the pointer rests on it, or from a press on the mute button (a touch screen
    // has no hover) until a press elsewhere.
    property bool open: false
    property bool openedByPress: false
    // Set by the skin while the viewer drags the slider.
    property bool dragging: false
    readonly property string skinState: !enabled ? "disabled" : (open ? "open" : "normal")

    // Told on every value the viewer sets with the slider.
    signal valueCommit(real value)
    signal muteToggled()

    // A press on the mute button opens the pop-up; returns whether it was open before.
    function openByPress(): bool {
        const wasOpen = open;
        if (!open) {
            openedByPress = true;
            open = true;
        }
        return wasOpen;
    }
}
