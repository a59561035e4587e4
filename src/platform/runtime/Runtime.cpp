#include "log/LogState.h"
#include "runtime/Runtime.h"
#include "support/Expected.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaMethod>
#include <QPointer>
#include <QScreen>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimer>

#ifdef ZV_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

namespace runtime {

namespace {

// A start's hand-over: one JSON array of strings and a newline; answered by "ok\n".
constexpr qsizetype kMaxMessage = 64 * 1024;
constexpr int kMaxArguments = 64;

QGuiApplication *guiApp() { return qobject_cast<QGuiApplication *>(QCoreApplication::instance()); }

support::Expected<QStringList> decodeArguments(const QByteArray &line)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray())
        return support::fail(support::kMalformed, QStringLiteral("not a JSON array"));
    const QJsonArray array = doc.array();
    if (array.size() > kMaxArguments)
        return support::fail(support::kOverLimit,
                             QStringLiteral("more than %1 arguments").arg(kMaxArguments));
    QStringList args;
    for (const QJsonValue &v : array) {
        if (!v.isString())
            return support::fail(support::kMalformed, QStringLiteral("an argument that is not a string"));
        args.append(v.toString());
    }
    return args;
}

} // namespace

Runtime::Runtime(QObject *parent)
    : QObject(parent)
{}

Runtime::~Runtime()
{
    if (m_keepAwake) {
        m_keepAwake = false;
        applyKeepAwake();
    }
}

Runtime *Runtime::instance()
{
    static QPointer<Runtime> rt;
    if (!rt)
        rt = new Runtime(QCoreApplication::instance());
    return rt;
}

QString Runtime::defaultSocketName()
{
    // The runtime dir is the user's own (mode 0700); the socket is user-only as well.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        return QStringLiteral("zelvane-mobile-") + qEnvironmentVariable("USER", QStringLiteral("user"));
    return dir + QStringLiteral("/zelvane-mobile.sock");
}

bool Runtime::isListening() const { return m_server && m_server->isListening(); }

Runtime::StartResult Runtime::start(const QStringList &arguments, int waitMs)
{
    if (m_socketName.isEmpty())
        m_socketName = defaultSocketName();
    {
        QLocalSocket socket;
        socket.connectToServer(m_socketName);
        if (socket.waitForConnected(qMin(waitMs, 1000))) {
            QByteArray msg =
                QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
            msg.append('\n');
            socket.write(msg);
            socket.waitForBytesWritten(waitMs);
            QByteArray answer;
            while (!answer.contains('\n') && socket.waitForReadyRead(waitMs))
                answer += socket.readAll();
            if (!answer.startsWith("ok"))
                qCWarning(zvStateLog) << "the running client did not confirm the hand-over";
            else
                qCInfo(zvStateLog) << "invocation handed to the running client";
            socket.disconnectFromServer();
            return Forwarded;
        }
    }

    // Nobody answers: a socket left by a client that died is removed first.
    QLocalServer::removeServer(m_socketName);
    if (!m_server) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &Runtime::onNewConnection);
    }
    const bool ok = m_server->listen(m_socketName);
    if (!ok)
        qCWarning(zvStateLog).noquote()
            << "later starts cannot reach this client:" << m_server->errorString();
    invoke(arguments);
    return ok ? Primary : Failed;
}

void Runtime::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        auto *buffer = new QByteArray;
        connect(socket, &QObject::destroyed, this, [buffer] { delete buffer; });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A peer that never finishes its message is dropped.
        QTimer::singleShot(10000, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype nl = buffer->indexOf('\n');
            if (nl < 0) {
                if (buffer->size() > kMaxMessage) {
                    qCWarning(zvStateLog) << "oversized hand-over dropped";
                    socket->abort();
                }
                return;
            }
            const auto args = decodeArguments(buffer->left(nl));
            buffer->clear();
            if (!args) {
                qCWarning(zvStateLog) << "malformed hand-over dropped";
                qCDebug(zvStateLog).noquote() << "the hand-over held" << args.error().reason;
                socket->abort();
                return;
            }
            socket->write("ok\n");
            socket->flush();
            socket->disconnectFromServer();
            invoke(*args);
        });
    }
}

void Runtime::invoke(const QStringList &arguments)
{
    // The link carries the personal entry code: log only that there is one.
    qCInfo(zvStateLog) << "invocation with" << arguments.size() << "argument(s)";
    const bool listened = m_handler || isSignalConnected(QMetaMethod::fromSignal(&Runtime::invoked));
    if (!listened) {
        m_pending.append(arguments);
        return;
    }
    emit invoked(arguments);
    if (m_handler)
        m_handler(arguments);
}

void Runtime::connectNotify(const QMetaMethod &signal)
{
    // A listener that connects to invoked() after the start gets the queued ones, once
    // the connecting code has returned.
    if (signal == QMetaMethod::fromSignal(&Runtime::invoked) && !m_pending.isEmpty())
        QTimer::singleShot(0, this, &Runtime::replayPending);
}

void Runtime::setInvokeHandler(std::function<void(const QStringList &)> handler)
{
    m_handler = std::move(handler);
    if (m_handler)
        replayPending();
}

void Runtime::replayPending()
{
    const QList<QStringList> pending = std::exchange(m_pending, {});
    for (const QStringList &args : pending) {
        emit invoked(args);
        if (m_handler)
            m_handler(args);
    }
}

void Runtime::setKeepAwake(bool on)
{
    if (m_keepAwake == on)
        return;
    m_keepAwake = on;
    applyKeepAwake();
    emit keepAwakeChanged(on);
}

void Runtime::applyKeepAwake()
{
#ifdef ZV_HAVE_DBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QStringLiteral("org.freedesktop.ScreenSaver");
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service)) {
        QDBusInterface saver(service, QStringLiteral("/org/freedesktop/ScreenSaver"), service, bus);
        if (m_keepAwake && !m_inhibited) {
            QDBusPendingCallWatcher *w = new QDBusPendingCallWatcher(
                saver.asyncCall(QStringLiteral("Inhibit"), QStringLiteral("zelvane-mobile"),
                                QStringLiteral("A webinar is running")),
                this);
            connect(w, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
                QDBusPendingReply<uint> reply = *call;
                if (reply.isValid()) {
                    m_inhibitCookie = reply.value();
                    m_inhibited = true;
                    if (!m_keepAwake)
                        applyKeepAwake();
                } else {
                    qCInfo(zvStateLog) << "keep-awake refused by the desktop:" << reply.error().message();
                }
                call->deleteLater();
            });
            qCInfo(zvStateLog) << "keep-awake: screen saver inhibited";
        } else if (!m_keepAwake && m_inhibited) {
            saver.asyncCall(QStringLiteral("UnInhibit"), m_inhibitCookie);
            m_inhibited = false;
            qCInfo(zvStateLog) << "keep-awake: released";
        }
        return;
    }
#endif
    qCInfo(zvStateLog) << "keep-awake" << (m_keepAwake ? "asked" : "released")
                       << "(no screen saver service on this desktop: nothing to do)";
}

void Runtime::setBackgroundRunning(bool on)
{
    if (m_background == on)
        return;
    m_background = on;
    // A desktop client keeps running when its window is hidden or minimised.
    qCInfo(zvStateLog) << "background running" << on << "(the desktop always allows it)";
    emit backgroundRunningChanged(on);
}

void Runtime::requestOrientation(Orientation orientation)
{
    if (m_orientation == orientation)
        return;
    m_orientation = orientation;
    qCInfo(zvStateLog) << "orientation"
                       << (orientation == LandscapeOrientation ? "held in landscape" : "free")
                       << "(no rotation on the desktop)";
    emit requestedOrientationChanged(orientation);
}

QString Runtime::operatingSystem() const
{
    if (!m_osOverride.isEmpty())
        return m_osOverride;
    return QSysInfo::prettyProductName();
}

QString Runtime::version() const
{
    if (!m_versionOverride.isEmpty())
        return m_versionOverride;
#if defined(Q_OS_ANDROID)
    const char *prefix = "AND";
#elif defined(Q_OS_IOS)
    const char *prefix = "IOS";
#elif defined(Q_OS_WIN)
    const char *prefix = "WIN";
#elif defined(Q_OS_MACOS)
    const char *prefix = "MAC";
#else
    const char *prefix = "LNX";
#endif
    return QString::fromLatin1(prefix) + QLatin1Char(' ') + QStringLiteral(ZV_RUNTIME_VERSION);
}

QSize Runtime::screenResolution() const
{
    if (m_resolutionOverride.isValid())
        return m_resolutionOverride;
    if (!guiApp())
        return {};
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    return screen->size() * screen->devicePixelRatio();
}

qreal Runtime::screenDPI() const
{
    if (m_dpiOverride > 0)
        return m_dpiOverride;
    if (!guiApp())
        return 0;
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 0;
    // A phone's density makes a layout the same physical size on every phone. A desktop
    // screen is read from about twice as far, so it reports twice its logical density:
    // layouts then show at the size a reader expects there (QML sizes are logical pixels).
    return 2.0 * screen->logicalDotsPerInch();
}

bool Runtime::openUrl(const QUrl &url)
{
    // Addresses come from the portal and the server: open web pages only, never a
    // local file or another program's scheme.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        qCWarning(zvStateLog).noquote()
            << "not opened, not a web address:" << url.scheme() + QStringLiteral(":...");
        return false;
    }
    qCInfo(zvStateLog).noquote() << "open" << url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    if (m_opener)
        return m_opener(url);
    if (!guiApp())
        return false;
    return QDesktopServices::openUrl(url);
}

void Runtime::quit()
{
    emit quitRequested();
    QCoreApplication::quit();
}

} // namespace runtime
