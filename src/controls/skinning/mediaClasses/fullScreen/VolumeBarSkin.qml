import QtQuick
import Zelvane.Controls

// Volume bar: the mute button always, the slider pop-up only while "open".
Item {
    id: skin
    objectName: "fullScreen.VolumeBarSkin"
    property VolumeBarBase hostComponent: null
    property color chromeColor: "#cccccc"

    readonly property Item muteButton: muteButtonItem
    // Made on each opening and destroyed after it; null while closed.
    readonly property Item popup: popupLoader.item as Item
    readonly property VolumePopup popupParts: popupLoader.item as VolumePopup
    readonly property Item dropDown: popupParts ? popupParts.dropDown : null
    readonly property Item track: popupParts ? popupParts.track : null
    readonly property Item thumb: popupParts ? popupParts.thumb : null

    implicitWidth: muteButtonItem.implicitWidth
    implicitHeight: muteButtonItem.implicitHeight

    state: hostComponent ? hostComponent.skinState : "normal"
    states: [
        State { name: "normal" },
        State { name: "open" },
        State { name: "disabled"; PropertyChanges { target: skin; opacity: 0.5 } }
    ]

    Loader {
        id: popupLoader
        z: 10
        active: skin.state === "open"
        x: (skin.width - 28) / 2
        y: -height
        width: 28
        height: 96
        sourceComponent: volumePopup
    }

    MuteButton {
        id: muteButtonItem
        objectName: "muteButton"
        value: skin.hostComponent ? skin.hostComponent.value : 1
        muted: skin.hostComponent ? skin.hostComponent.muted : false
        anchors.fill: parent
        implicitWidth: 28; implicitHeight: 24
        padding: 0
        contentItem: Item {}
        background: MuteButtonSkin { hostComponent: muteButtonItem; chromeColor: skin.chromeColor }
        // A press opens the pop-up; a click mutes once the pop-up was open at the press, so
        // that the first tap on a touch screen only opens it.
        property bool openAtPress: true
        onPressed: openAtPress = skin.hostComponent ? skin.hostComponent.openByPress() : true
        onClicked: if (skin.hostComponent && openAtPress) skin.hostComponent.muteToggled()
    }

    Binding { target: popupLoader.item; property: "host"; value: skin.hostComponent }
    Binding { target: popupLoader.item; property: "chromeColor"; value: skin.chromeColor }
    Component { id: volumePopup; VolumePopup {} }
}
