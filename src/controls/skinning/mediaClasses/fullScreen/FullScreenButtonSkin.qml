import QtQuick
import QtQuick.Templates as T
import Zelvane.Controls

// Flat dark full-screen button.
Item {
    id: skin
    objectName: "fullScreen.FullScreenButtonSkin"
    property T.AbstractButton hostComponent: null
    readonly property Item fullScreenSymbol: symbol

    implicitWidth: 30; implicitHeight: 24
    state: hostComponent ? SkinStates.buttonState(hostComponent.enabled, hostComponent.down, hostComponent.hovered) : "up"
    states: [ State { name: "up" }, State { name: "over" }, State { name: "down" },
              State { name: "disabled"; PropertyChanges { target: skin; opacity: 0.5 } } ]

    Rectangle {
        objectName: "background"
        anchors.fill: parent
        radius: 2
        color: skin.state === "down" ? "#585858" : skin.state === "over" ? "#363636" : "transparent"
    }
    Item {
        id: symbol
        objectName: "fullScreenSymbol"
        anchors.centerIn: parent
        width: 14; height: 11
        Corner { atTop: true; atLeft: true; x: 0; y: 0 }
        Corner { atTop: true; atLeft: false; x: symbol.width - 4; y: 0 }
        Corner { atTop: false; atLeft: true; x: 0; y: symbol.height - 4 }
        Corner { atTop: false; atLeft: false; x: symbol.width - 4; y: symbol.height - 4 }
    }

    // A corner mark pointing inwards: leave full screen.
    component Corner: Item {
        id: mark
        property bool atTop: true
        property bool atLeft: true
        width: 4; height: 4
        Rectangle { y: mark.atTop ? 3 : 0; width: 4; height: 1; color: "#ffffff" }
        Rectangle { x: mark.atLeft ? 3 : 0; width: 1; height: 4; color: "#ffffff" }
    }
}
