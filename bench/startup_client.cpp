// The client as its executable starts it, for the start-up benchmark: tells the first frame
// rendered after the conference screen came up, then shows each tab in turn, tells its peak
// resident size and quits.
#include "ClientMain.h"
#include "StartupProbe.h"
#include "ZelvaneMobile.h"
#include "model/DataLocator.h"

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QTimer>

#include <memory>

namespace {

// Serves twice: the wait between arming the first-frame probe and the first tab, and the time each
// tab stays up.
constexpr int kTabMs = 1500;

// Steps through the tabs by re-arming a timer with the next index: called with 0 at 1.5 s after
// the conference screen, then 1 at 3 s and 2 at 4.5 s; the call with 3 at 6 s tells the memory and
// quits.
void showTabs(QQuickWindow *window, int tab)
{
    QQuickItem *tabBar = window->findChild<QQuickItem *>(QStringLiteral("tabBar"));
    if (!tabBar || tab > 2) {
        probe::tellMemory(window);
        QCoreApplication::quit();
        return;
    }
    tabBar->setProperty("currentIndex", tab);
    QTimer::singleShot(kTabMs, window, [window, tab] { showTabs(window, tab + 1); });
}

void applicationMade()
{
    probe::mark("application object made");
    probe::markLogLines();
}

} // namespace

// Qt runs this from the QCoreApplication constructor, so the mark falls inside runClient, where
// main has no hook.
Q_COREAPP_STARTUP_FUNCTION(applicationMade)

int main(int argc, char **argv)
{
    probe::mark("main");
    // Declared outside the callback because the timer's lambda holds a reference to it long after
    // the callback has returned.
    std::unique_ptr<probe::FirstFrame> first;
    return runClient(argc, argv, [&](QQmlApplicationEngine &engine, ZelvaneMobile &mobile) {
        probe::mark("screens loaded, client started");
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        if (!window) {
            QCoreApplication::exit(1);
            return;
        }
        first = std::make_unique<probe::FirstFrame>(window);
        DataLocator *model = mobile.modelLocator();
        auto *watch = new QTimer(window);
        QObject::connect(watch, &QTimer::timeout, window, [=, &first] {
            if (model->currentState() != QLatin1String("ConferenceState"))
                return;
            // The state can change before the tab bar exists; the next tick then looks again.
            if (!window->findChild<QQuickItem *>(QStringLiteral("tabBar")))
                return;
            watch->stop();
            probe::mark("conference screen up");
            first->arm();
            QTimer::singleShot(kTabMs, window, [window] { showTabs(window, 0); });
        });
        watch->start(1);
    });
}
