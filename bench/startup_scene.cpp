// The start-up benchmark's second peer: a Qt Quick window that draws the kinds of pipelines
// the client's first conference frame needs and nothing else: opaque and antialiased
// rounded rectangles, an opaque picture in nine pieces and pictures with alpha (the
// client's own), text, and text in a clipped area, in more than four batches. On llvmpipe
// each pipeline is a shader compiled on a start with empty caches, so this window's first
// start against its warm start is the floor for a client that draws them. Tells its first
// frame, then, a moment later, its peak resident size, as the bare window does.
#include "StartupProbe.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char **argv)
{
    probe::mark("main");
    QGuiApplication app(argc, argv);
    probe::mark("application object made");
    QQmlApplicationEngine engine;
    // The pictures are the client's own: an opaque text border in nine pieces and an icon.
    QByteArray qml =
        "import QtQuick\n"
        "Window { width: 768; height: 1280; visible: true; color: \"#eef2f7\"\n"
        "  Rectangle { width: parent.width; height: 128; color: \"#5d7ca9\"\n"
        "    Text { x: 24; anchors.verticalCenter: parent.verticalCenter; color: \"white\"\n"
        "      text: \"Zelvane Mobile\"; font.pixelSize: 40; font.bold: true } }\n"
        "  Row { x: 24; y: 160; spacing: 24\n"
        "    Repeater { model: 3\n"
        "      Rectangle { width: 112; height: 112; radius: 8; color: \"#f4f6f9\"\n"
        "        border.color: \"#8a96a8\"; antialiasing: true\n"
        "        Image { anchors.centerIn: parent; width: 64; height: 64\n"
        "          sourceSize: Qt.size(64, 64); source: \"@assets@send.svg\" } } } }\n"
        "  BorderImage { x: 24; y: 320; width: 720; height: 110\n"
        "    source: \"@assets@text_border.svg\"; border { left: 2; top: 2; right: 2; bottom: 2 } }\n"
        "  Item { x: 24; y: 460; width: 720; height: 640; clip: true\n"
        "    Column { y: -16\n"
        "      Repeater { model: 16\n"
        "        Text { text: \"[10:0\" + index % 10 + \"] A line of the transcript\"\n"
        "          font.pixelSize: 32; font.bold: index % 3 === 0 } } } }\n"
        "  Rectangle { y: parent.height - 128; width: parent.width; height: 128\n"
        "    Text { anchors.centerIn: parent; text: \"Чат\"; font.pixelSize: 28 } }\n"
        "}\n";
    engine.loadData(qml.replace("@assets@", "file://" ZV_SOURCE_DIR "/src/view/skins/assets/"));
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    probe::mark("window loaded");
    return probe::tellFrameThenMemory(window);
}
