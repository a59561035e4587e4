import QtQuick

// Single-line text fields: the text border picture with square corners and a border of 2.
Item {
    property real unit: 1
    implicitWidth: 200 * unit
    implicitHeight: 60 * unit

    BorderImage {
        anchors.fill: parent
        source: "assets/text_border.svg"
        border { left: 2; top: 2; right: 2; bottom: 2 }
    }
}
