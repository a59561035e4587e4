import QtQuick
import QtQuick.Controls
import Zelvane.Controls

// Volume bar: the mute button always, the slider pop-up only while "open".
Item {
    id: skin
    objectName: "normal.VolumeBarSkin"
    property var hostComponent: null
    property color chromeColor: palette.button

    readonly property Item muteButton: muteButtonItem
    // Made on each opening and destroyed after it; null while closed.
    readonly property Item popup: popupLoader.item as Item
    readonly property var popupParts: popupLoader.item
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

    Button {
        id: muteButtonItem
        objectName: "muteButton"
        // The volume bar's own value and mute flag, which the mute button's skin shows.
        readonly property real value: skin.hostComponent ? skin.hostComponent.value : 1
        readonly property bool muted: skin.hostComponent ? skin.hostComponent.muted : false
        readonly property bool selected: muted
        signal valueCommit()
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
        onValueChanged: valueCommit()
    }

    Binding { target: popupLoader.item; property: "host"; value: skin.hostComponent }
    Binding { target: popupLoader.item; property: "chromeColor"; value: skin.chromeColor }
    Component { id: volumePopup; VolumePopup {} }

    // The pop-up anchor with its group and the slider's track and thumb.
    component VolumePopup: Item {
        id: popupItem
        objectName: "popup"
        property var host: null
        property color chromeColor: "#cccccc"
        property alias dropDown: dropDownItem
        property alias track: slider.trackItem
        property alias thumb: slider.thumbItem
        Rectangle {
            id: dropDownItem
            objectName: "dropDown"
            anchors.fill: parent
            radius: 2
            color: SkinStates.tint("#f2f2f2", popupItem.chromeColor)
            border.color: "#696969"
            Slider {
                id: slider
                property Item trackItem: background
                property Item thumbItem: handle
                anchors.fill: parent
                anchors.margins: 6
                orientation: Qt.Vertical
                from: 0; to: 1
                value: popupItem.host ? popupItem.host.value : 1
                onMoved: if (popupItem.host) popupItem.host.valueCommit(value)
                onPressedChanged: if (popupItem.host) popupItem.host.dragging = pressed
                background: VolumeBarTrackSkin {
                    x: (slider.width - width) / 2
                    height: slider.availableHeight
                    hostComponent: slider
                    chromeColor: popupItem.chromeColor
                }
                handle: VolumeBarThumbSkin {
                    x: (slider.width - width) / 2
                    y: slider.visualPosition * (slider.availableHeight - height)
                    hostComponent: slider
                    chromeColor: popupItem.chromeColor
                }
            }
        }
    }
}
