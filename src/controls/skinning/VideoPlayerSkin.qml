import QtQuick
import QtQuick.Controls
import QtMultimedia
import Zelvane.Controls
import Zelvane.Controls.skinning.mediaClasses.normal as Normal
import Zelvane.Controls.skinning.mediaClasses.fullScreen as Full

// Skin of RtmpVideoPlayer: picture, controls, quality list and status text in the sixteen
// states of the host (its media state, "disabled", each also "AndFullScreen").
Item {
    id: skin

    property RtmpVideoPlayer hostComponent: null

    // Parts handed to the host, by name.
    readonly property Item videoDisplay: videoDisplayItem
    readonly property Item playPauseButton: playPauseButtonItem
    readonly property Item scrubBar: scrubBarItem
    readonly property Item currentTimeDisplay: currentTimeDisplayItem
    readonly property Item durationDisplay: durationDisplayItem
    readonly property Item volumeBar: volumeBarItem
    readonly property Item fullScreenButton: fullScreenButtonItem
    readonly property Item playerControls: playerControlsItem
    readonly property Item qualityList: qualityListItem
    readonly property Item statusLabel: statusOverlayParts ? statusOverlayParts.label : null
    // The overlay's own parts, read by name.
    readonly property StatusOverlay statusOverlayParts: statusOverlay.item as StatusOverlay
    // Elements without a host part, for looks and tests.
    readonly property Item dropShadow: dropShadowLoader.item as Item
    readonly property Item frame: frameLoader.item as Item
    readonly property Item statusOverlayItem: statusOverlay.item as Item
    readonly property Item controlsBar: controlsBarItem
    readonly property alias looks: looks

    // Styles.
    property bool dropShadowVisible: true
    // The chrome colour given to the controls: inherited (through the palette) in the normal
    // states, the neutral value in full screen.
    readonly property color chromeColor: looks.chromeColor.valid ? looks.chromeColor : palette.button
    readonly property bool full: looks.fullScreen

    // Full screen takes the whole screen: the window shows full screen, and goes back to how
    // it was shown before when the player leaves full screen. A window the desktop takes out of
    // full screen takes the player out too.
    property bool windowMadeFullScreen: false
    property int visibilityBeforeFullScreen: Window.Windowed
    onFullChanged: followFullScreen()
    function followFullScreen() {
        const w = Window.window;
        if (!w)
            return;
        if (full && w.visibility !== Window.FullScreen) {
            visibilityBeforeFullScreen = w.visibility === Window.Hidden ? Window.Windowed : w.visibility;
            windowMadeFullScreen = true;
            w.visibility = Window.FullScreen;
        } else if (!full && windowMadeFullScreen) {
            windowMadeFullScreen = false;
            if (w.visibility === Window.FullScreen)
                w.visibility = visibilityBeforeFullScreen;
        }
    }
    Connections {
        target: skin.Window.window
        function onVisibilityChanged(visibility) {
            if (skin.windowMadeFullScreen && skin.full && visibility !== Window.FullScreen
                    && visibility !== Window.Hidden && skin.hostComponent) {
                skin.windowMadeFullScreen = false;
                skin.hostComponent.fullScreen = false;
            }
        }
    }

    readonly property real controlsHeight: 24

    state: hostComponent ? hostComponent.skinState : "uninitialized"
    states: [
        State { name: "uninitialized" }, State { name: "loading" }, State { name: "ready" },
        State { name: "playing" }, State { name: "paused" }, State { name: "buffering" },
        State { name: "playbackError" }, State { name: "disabled" },
        State { name: "uninitializedAndFullScreen" }, State { name: "loadingAndFullScreen" },
        State { name: "readyAndFullScreen" }, State { name: "playingAndFullScreen" },
        State { name: "pausedAndFullScreen" }, State { name: "bufferingAndFullScreen" },
        State { name: "playbackErrorAndFullScreen" }, State { name: "disabledAndFullScreen" }
    ]

    VideoPlayerSkinState { id: looks; state: skin.state }

    opacity: looks.alpha

    function formatTime(seconds) {
        if (!isFinite(seconds) || seconds < 0)
            seconds = 0;
        var s = Math.floor(seconds);
        var m = Math.floor(s / 60);
        s = s % 60;
        return m + ":" + (s < 10 ? "0" : "") + s;
    }

    // First and lowest; made the first time a normal state needs it.
    Loader {
        id: dropShadowLoader
        anchors.fill: parent
        active: looks.dropShadowIncluded || status === Loader.Ready
        visible: looks.dropShadowIncluded && skin.dropShadowVisible
        sourceComponent: Item {
            objectName: "dropShadow"
            Rectangle { x: 2; y: 3; width: parent.width; height: parent.height; color: "#000000"; opacity: 0.18; radius: 2 }
            Rectangle { x: 1; y: 1; width: parent.width; height: parent.height; color: "#000000"; opacity: 0.12; radius: 1 }
        }
    }

    Rectangle {
        id: background
        objectName: "background"
        x: skin.full ? 0 : 1; y: skin.full ? 0 : 1
        width: skin.full ? skin.width : skin.width - 2
        height: skin.full ? skin.height : skin.height - 2 - skin.controlsHeight
        color: "#000000"
    }

    Item {
        id: clippedGroup
        objectName: "clippedGroup"
        anchors.fill: parent
        clip: true

        VideoOutput {
            id: videoDisplayItem
            objectName: "videoDisplay"
            x: background.x; y: background.y
            width: background.width; height: background.height
            fillMode: VideoOutput.PreserveAspectFit
        }

        // Directly above the picture, whenever the video is not playing.
        Loader {
            id: statusOverlay
            x: skin.full ? 0 : videoDisplayItem.x
            y: skin.full ? 0 : videoDisplayItem.y
            width: skin.full ? skin.width : videoDisplayItem.width
            height: skin.full ? skin.height : videoDisplayItem.height
            active: looks.statusOverlayIncluded || status === Loader.Ready
            visible: looks.statusOverlayIncluded
            sourceComponent: StatusOverlay {}
        }

        Item {
            id: controlsBarItem
            objectName: "controlsBar"
            readonly property real maxWidth: looks.playerControlsMaxWidth
            width: skin.full ? Math.min(skin.width - 40, maxWidth) : skin.width
            height: skin.full ? 36 : skin.controlsHeight + 1
            x: skin.full ? (skin.width - width) / 2 : 0
            y: skin.full ? skin.height - looks.controlsBottom - height
                         : skin.height - height

            Rectangle {
                id: controlsFill
                objectName: "controlsFill"
                anchors.fill: parent
                radius: skin.full ? 4 : 0
                color: skin.full ? looks.controlsFill : "transparent"
                gradient: skin.full ? null : normalGradient
                border.width: 1
                border.color: skin.full ? looks.controlsOutline : "#80000000"
                Gradient {
                    id: normalGradient
                    GradientStop { position: 0; color: SkinStates.tint("#f7f7f7", skin.chromeColor) }
                    GradientStop { position: 1; color: SkinStates.tint("#d8d8d8", skin.chromeColor) }
                }
            }

            Row {
                id: playerControlsItem
                objectName: "playerControls"
                anchors.fill: parent
                anchors.margins: skin.full ? 6 : 0
                spacing: skin.full ? 6 : 0

                SelectableButton {
                    id: playPauseButtonItem
                    objectName: "playPauseButton"
                    // Selected while the video plays.
                    selected: skin.hostComponent ? skin.hostComponent.playing : false
                    z: activeFocus ? 1 : 0
                    width: skin.full ? 30 : 28
                    height: parent.height
                    padding: 0
                    contentItem: Item {}
                    background: Loader {
                        sourceComponent: skin.full ? fsPlayPause : nPlayPause
                    }
                    onClicked: {
                        if (!skin.hostComponent) return;
                        if (skin.hostComponent.playing) skin.hostComponent.pause();
                        else skin.hostComponent.play();
                    }
                    Binding { target: (playPauseButtonItem.background as Loader).item; property: "hostComponent"; value: playPauseButtonItem }
                    // The full-screen skin has a fixed chrome.
                    Binding {
                        target: (playPauseButtonItem.background as Loader).item as Normal.PlayPauseButtonSkin
                        property: "chromeColor"; value: skin.chromeColor
                    }
                    Component { id: nPlayPause; Normal.PlayPauseButtonSkin {} }
                    Component { id: fsPlayPause; Full.PlayPauseButtonSkin {} }
                }

                Slider {
                    id: scrubBarItem
                    objectName: "scrubBar"
                    width: Math.max(60, parent.width - x - timeRow.width - volumeBarItem.width
                                        - qualityListItem.width - fullScreenButtonItem.width
                                        - 5 * parent.spacing - 8)
                    height: parent.height
                    from: 0
                    to: skin.hostComponent && skin.hostComponent.duration > 0 ? skin.hostComponent.duration : 1
                    padding: 4
                    // Follows the playback unless the viewer drags it.
                    Binding on value {
                        when: !scrubBarItem.pressed
                        value: skin.hostComponent ? skin.hostComponent.currentTime : 0
                        restoreMode: Binding.RestoreNone
                    }
                    onMoved: if (skin.hostComponent) skin.hostComponent.seek(value)
                    background: Loader {
                        sourceComponent: skin.full ? fsScrub : nScrub
                    }
                    handle: Item {}
                    Binding { target: (scrubBarItem.background as Loader).item; property: "hostComponent"; value: scrubBarItem }
                    Binding { target: (scrubBarItem.background as Loader).item; property: "chromeColor"; value: skin.chromeColor }
                    Binding {
                        target: (scrubBarItem.background as Loader).item; property: "loaded"
                        value: skin.hostComponent ? skin.hostComponent.duration : 0
                    }
                    Binding { target: (scrubBarItem.background as Loader).item; property: "tipText"; value: skin.formatTime(scrubBarItem.value) }
                    Component { id: nScrub; Normal.ScrubBarSkin {} }
                    Component { id: fsScrub; Full.ScrubBarSkin {} }
                }

                Row {
                    id: timeRow
                    height: parent.height
                    spacing: 2
                    leftPadding: 4; rightPadding: 4
                    Label {
                        id: currentTimeDisplayItem
                        objectName: "currentTimeDisplay"
                        anchors.verticalCenter: parent.verticalCenter
                        text: skin.formatTime(skin.hostComponent ? skin.hostComponent.currentTime : 0)
                        color: looks.timeTextColor.valid ? looks.timeTextColor : "#000000"
                        font.pixelSize: 11
                    }
                    Label {
                        id: timeDivider
                        objectName: "timeDivider"
                        anchors.verticalCenter: parent.verticalCenter
                        text: "/"
                        color: looks.timeTextColor.valid ? looks.timeTextColor : "#000000"
                        font.pixelSize: 11
                    }
                    Label {
                        id: durationDisplayItem
                        objectName: "durationDisplay"
                        anchors.verticalCenter: parent.verticalCenter
                        text: skin.formatTime(skin.hostComponent ? skin.hostComponent.duration : 0)
                        color: looks.timeTextColor.valid ? looks.timeTextColor : "#000000"
                        font.pixelSize: 11
                    }
                }

                VolumeBar {
                    id: volumeBarItem
                    objectName: "volumeBar"
                    width: skin.full ? 30 : 28
                    height: parent.height
                    skinSet: skin.full ? "fullScreen" : "normal"
                    chromeColor: skin.chromeColor
                    value: skin.hostComponent ? skin.hostComponent.volume : 1
                    muted: skin.hostComponent ? skin.hostComponent.muted : false
                    onValueCommit: (v) => { if (skin.hostComponent) skin.hostComponent.volume = v }
                    onMuteToggled: if (skin.hostComponent) skin.hostComponent.muted = !skin.hostComponent.muted
                }

                Normal.QualityDropDownListSkin {
                    id: qualityListItem
                    objectName: "qualityList"
                    width: 64
                    height: parent.height
                    chromeColor: skin.chromeColor
                }

                Button {
                    id: fullScreenButtonItem
                    objectName: "fullScreenButton"
                    width: skin.full ? 30 : 28
                    height: parent.height
                    padding: 0
                    contentItem: Item {}
                    background: Loader {
                        sourceComponent: skin.full ? fsFullScreen : nFullScreen
                    }
                    onClicked: if (skin.hostComponent) skin.hostComponent.fullScreen = !skin.hostComponent.fullScreen
                    Binding { target: (fullScreenButtonItem.background as Loader).item; property: "hostComponent"; value: fullScreenButtonItem }
                    // The full-screen skin has a fixed chrome.
                    Binding {
                        target: (fullScreenButtonItem.background as Loader).item as Normal.FullScreenButtonSkin
                        property: "chromeColor"; value: skin.chromeColor
                    }
                    Component { id: nFullScreen; Normal.FullScreenButtonSkin {} }
                    Component { id: fsFullScreen; Full.FullScreenButtonSkin {} }
                }
            }
        }
    }

    // Drawn after the controls bar, in the normal states only.
    Loader {
        id: frameLoader
        anchors.fill: parent
        active: looks.frameIncluded || status === Loader.Ready
        visible: looks.frameIncluded
        sourceComponent: Rectangle {
            objectName: "frame"
            color: "transparent"
            border.color: "#5d5d5d"
            border.width: 1
        }
    }
}
