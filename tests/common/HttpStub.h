#pragma once

// A tiny HTTP/1.1 server on loopback for the http layer's tests: one request per
// connection, answers chosen by path.
#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

struct StubRequest
{
    QByteArray method;
    QByteArray target;                     // path and query
    QHash<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
};

struct StubAnswer
{
    int status = 200;
    QByteArray reason = "OK";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int delayMs = 0;
};

class HttpStub : public QTcpServer
{
public:
    HttpStub()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection())
                serve(s);
        });
        listen(QHostAddress::LocalHost, 0);
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

    void answer(const QByteArray &path, const StubAnswer &a) { m_answers.insert(path, a); }

    QList<StubRequest> requests;

private:
    void serve(QTcpSocket *s)
    {
        auto *buf = new QByteArray;
        connect(s, &QObject::destroyed, [buf] { delete buf; });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QTcpSocket::readyRead, this, [this, s, buf] {
            buf->append(s->readAll());
            const qsizetype end = buf->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            StubRequest r;
            const QList<QByteArray> lines = buf->left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            r.method = first.value(0);
            r.target = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    r.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                     lines[i].mid(colon + 1).trimmed());
            }
            const qsizetype length = r.headers.value("content-length", "0").toLongLong();
            if (buf->size() < end + 4 + length)
                return;
            r.body = buf->mid(end + 4, length);
            buf->clear();
            requests.append(r);
            const QByteArray path = r.target.left(r.target.indexOf('?') < 0 ? r.target.size()
                                                                            : r.target.indexOf('?'));
            const StubAnswer a = m_answers.value(path, StubAnswer{404, "Not Found", {}, "missing", 0});
            auto send = [s, a] {
                QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + a.reason + "\r\n";
                for (const auto &h : a.headers)
                    out += h.first + ": " + h.second + "\r\n";
                out += "Content-Length: " + QByteArray::number(a.body.size())
                    + "\r\nConnection: close\r\n\r\n";
                out += a.body;
                s->write(out);
                s->disconnectFromHost();
            };
            if (a.delayMs > 0)
                QTimer::singleShot(a.delayMs, s, send);
            else
                send();
        });
    }

    QHash<QByteArray, StubAnswer> m_answers;
};
