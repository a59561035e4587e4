import QtQuick

// The chat's send button: at least 110 x 110 units, with the send picture.
ButtonSkin {
    minimumWidth: 110
    minimumHeight: 110
    iconSource: "assets/send.svg"
}
