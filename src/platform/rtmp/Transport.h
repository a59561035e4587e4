#pragma once

// Byte transports under an RTMP session: plain TCP and the HTTP tunnel. Internal.
#include <QByteArray>
#include <QNetworkProxy>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QTcpSocket;
class QNetworkAccessManager;
class QNetworkReply;

namespace rtmp::detail {

class Transport : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // proxyType: "none", "CONNECT" or "HTTP" (each transport uses the one that fits it).
    virtual void open(const QString &host, quint16 port, const QString &proxyType) = 0;
    virtual void send(const QByteArray &bytes) = 0;
    virtual void close() = 0;
    // Goes away once closed: at once, or when what the close still has to tell the peer is told.
    virtual void dispose() { deleteLater(); }

signals:
    void opened();
    void received(const QByteArray &bytes);
    // The transport ended (refused, unreachable, lost or closed by the peer).
    void failed(const QString &reason);
};

// The system's HTTP proxy for reaching host:port, or NoProxy when none is configured.
QNetworkProxy systemHttpProxy(const QString &host, quint16 port, bool tunnel);

class TcpTransport : public Transport
{
    Q_OBJECT
public:
    explicit TcpTransport(QObject *parent = nullptr);
    ~TcpTransport() override;
    void open(const QString &host, quint16 port, const QString &proxyType) override;
    void send(const QByteArray &bytes) override;
    void close() override;

private:
    QTcpSocket *m_socket = nullptr;
    bool m_done = false;
};

// RTMPT: the session as a series of POSTs, one outstanding at a time, in order:
// /open/1, then /send/<id>/<seq> with pending bytes or /idle/<id>/<seq> to poll, and
// /close/<id>/<seq> at the end. The first byte of each answer is the server's polling delay.
class TunnelTransport : public Transport
{
    Q_OBJECT
public:
    explicit TunnelTransport(QObject *parent = nullptr);
    ~TunnelTransport() override;
    void open(const QString &host, quint16 port, const QString &proxyType) override;
    void send(const QByteArray &bytes) override;
    void close() override;
    void dispose() override;

    // Milliseconds per unit of the server's polling delay byte.
    static constexpr int kDelayUnitMs = 16;
    // How long a closed transport waits for the server to take its close request.
    static constexpr int kCloseWaitMs = 3000;

private:
    void post(const QString &command, const QByteArray &body);
    void finished(QNetworkReply *reply);
    void pump();
    void fail(const QString &reason);

    QNetworkAccessManager *m_nam = nullptr;
    QPointer<QNetworkReply> m_reply;
    QString m_base;
    QString m_session;
    QByteArray m_out;
    quint32 m_seq = 0;
    int m_delayMs = 0;
    QTimer m_poll;
    bool m_open = false;
    bool m_done = false;
    QPointer<QNetworkReply> m_closeReply;
};

} // namespace rtmp::detail
