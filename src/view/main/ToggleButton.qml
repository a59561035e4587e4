import QtQuick
import QtQuick.Controls
import Zelvane.View

// A push button with a pair of pictures: `buttonOnIcon` while `on`, `buttonOffIcon` while
// not. A press changes neither.
Button {
    id: root

    property alias on: rule.on
    property alias buttonOnIcon: rule.buttonOnIcon
    property alias buttonOffIcon: rule.buttonOffIcon
    property real unit: 1

    ToggleIcon { id: rule }

    icon.source: rule.icon
    icon.width: root.unit * 64
    icon.height: root.unit * 64
    icon.color: "transparent"
    display: AbstractButton.IconOnly
    padding: root.unit * 12
    background: ButtonSkin { host: root; unit: root.unit; minimumWidth: 96; minimumHeight: 96 }
}
