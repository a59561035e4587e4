#include "rtmp/Transport.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QUrl>

namespace rtmp::detail {

QNetworkProxy systemHttpProxy(const QString &host, quint16 port, bool tunnel)
{
    const QNetworkProxyQuery query = tunnel
        ? QNetworkProxyQuery(host, port, QStringLiteral("rtmp"), QNetworkProxyQuery::TcpSocket)
        : QNetworkProxyQuery(QUrl(QStringLiteral("http://%1:%2/").arg(host).arg(port)));
    const auto proxies = QNetworkProxyFactory::systemProxyForQuery(query);
    for (const QNetworkProxy &p : proxies) {
        if (p.type() == QNetworkProxy::HttpProxy && !p.hostName().isEmpty())
            return p;
    }
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

// --- TCP -----------------------------------------------------------------------------

TcpTransport::TcpTransport(QObject *parent)
    : Transport(parent)
{}

TcpTransport::~TcpTransport()
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void TcpTransport::open(const QString &host, quint16 port, const QString &proxyType)
{
    m_socket = new QTcpSocket(this);
    // CONNECT through an HTTP proxy: QTcpSocket over an HttpProxy tunnels with CONNECT.
    m_socket->setProxy(proxyType == QLatin1String("CONNECT") ? systemHttpProxy(host, port, true)
                                                             : QNetworkProxy(QNetworkProxy::NoProxy));
    connect(m_socket, &QTcpSocket::connected, this, [this] {
        // Only a connected socket takes the option; set before, it is dropped without a word.
        // Without it a small message waits for the peer's delayed acknowledgement.
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        emit opened();
    });
    connect(m_socket, &QTcpSocket::readyRead, this, [this] {
        const QByteArray bytes = m_socket->readAll();
        if (!bytes.isEmpty())
            emit received(bytes);
    });
    auto end = [this](const QString &why) {
        if (m_done)
            return;
        m_done = true;
        emit failed(why);
    };
    connect(m_socket, &QTcpSocket::errorOccurred, this,
            [this, end](QAbstractSocket::SocketError) { end(m_socket->errorString()); });
    connect(m_socket, &QTcpSocket::disconnected, this,
            [end] { end(QStringLiteral("connection closed by peer")); });
    m_socket->connectToHost(host, port);
}

void TcpTransport::send(const QByteArray &bytes)
{
    if (m_socket && !m_done)
        m_socket->write(bytes);
}

void TcpTransport::close()
{
    m_done = true;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->flush();
        m_socket->disconnectFromHost();
    }
}

// --- HTTP tunnel ----------------------------------------------------------------------

TunnelTransport::TunnelTransport(QObject *parent)
    : Transport(parent)
{
    m_poll.setSingleShot(true);
    connect(&m_poll, &QTimer::timeout, this, &TunnelTransport::pump);
}

TunnelTransport::~TunnelTransport()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void TunnelTransport::open(const QString &host, quint16 port, const QString &proxyType)
{
    m_nam = new QNetworkAccessManager(this);
    m_nam->setProxy(proxyType == QLatin1String("HTTP") ? systemHttpProxy(host, port, false)
                                                       : QNetworkProxy(QNetworkProxy::NoProxy));
    m_nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_base = QStringLiteral("http://%1:%2").arg(host).arg(port);
    post(QStringLiteral("/open/1"), QByteArray(1, '\0'));
}

void TunnelTransport::send(const QByteArray &bytes)
{
    if (m_done)
        return;
    m_out += bytes;
    if (m_open && !m_reply) {
        m_poll.stop();
        pump();
    }
}

void TunnelTransport::close()
{
    if (m_done)
        return;
    m_done = true;
    m_poll.stop();
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
    if (m_open && m_nam) {
        // Tell the server the session is over; nobody waits for the answer.
        QNetworkRequest req(QUrl(m_base + QStringLiteral("/close/%1/%2").arg(m_session).arg(++m_seq)));
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-fcs"));
        m_closeReply = m_nam->post(req, QByteArray(1, '\0'));
    }
}

// The close request belongs to the transport's network access: the transport outlives its
// connection until the server has the request (or a short while has passed), so that the
// server ends the session now rather than when it stops waiting for polls.
void TunnelTransport::dispose()
{
    if (!m_closeReply || m_closeReply->isFinished()) {
        deleteLater();
        return;
    }
    QObject *app = QCoreApplication::instance();
    setParent(app && app->thread() == thread() ? app : nullptr);
    connect(m_closeReply, &QNetworkReply::finished, this, &QObject::deleteLater);
    QTimer::singleShot(kCloseWaitMs, this, &QObject::deleteLater);
}

void TunnelTransport::post(const QString &path, const QByteArray &body)
{
    QNetworkRequest req(QUrl(m_base + path));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-fcs"));
    req.setRawHeader("Cache-Control", "no-cache");
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    m_reply = m_nam->post(req, body);
    QNetworkReply *r = m_reply;
    connect(r, &QNetworkReply::finished, this, [this, r] { finished(r); });
}

void TunnelTransport::fail(const QString &reason)
{
    if (m_done)
        return;
    m_done = true;
    m_poll.stop();
    emit failed(reason);
}

void TunnelTransport::finished(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply == m_reply)
        m_reply = nullptr;
    if (m_done)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        fail(reply->error() != QNetworkReply::NoError ? reply->errorString()
                                                      : QStringLiteral("HTTP status %1").arg(status));
        return;
    }
    // Bound what one answer may carry before reading it.
    constexpr qint64 kMaxAnswer = 16 * 1024 * 1024;
    if (reply->bytesAvailable() > kMaxAnswer) {
        fail(QStringLiteral("tunnel answer too large"));
        return;
    }
    const QByteArray body = reply->readAll();
    if (!m_open) {
        const QByteArray id = body.trimmed();
        bool safe = !id.isEmpty() && id.size() <= 128;
        for (char c : id)
            safe = safe && (QChar::fromLatin1(c).isLetterOrNumber() || c == '-' || c == '_' || c == '.');
        if (!safe) {
            fail(QStringLiteral("tunnel open answered without a usable session id"));
            return;
        }
        m_session = QString::fromLatin1(id);
        m_open = true;
        emit opened();
        if (m_done)
            return;
        pump();
        return;
    }
    QByteArray data;
    if (!body.isEmpty()) {
        m_delayMs = qBound(0, int(quint8(body[0])), 0x21) * kDelayUnitMs;
        data = body.mid(1);
    }
    QPointer<TunnelTransport> self(this);
    if (!data.isEmpty())
        emit received(data);
    if (!self || m_done || m_reply)
        return;
    if (!m_out.isEmpty())
        pump();
    else
        m_poll.start(m_delayMs); // the server's polling delay before the next idle
}

void TunnelTransport::pump()
{
    if (m_done || !m_open || m_reply)
        return;
    if (!m_out.isEmpty()) {
        const QByteArray body = std::exchange(m_out, {});
        post(QStringLiteral("/send/%1/%2").arg(m_session).arg(++m_seq), body);
    } else {
        post(QStringLiteral("/idle/%1/%2").arg(m_session).arg(++m_seq), QByteArray(1, '\0'));
    }
}

} // namespace rtmp::detail
