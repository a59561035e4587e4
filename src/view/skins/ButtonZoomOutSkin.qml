import QtQuick

// The presentation's zoom-out button: as the zoom-in one, with the zoom-out picture.
ButtonSkin {
    minimumWidth: 90
    minimumHeight: 90
    iconSource: "assets/zoom_out.svg"
}
