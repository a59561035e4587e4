#include "ClientMain.h"

#include "ZelvaneMobile.h"
#include "adapters/StateLog.h"
#include "capture/Capture.h"
#include "runtime/Runtime.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Zelvane_ViewPlugin)
Q_IMPORT_QML_PLUGIN(Zelvane_ModelPlugin)
Q_IMPORT_QML_PLUGIN(Zelvane_PresentationPlugin)
Q_IMPORT_QML_PLUGIN(Zelvane_ControlsPlugin)

int runClient(int argc, char **argv,
              const std::function<void(QQmlApplicationEngine &, ZelvaneMobile &)> &shown)
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("zelvane-mobile"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Zelvane Mobile"));
    QGuiApplication::setDesktopFileName(QStringLiteral("zelvane-mobile"));

    // A second start hands its link to the running client and ends.
    runtime::Runtime *rt = runtime::Runtime::instance();
    if (rt->start(app.arguments().mid(1)) == runtime::Runtime::Forwarded)
        return 0;

    // One line per change of the application state and the status text, when enabled.
    StateLog::install();
    // The cameras, microphones and screens the client publishes (synthetic ones with
    // ZV_FAKE_DEVICES=1).
    capture::Devices::installDefault();

    if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE"))
        QQuickStyle::setStyle(QStringLiteral("Basic"));

    ZelvaneMobile mobile;
    QQmlApplicationEngine engine;
    engine.setInitialProperties({{QStringLiteral("app"), QVariant::fromValue<QObject *>(&mobile)}});
    engine.load(QUrl(QStringLiteral("qrc:/qt-project.org/imports/Zelvane/View/main/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;

    mobile.addedToScreen();
    mobile.Init();
    if (shown)
        shown(engine, mobile);
    return app.exec();
}
