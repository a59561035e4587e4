import QtQuick
import QtQuick.Controls

// The quality list's pop-up: its drop-down group with shadow, border, background and the
// scrolled lines.
Item {
    id: popUpItem
    objectName: "popUp"
    // The list whose lines the pop-up shows, and the list's styles.
    required property ComboBox owner
    property bool borderVisible: true
    property bool dropShadowVisible: true
    property color borderColor: "#696969"
    property real borderAlpha: 1
    property color contentBackgroundColor: "#ffffff"
    readonly property real inset: popUpItem.borderVisible ? 1 : 0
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
            visible: popUpItem.dropShadowVisible
            x: 2; y: 2; width: parent.width; height: parent.height
            color: "#40000000"
        }
        Rectangle {
            id: borderItem
            objectName: "border"
            visible: popUpItem.borderVisible
            anchors.fill: parent
            color: "transparent"
            border.color: Qt.rgba(popUpItem.borderColor.r, popUpItem.borderColor.g, popUpItem.borderColor.b, popUpItem.borderAlpha)
        }
        Rectangle {
            id: backgroundItem
            objectName: "background"
            anchors.fill: parent
            anchors.margins: popUpItem.inset
            color: popUpItem.contentBackgroundColor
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
