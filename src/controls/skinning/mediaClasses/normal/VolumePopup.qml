import QtQuick
import QtQuick.Controls
import Zelvane.Controls

// The volume bar's pop-up anchor with its group and the slider's track and thumb.
Item {
    id: popupItem
    objectName: "popup"
    property VolumeBarBase host: null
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
