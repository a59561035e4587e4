// The start-up benchmark's second peer: a Qt Quick window that draws the kinds of pipelines
// the client's first conference frame needs and nothing else: opaque and antialiased
// rounded rectangles, an opaque picture in nine pieces and pictures with alpha (the
// client's own), text, and text in a clipped area, in more than four batches. On llvmpipe
// each pipeline is a shader compiled on a start with empty caches, so this window's first
// start against its warm start is the floor for a client that draws them. Tells its first
// frame, then, a moment later, its peak resident size, as the bare window does.
#include "StartupProbe.h"

int main(int argc, char **argv)
{
    probe::mark("main");
    QGuiApplication app(argc, argv);
    probe::mark("application object made");
    // The client's size, as the bare window takes it.
    const double unit = probe::clientUnit();
    // The pictures are the client's own: an opaque text border in nine pieces and an icon.
    QByteArray qml =
        "import QtQuick\n"
        "Window { id: w; property real u: @unit@; visible: true; color: \"#eef2f7\"\n"
        "  width: Math.round(768 * u); height: Math.round(1280 * u)\n"
        "  Rectangle { width: w.width; height: 128 * w.u; color: \"#5d7ca9\"\n"
        "    Text { x: 24 * w.u; anchors.verticalCenter: parent.verticalCenter; color: \"white\"\n"
        "      text: \"Zelvane Mobile\"; font.pixelSize: 40 * w.u; font.bold: true } }\n"
        "  Row { x: 24 * w.u; y: 160 * w.u; spacing: 24 * w.u\n"
        "    Repeater { model: 3\n"
        "      Rectangle { width: 112 * w.u; height: width; radius: 8 * w.u; color: \"#f4f6f9\"\n"
        "        border.color: \"#8a96a8\"; antialiasing: true\n"
        "        Image { anchors.centerIn: parent; width: 64 * w.u; height: width\n"
        "          sourceSize: Qt.size(width, height); source: \"@assets@send.svg\" } } } }\n"
        "  BorderImage { x: 24 * w.u; y: 320 * w.u; width: 720 * w.u; height: 110 * w.u\n"
        "    source: \"@assets@text_border.svg\"; border { left: 2; top: 2; right: 2; bottom: 2 } }\n"
        "  Item { x: 24 * w.u; y: 460 * w.u; width: 720 * w.u; height: 640 * w.u; clip: true\n"
        "    Column { y: -16 * w.u\n"
        "      Repeater { model: 16\n"
        "        Text { text: \"[10:0\" + index % 10 + \"] A line of the transcript\"\n"
        "          font.pixelSize: 32 * w.u; font.bold: index % 3 === 0 } } } }\n"
        "  Rectangle { y: w.height - height; width: w.width; height: 128 * w.u\n"
        "    Text { anchors.centerIn: parent; text: \"Чат\"; font.pixelSize: 28 * w.u } }\n"
        "}\n";
    qml.replace("@unit@", QByteArray::number(unit));
    return probe::runPeer(qml.replace("@assets@", "file://" ZV_SOURCE_DIR "/src/view/skins/assets/"));
}
