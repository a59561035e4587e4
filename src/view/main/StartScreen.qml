pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvane.Model
import Zelvane.View

// The application's children in a vertical layout: the logo, the link entry group (link
// field, enter button, activation button), the status line, and the conference screen.
Item {
    id: root

    required property ZelvaneMobile app
    property real unit: 1

    // Pieces shown in the current state.
    property bool showLogo: true
    property bool showLinkEntry: true
    property bool showActivation: false
    property bool showStatus: true
    property bool showConference: false

    readonly property alias urlText: urlText
    readonly property alias activateButton: activateButton
    readonly property alias logoImage: logoImage

    function u(units) { return units * root.unit }

    states: [
        State { name: "BaseState" },
        State {
            name: "EnterUrlState"
            PropertyChanges { target: root; showStatus: false }
        },
        State {
            name: "ConnectingState"
            PropertyChanges { target: root; showLogo: false; showLinkEntry: false }
        },
        State {
            name: "InaccessibleState"
            PropertyChanges { target: root; showLogo: false; showLinkEntry: false; showStatus: false }
        },
        State {
            name: "LoginState"
            PropertyChanges { target: root; showLogo: false; showLinkEntry: false; showStatus: false }
        },
        State {
            name: "activationState"
            PropertyChanges { target: root; showActivation: true }
        },
        State {
            name: "ConferenceState"
            PropertyChanges {
                target: root
                showLogo: false; showLinkEntry: false; showStatus: false; showConference: true
            }
        }
    ]

    ColumnLayout {
        id: column
        objectName: "startColumn"
        visible: !root.showConference
        // A fixed top, so the logo stays in place from state to state; a status line alone
        // stands in the middle.
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: root.showLogo ? root.height * 0.14 : Math.max(0, (root.height - height) / 2)
        width: Math.min(root.width - root.u(96), root.u(640))
        spacing: root.u(36)

        Image {
            id: logoImage
            objectName: "logoImage"
            visible: root.showLogo
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: root.u(320)
            Layout.preferredHeight: root.u(320)
            Layout.bottomMargin: root.u(24)
            fillMode: Image.PreserveAspectFit
            smooth: true
            // Decoded at the size shown instead of mipmapped: llvmpipe compiles its mipmap
            // sampling for a tenth of a second on the first frame.
            sourceSize.width: root.u(320)
            sourceSize.height: root.u(320)
            source: DataLocator.logoImageSource
        }

        ColumnLayout {
            id: linkEntry
            objectName: "linkEntry"
            visible: root.showLinkEntry
            Layout.fillWidth: true
            spacing: root.u(24)

            TextField {
                id: urlText
                objectName: "urlText"
                Layout.fillWidth: true
                Layout.preferredHeight: root.u(112)
                font.pixelSize: root.u(40)
                leftPadding: root.u(24)
                rightPadding: root.u(24)
                placeholderText: "Ссылка на комнату"
                inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                selectByMouse: true
                background: TextInputSkin { unit: root.unit }
                onAccepted: root.app.login(text)
            }

            Button {
                id: enterButton
                objectName: "enterButton"
                palette.buttonText: "#2f3b4c"
                background: ButtonSkin { host: enterButton; unit: root.unit }
                Layout.fillWidth: true
                Layout.preferredHeight: root.u(112)
                font.pixelSize: root.u(40)
                text: "Войти"
                onClicked: root.app.login(urlText.text)
            }

            Button {
                id: activateButton
                objectName: "activateButton"
                palette.buttonText: "#2f3b4c"
                background: ButtonSkin { host: activateButton; unit: root.unit }
                visible: root.showActivation
                enabled: root.app.activationEnabled
                Layout.fillWidth: true
                Layout.preferredHeight: root.u(112)
                font.pixelSize: root.u(40)
                text: "Начать вебинар"
                onClicked: root.app.activate()
            }
        }

        Label {
            id: statusLine
            objectName: "statusLine"
            visible: root.showStatus
            Layout.fillWidth: true
            Layout.topMargin: root.u(12)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            // Portal fault texts and error strings are shown as they are, never as markup.
            textFormat: Text.PlainText
            font.pixelSize: root.u(36)
            color: "#2f3b4c"
            text: DataLocator.statusText
        }
    }

    // Built when the room is first entered, and kept from then on.
    property App conferenceScreen: null
    onShowConferenceChanged: {
        if (root.showConference && !root.conferenceScreen)
            root.conferenceScreen = conferenceScreenComponent.createObject(conference) as App
    }
    Item {
        id: conference
        objectName: "conference"
        visible: root.showConference
        anchors.fill: parent
    }
    Component {
        id: conferenceScreenComponent
        App {
            app: root.app
            unit: root.unit
            anchors.fill: parent
        }
    }
}
