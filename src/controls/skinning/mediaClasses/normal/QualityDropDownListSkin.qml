import QtQuick
import QtQuick.Controls
import Zelvane.Controls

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
    readonly property var popUpParts: popUpLoader.item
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
        required property var modelData
        required property int index
        width: list.width
        height: 22
        text: modelData.name !== undefined ? modelData.name : modelData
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
        Loader {
            id: popUpLoader
            width: parent ? parent.width : 0
            active: list.skinState === "open"
            sourceComponent: qualityPopUp
        }
    }
    Component { id: qualityPopUp; QualityPopUp { owner: list } }

    // The pop-up: its drop-down group with shadow, border, background and the scrolled lines.
    component QualityPopUp: Item {
        id: popUpItem
        objectName: "popUp"
        // The list whose styles and lines the pop-up shows.
        property var owner: null
        readonly property real inset: popUpItem.owner.borderVisible ? 1 : 0
        property alias dropDown: dropDownItem
        property alias dropShadow: dropShadowItem
        property alias border: borderItem
        property alias borderStroke: borderItem.border
        property alias background: backgroundItem
        property alias bgFill: backgroundItem
        property alias scroller: scrollerItem
        property alias dataGroup: dataGroupItem
        implicitHeight: Math.min(dataGroupItem.contentHeight, 120) + 2 * inset
        Item {
            id: dropDownItem
            objectName: "dropDown"
            anchors.fill: parent
            Rectangle {
                id: dropShadowItem
                objectName: "dropShadow"
                visible: popUpItem.owner.dropShadowVisible
                x: 2; y: 2; width: parent.width; height: parent.height
                color: "#40000000"
            }
            Rectangle {
                id: borderItem
                objectName: "border"
                visible: popUpItem.owner.borderVisible
                anchors.fill: parent
                color: "transparent"
                border.color: Qt.rgba(popUpItem.owner.borderColor.r, popUpItem.owner.borderColor.g, popUpItem.owner.borderColor.b, popUpItem.owner.borderAlpha)
            }
            Rectangle {
                id: backgroundItem
                objectName: "background"
                anchors.fill: parent
                anchors.margins: popUpItem.inset
                color: popUpItem.owner.contentBackgroundColor
            }
            ScrollView {
                id: scrollerItem
                objectName: "scroller"
                anchors.fill: parent
                anchors.margins: popUpItem.inset
                ListView {
                    id: dataGroupItem
                    objectName: "dataGroup"
                    clip: true
                    model: popUpItem.owner.delegateModel
                    currentIndex: popUpItem.owner.highlightedIndex
                }
            }
        }
    }
}
