#pragma once

#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QLocalServer;

namespace runtime {

// What the client asks of the application runtime: the invocation (the link it was
// started with, and links of later starts handed over by them), keep-awake, background
// running, orientation, system and screen facts, opening an address, quitting.
class Runtime : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool keepAwake READ keepAwake WRITE setKeepAwake NOTIFY keepAwakeChanged)
    Q_PROPERTY(bool backgroundRunning READ backgroundRunning WRITE setBackgroundRunning NOTIFY
                   backgroundRunningChanged)
    Q_PROPERTY(Orientation requestedOrientation READ requestedOrientation WRITE requestOrientation NOTIFY
                   requestedOrientationChanged)
public:
    enum Orientation { AnyOrientation, LandscapeOrientation };
    Q_ENUM(Orientation)

    enum StartResult {
        Primary,   // this process is the running client; its invocation is pending
        Forwarded, // a running client took the invocation: exit now
        Failed,    // no running client and the socket could not be opened; runs alone
    };
    Q_ENUM(StartResult)

    explicit Runtime(QObject *parent = nullptr);
    ~Runtime() override;

    // The process-wide runtime.
    static Runtime *instance();

    // Per-user name of the single-instance socket (a path in the user's runtime dir).
    static QString defaultSocketName();
    QString socketName() const { return m_socketName.isEmpty() ? defaultSocketName() : m_socketName; }
    void setSocketName(const QString &name) { m_socketName = name; } // before start()

    // Start of the process with its arguments (without the executable). When a client
    // already runs under the socket name, hands the arguments to it and returns
    // Forwarded. Otherwise listens for later starts and queues the arguments as the
    // first invocation. `waitMs` bounds the hand-over.
    StartResult start(const QStringList &arguments, int waitMs = 5000);
    bool isListening() const;

    // Delivers an invocation (as a forwarded start would).
    void invoke(const QStringList &arguments);

    // The listener of invocations. Invocations that arrived before the first listener
    // (the start's own included) are replayed to it at once, in order.
    void setInvokeHandler(std::function<void(const QStringList &)> handler);
    QList<QStringList> pendingInvocations() const { return m_pending; }

    bool keepAwake() const { return m_keepAwake; }
    void setKeepAwake(bool on);
    bool backgroundRunning() const { return m_background; }
    void setBackgroundRunning(bool on);

    // Landscape hold while the own camera is published; any orientation otherwise.
    // The desktop has no rotation: the request is recorded and logged.
    Orientation requestedOrientation() const { return m_orientation; }
    void requestOrientation(Orientation orientation);

    // Operating-system text, e.g. "Debian GNU/Linux 12 (bookworm)".
    QString operatingSystem() const;
    void setOperatingSystem(const QString &text) { m_osOverride = text; }
    // Runtime version text: platform prefix and version, e.g. "LNX 3.1" ("AND ..." on Android).
    QString version() const;
    void setVersion(const QString &text) { m_versionOverride = text; }

    // Screen resolution in device pixels (primary screen) and the density that layouts are
    // scaled by (on the desktop, twice the logical density); 0 without a screen.
    QSize screenResolution() const;
    void setScreenResolution(const QSize &pixels) { m_resolutionOverride = pixels; }
    qreal screenDPI() const;
    void setScreenDPI(qreal dpi) { m_dpiOverride = dpi; }

    // Opens an address in the browser. Only http and https addresses are opened.
    bool openUrl(const QUrl &url);
    // Replaces the browser (tests): receives every address that would be opened.
    void setUrlOpener(std::function<bool(const QUrl &)> opener) { m_opener = std::move(opener); }

    // Ends the client (emits quitRequested first).
    void quit();

signals:
    void invoked(const QStringList &arguments);
    void keepAwakeChanged(bool on);
    void backgroundRunningChanged(bool on);
    void requestedOrientationChanged(runtime::Runtime::Orientation orientation);
    void quitRequested();

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    void onNewConnection();
    void replayPending();
    void applyKeepAwake();

    QString m_socketName;
    QLocalServer *m_server = nullptr;
    std::function<void(const QStringList &)> m_handler;
    QList<QStringList> m_pending;
    bool m_keepAwake = false;
    bool m_background = false;
    Orientation m_orientation = AnyOrientation;
    QString m_osOverride;
    QString m_versionOverride;
    QSize m_resolutionOverride;
    qreal m_dpiOverride = 0;
    std::function<bool(const QUrl &)> m_opener;
    quint32 m_inhibitCookie = 0;
    bool m_inhibited = false;
};

} // namespace runtime
