import QtQuick
import QtQuick.Window
import Zelvane.Model

// The application's window. Its view state follows the model's currentState ("" is the
// first state, "BaseState").
Window {
    id: window

    // The application object; the model is the DataLocator singleton.
    required property ZelvaneMobile app

    // A phone screen of 768 x 1280 layout units.
    width: Math.round(768 * unit)
    height: Math.round(1280 * unit)
    visible: true
    title: "Zelvane Mobile"
    color: "#eef2f7"

    // Layouts are authored for a density of 320; without a reported density they stay 1:1.
    readonly property real unit: window.app.runtimeDPI > 0 ? window.app.runtimeDPI / 320 : 1

    StartScreen {
        id: start
        objectName: "startScreen"
        anchors.fill: parent
        app: window.app
        unit: window.unit
        // The model's state name; "" means the first state.
        state: DataLocator.currentState === "" ? "BaseState" : DataLocator.currentState
    }
}
