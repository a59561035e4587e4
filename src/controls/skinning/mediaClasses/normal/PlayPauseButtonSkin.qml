import QtQuick
import Zelvane.Controls

// Raised, chrome-tinted toggle face; the play symbol while stopped, pause while playing.
Item {
    id: skin
    objectName: "normal.PlayPauseButtonSkin"
    property SelectableButton hostComponent: null
    // Styles, inherited through the palette unless the player skin sets them.
    property color chromeColor: palette.button
    property color symbolColor: palette.buttonText
    readonly property Item playSymbol: playSymbolItem
    readonly property Item pauseSymbol: pauseSymbolItem

    implicitWidth: 28; implicitHeight: 24
    state: hostComponent ? SkinStates.buttonState(hostComponent.enabled, hostComponent.down,
                                                  hostComponent.hovered, hostComponent.selected)
                         : "up"
    readonly property bool selected: SkinStates.inGroup(state, "selectedStates")
    readonly property bool overLook: SkinStates.inGroup(state, "overStates")
    readonly property bool downLook: SkinStates.inGroup(state, "downStates")
    opacity: SkinStates.inGroup(state, "disabledStates") ? 0.5 : 1
    states: [
        State { name: "up" }, State { name: "over" }, State { name: "down" }, State { name: "disabled" },
        State { name: "upAndSelected" }, State { name: "overAndSelected" },
        State { name: "downAndSelected" }, State { name: "disabledAndSelected" }
    ]

    ButtonFace { anchors.fill: parent; chromeColor: skin.chromeColor; over: skin.overLook; pressed: skin.downLook }

    // The symbols take the symbol colour, inherited by default, through their named fills.
    Item {
        id: playSymbolItem
        objectName: "playSymbol"
        visible: !skin.selected
        anchors.fill: parent
        Triangle {
            objectName: "playSymbolFill"
            anchors.centerIn: parent
            width: 9; height: 10
            color: skin.symbolColor
        }
    }
    Row {
        id: pauseSymbolItem
        objectName: "pauseSymbol"
        visible: skin.selected
        anchors.centerIn: parent
        spacing: 3
        PauseBar { bar: 1; fillColor: skin.symbolColor }
        PauseBar { bar: 2; fillColor: skin.symbolColor }
    }

    // One bar of the pause symbol: five gradient entries, "pauseSymbolFill<bar>_1" to "_5".
    component PauseBar: Rectangle {
        id: pauseBar
        property int bar: 1
        property color fillColor: "#000000"
        width: 3; height: 10
        gradient: Gradient {
            GradientStop { objectName: "pauseSymbolFill" + pauseBar.bar + "_1"; position: 0.00; color: pauseBar.fillColor }
            GradientStop { objectName: "pauseSymbolFill" + pauseBar.bar + "_2"; position: 0.25; color: pauseBar.fillColor }
            GradientStop { objectName: "pauseSymbolFill" + pauseBar.bar + "_3"; position: 0.50; color: pauseBar.fillColor }
            GradientStop { objectName: "pauseSymbolFill" + pauseBar.bar + "_4"; position: 0.75; color: pauseBar.fillColor }
            GradientStop { objectName: "pauseSymbolFill" + pauseBar.bar + "_5"; position: 1.00; color: pauseBar.fillColor }
        }
    }
}
