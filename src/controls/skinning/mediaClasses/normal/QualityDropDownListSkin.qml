pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// The quality list: an open button with the selected entry's name, and a pop-up with one
// line per quality that exists only while the list is open.
ComboBox {
    id: list

    property color chromeColor: palette.button
    // Styles.
    property bool borderVisible: true
    property bool dropShadowVisible: true
    property real cornerRadius: 2
    property color borderColor: "#696969"
    property real borderAlpha: 1
    property color contentBackgroundColor: "#ffffff"

    readonly property string skinState: !enabled ? "disabled" : (popup.visible ? "open" : "normal")
    readonly property Item openButton: openButtonItem
    readonly property Item labelDisplay: labelItem
    readonly property Item popUp: popUpLoader.item as Item
    // The pop-up's own parts, read by name.
    readonly property QualityPopUp popUpParts: popUpLoader.item as QualityPopUp
    readonly property Item dropDown: popUpParts ? popUpParts.dropDown : null
    readonly property Item dropShadow: popUpParts ? popUpParts.dropShadow : null
    readonly property Item border: popUpParts ? popUpParts.border : null
    readonly property QtObject borderStroke: popUpParts ? popUpParts.borderStroke : null
    // The pop-up's "background" element is popUp.background (the control has a background of its own).
    readonly property Item bgFill: popUpParts ? popUpParts.bgFill : null
    readonly property Item scroller: popUpParts ? popUpParts.scroller : null
    readonly property Item dataGroup: popUpParts ? popUpParts.dataGroup : null

    textRole: "name"
    padding: 0
    opacity: skinState === "disabled" ? 0.5 : 1
    implicitHeight: 24

    indicator: Item {}
    contentItem: contentGroup
    Item {
        id: contentGroup
        QualityDropDownListButtonSkin {
            id: openButtonItem
            objectName: "openButton"
            anchors.fill: parent
            hostComponent: list
            chromeColor: list.chromeColor
            cornerRadius: list.cornerRadius
        }
        Text {
            id: labelItem
            objectName: "labelDisplay"
            anchors.left: parent.left; anchors.leftMargin: 5
            anchors.right: parent.right; anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: list.displayText
            elide: Text.ElideRight
            font.pixelSize: 11
            color: "#000000"
        }
    }

    delegate: ItemDelegate {
        required property int index
        width: list.width
        height: 22
        // The entry's name, read through the text role as the label reads the selected one.
        text: list.textAt(index)
        font.pixelSize: 11
        highlighted: list.highlightedIndex === index
    }

    popup: qualityPopup
    Popup {
        id: qualityPopup
        y: -implicitHeight - 1
        width: list.width
        implicitHeight: popUpLoader.implicitHeight
        padding: 0
        background: Item {}
        // Made from its own file: Qt 6.4's Loader cannot make a Component of this bound file.
        Loader {
            id: popUpLoader
            width: parent ? parent.width : 0
            active: list.skinState === "open"
            Component.onCompleted: setSource("QualityPopUp.qml", { owner: list })
        }
        Binding { target: popUpLoader.item; property: "borderVisible"; value: list.borderVisible }
        Binding { target: popUpLoader.item; property: "dropShadowVisible"; value: list.dropShadowVisible }
        Binding { target: popUpLoader.item; property: "borderColor"; value: list.borderColor }
        Binding { target: popUpLoader.item; property: "borderAlpha"; value: list.borderAlpha }
        Binding { target: popUpLoader.item; property: "contentBackgroundColor"; value: list.contentBackgroundColor }
    }
}
