import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvane.Model
import Zelvane.View
import Zelvane.Presentation

// The conference screen: the chat, presentation and broadcast tabs, all built with the
// screen and kept alive while another is shown, and the tab bar below them.
Item {
    id: root

    required property ZelvaneMobile app
    property real unit: 1


    readonly property alias tabBar: tabBar
    readonly property alias chatView: chatView
    readonly property alias camerasView: camerasView

    function u(units: real): real { return units * root.unit }
    function creationCompleteHandler() { tabBar.Layout.preferredHeight = root.u(120) }
    Component.onCompleted: root.creationCompleteHandler()

    // The buttons' handlers and the screen's pictures.
    readonly property ConferenceActions actions: ConferenceActions { }

    Rectangle {
        anchors.fill: parent
        color: "#eef2f7"
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        StackLayout {
            id: tabs
            objectName: "tabs"
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabBar.currentIndex

            ConferenceTab {
                actions: root.actions
                unit: root.unit
                objectName: "chatTab"
                title: chatView.title
                ChatView {
                    id: chatView
                    objectName: "chatView"
                    anchors.fill: parent
                    unit: root.unit
                    runtimeDPI: root.app.runtimeDPI
                }
            }
            ConferenceTab {
                actions: root.actions
                unit: root.unit
                objectName: "presentationTab"
                title: "Презентация"
                PresentationView {
                    id: presentationView
                    objectName: "presentationView"
                    anchors.fill: parent
                    unit: root.unit
                    runtimeDPI: root.app.runtimeDPI
                    enlargeWhiteBoardButton.background: ButtonZoomInSkin {
                        host: presentationView.enlargeWhiteBoardButton
                        unit: root.unit
                    }
                    reduceWhiteBoardButton.background: ButtonZoomOutSkin {
                        host: presentationView.reduceWhiteBoardButton
                        unit: root.unit
                    }
                }
            }
            ConferenceTab {
                actions: root.actions
                unit: root.unit
                objectName: "camerasTab"
                title: camerasView.title
                CamerasView {
                    id: camerasView
                    objectName: "camerasView"
                    anchors.fill: parent
                    unit: root.unit
                }
            }
        }

        TabBar {
            id: tabBar
            objectName: "tabBar"
            Layout.fillWidth: true
            position: TabBar.Footer

            component TabIconButton: TabButton {
                id: tabButton
                property real unit: 1
                icon.width: tabButton.unit * 56
                icon.height: tabButton.unit * 56
                icon.color: "transparent"
                display: AbstractButton.TextUnderIcon
                palette.brightText: "#4a5563"
                palette.windowText: "#1f2a3a"
                background: Rectangle {
                    color: tabButton.checked ? "#ffffff" : "#dde3ea"
                    border.color: "#c9d0da"
                }
                font.pixelSize: tabButton.unit * 26
            }

            TabIconButton {
                objectName: "chatTabButton"
                unit: root.unit
                text: "Чат"
                icon.source: root.actions.CHAT_TAB_ICON
                Accessible.name: "Вкладка: чат"
            }
            TabIconButton {
                objectName: "presentationTabButton"
                unit: root.unit
                text: "Презентация"
                icon.source: root.actions.PRESENTATION_TAB_ICON
                Accessible.name: "Вкладка: презентация"
            }
            TabIconButton {
                objectName: "camerasTabButton"
                unit: root.unit
                text: "Трансляция"
                icon.source: root.actions.VIDEO_TAB_ICON
                Accessible.name: "Вкладка: трансляция"
            }
        }
    }
}
