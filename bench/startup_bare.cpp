// The start-up benchmark's peer: a bare Qt Quick window of the client's size and colour with
// one line of text. Tells its first frame, then, a moment later, its peak resident size.
#include "StartupProbe.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char **argv)
{
    probe::mark("main");
    QGuiApplication app(argc, argv);
    probe::mark("application object made");
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\n"
                    "Window { width: 768; height: 1280; visible: true; color: \"#eef2f7\"\n"
                    "  Text { anchors.centerIn: parent; text: \"Zelvane Mobile\"; font.pixelSize: 32 } }\n");
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    probe::mark("window loaded");
    return probe::tellFrameThenMemory(window);
}
