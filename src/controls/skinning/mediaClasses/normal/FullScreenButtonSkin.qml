import QtQuick
import QtQuick.Templates as T
import Zelvane.Controls

// Raised, chrome-tinted face with four corner marks around a small screen.
Item {
    id: skin
    objectName: "normal.FullScreenButtonSkin"
    property T.AbstractButton hostComponent: null
    property color chromeColor: palette.button
    property color symbolColor: palette.buttonText
    readonly property Item fullScreenSymbol: symbol

    implicitWidth: 28; implicitHeight: 24
    state: hostComponent ? SkinStates.buttonState(hostComponent.enabled, hostComponent.down, hostComponent.hovered) : "up"
    states: [ State { name: "up" }, State { name: "over" }, State { name: "down" },
              State { name: "disabled"; PropertyChanges { target: skin; opacity: 0.5 } } ]

    ButtonFace { anchors.fill: parent; chromeColor: skin.chromeColor; over: skin.state === "over"; pressed: skin.state === "down" }

    // A small screen and four corner marks; every part takes the symbol colour through its
    // named fill.
    Item {
        id: symbol
        objectName: "fullScreenSymbol"
        anchors.centerIn: parent
        width: 14; height: 11
        Rectangle {
            anchors.centerIn: parent
            width: 8; height: 5
            gradient: Gradient {
                GradientStop { objectName: "fullScreenSymbolFill1"; position: 0.0; color: skin.symbolColor }
                GradientStop { objectName: "fullScreenSymbolFill2"; position: 0.5; color: skin.symbolColor }
                GradientStop { objectName: "fullScreenSymbolFill3"; position: 1.0; color: skin.symbolColor }
            }
        }
        Corner { corner: "TopLeft"; fillColor: skin.symbolColor; x: 0; y: 0 }
        Corner { corner: "TopRight"; fillColor: skin.symbolColor; x: symbol.width - 4; y: 0 }
        Corner { corner: "BottomLeft"; fillColor: skin.symbolColor; x: 0; y: symbol.height - 4 }
        Corner { corner: "BottomRight"; fillColor: skin.symbolColor; x: symbol.width - 4; y: symbol.height - 4 }
    }

    // A corner mark pointing outwards: its horizontal stroke "<corner>Fill1" and its vertical
    // stroke "<corner>Fill2".
    component Corner: Item {
        id: mark
        property string corner: "TopLeft"
        property color fillColor: "#000000"
        readonly property bool atTop: corner.startsWith("Top")
        readonly property bool atLeft: corner.endsWith("Left")
        width: 4; height: 4
        Rectangle {
            objectName: "fullScreenSymbol" + mark.corner + "Fill1"
            y: mark.atTop ? 0 : 3
            width: 4; height: 1
            color: mark.fillColor
        }
        Rectangle {
            objectName: "fullScreenSymbol" + mark.corner + "Fill2"
            x: mark.atLeft ? 0 : 3
            width: 1; height: 4
            color: mark.fillColor
        }
    }
}
