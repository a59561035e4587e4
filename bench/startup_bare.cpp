// The start-up benchmark's peer: a bare Qt Quick window of the client's size and colour with
// one line of text. Tells its first frame, then, a moment later, its peak resident size.
// The size follows the client's rule: 768 x 1280 layout units at twice the screen's logical
// density over 320. A larger window would weigh more (back buffers, backing store) and flatter
// the client's ratio.
#include "StartupProbe.h"

int main(int argc, char **argv)
{
    probe::mark("main");
    QGuiApplication app(argc, argv);
    probe::mark("application object made");
    const double unit = probe::clientUnit();
    return probe::runPeer(
        QStringLiteral(
            "import QtQuick\n"
            "Window { width: %1; height: %2; visible: true; color: \"#eef2f7\"\n"
            "  Text { anchors.centerIn: parent; text: \"Zelvane Mobile\"; font.pixelSize: %3 } }\n")
            .arg(qRound(768 * unit))
            .arg(qRound(1280 * unit))
            .arg(qRound(32 * unit))
            .toUtf8());
}
