import QtQuick

// The presentation's zoom-in button: at least 90 x 90 units, with the zoom-in picture.
ButtonSkin {
    minimumWidth: 90
    minimumHeight: 90
    iconSource: "assets/zoom_in.svg"
}
