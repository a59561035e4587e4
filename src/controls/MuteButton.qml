// The volume bar's mute button: selected while muted. Its skin shows the bar's volume, read
// again on each value-commit and each muted change.
SelectableButton {
    // The volume bar's own value and mute flag.
    property real value: 1
    property bool muted: false
    signal valueCommit()
    selected: muted
    onValueChanged: valueCommit()
}
