import QtQuick

// Multi-line text fields: the text border picture with square corners.
Item {
    property real unit: 1
    implicitWidth: 200 * unit
    implicitHeight: 80 * unit

    BorderImage {
        anchors.fill: parent
        source: "assets/text_border.svg"
        border { left: 2; top: 2; right: 2; bottom: 2 }
    }
}
