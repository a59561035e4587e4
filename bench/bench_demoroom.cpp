// The client's peak memory in the demo room with all three tabs built: the room service's
// demo room on loopback with the lecturer's camera published by ffmpeg, the client joined
// by its invitation link and shown, then its peak resident size (VmHWM) read after the
// tabs have been shown in turn and the camera has played for a while.
#include "BenchSupport.h"
#include "RoomService.h"
#include "ZelvaneMobile.h"
#include "model/DataLocator.h"
#include "runtime/Runtime.h"
#include "store/LocalStore.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

Q_IMPORT_QML_PLUGIN(Zelvane_ViewPlugin)
Q_IMPORT_QML_PLUGIN(Zelvane_ModelPlugin)
Q_IMPORT_QML_PLUGIN(Zelvane_PresentationPlugin)
Q_IMPORT_QML_PLUGIN(Zelvane_ControlsPlugin)

namespace {

double statusKiB(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toDouble();
    }
    return 0;
}

void BM_DemoRoomPeakRss(benchmark::State &state)
{
    QTemporaryDir dir;
    store::LocalStore::setBaseDirectory(dir.path());
    RoomService rs;
    if (!rs.start({}, true)) {
        state.SkipWithError("the demo room did not start");
        return;
    }
    QProcess camera;
    bench::publishDemoCamera(camera, dir.path(), rs.rtmpPort());

    for (auto _ : state) {
        ZelvaneMobile mobile;
        QQmlApplicationEngine engine;
        engine.setInitialProperties({{QStringLiteral("app"), QVariant::fromValue<QObject *>(&mobile)}});
        engine.load(QUrl(QStringLiteral("qrc:/qt-project.org/imports/Zelvane/View/main/Main.qml")));
        mobile.addedToScreen();
        mobile.Init();
        mobile.onInvoke({rs.invitationLink(QStringLiteral("demo-room"), QStringLiteral("demo-student"))});
        QTRY_COMPARE_WITH_TIMEOUT(mobile.modelLocator()->currentState(), QStringLiteral("ConferenceState"),
                                  20000);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        QQuickItem *tabBar = window ? window->findChild<QQuickItem *>(QStringLiteral("tabBar")) : nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(tabBar, 5000);
        for (int tab : {0, 1, 2}) {
            tabBar->setProperty("currentIndex", tab);
            QTest::qWait(3000);
        }
        state.counters["peak_rss_MiB"] = statusKiB("VmHWM:") / 1024.0;
        state.counters["rss_MiB"] = statusKiB("VmRSS:") / 1024.0;
    }
    camera.kill();
    camera.waitForFinished();
}
BENCHMARK(BM_DemoRoomPeakRss)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE"))
        qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
