import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvane.Model
import Zelvane.View

// The chat tab: the transcript above, the typing line, the input and the send button below.
ChatViewBase {
    id: root

    property real unit: 1
    function u(units: real): real { return units * root.unit }

    title: "Чат"
    chatText: chatText
    textInput: textInput

    // After the line's layout: the newest line in view.
    onLineAppended: scrollTimer.restart()
    onRebuilt: scrollTimer.restart()
    function scrollToEnd() { chatText.positionViewAtEnd() }

    Timer {
        id: scrollTimer
        interval: 0
        onTriggered: root.scrollToEnd()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: root.u(16)
        spacing: root.u(12)

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: "#ffffff"
            border.color: "#c9d0da"

            ChatText {
                id: chatText
                objectName: "chatText"
                anchors.fill: parent
                anchors.margins: root.u(12)
                transcript: root.transcript
                fontPixelSize: root.transcriptFontSize > 0 ? root.u(root.transcriptFontSize) : root.u(30)
                Accessible.name: "Сообщения чата"
            }
        }

        Label {
            id: statusText
            objectName: "statusText"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: root.u(26)
            font.italic: true
            color: "#5a6472"
            text: DataLocator.typingText
        }

        RowLayout {
            id: controlBox
            objectName: "controlBox"
            Layout.fillWidth: true
            spacing: root.u(12)

            TextArea {
                id: textInput
                objectName: "textInput"
                Layout.fillWidth: true
                Layout.preferredHeight: root.u(110)
                font.pixelSize: root.u(30)
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                placeholderText: "Сообщение"
                Accessible.name: "Текст сообщения"
                background: TextAreaSkin { unit: root.unit }
            }

            Button {
                id: sendButton
                objectName: "sendButton"
                Accessible.name: "Отправить сообщение"
                Accessible.description: "Отправляет набранный текст в чат"
                background: SendMessageButtonSkin { host: sendButton; unit: root.unit }
                onClicked: root.SendText()
            }
        }
    }
}
