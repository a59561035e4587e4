// The proxy modes: "CONNECT" tunnels the RTMP attempt through the system's HTTP proxy,
// "HTTP" sends the RTMPT requests through it, "none" connects directly, and without a
// configured proxy every mode connects directly.
#include "RoomService.h"

#include "rtmp/RtmpConnection.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace rtmp;

// An HTTP proxy on loopback: CONNECT is answered and then relayed; plain requests (with
// absolute addresses) are relayed to the host they name. It notes the first request line
// of every client connection.
class FakeProxy : public QObject
{
public:
    QStringList requestLines;

    // No port is given, so the system picks a free one; port() is meaningful once this has
    // returned true.
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    quint16 port() const { return m_server.serverPort(); }

    FakeProxy()
    {
        // Drains the whole queue, since several clients may be pending by the time the signal is
        // handled. The sockets handed out are children of m_server and live no longer than it
        // does.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = m_server.nextPendingConnection())
                serve(client);
        });
    }

private:
    void serve(QTcpSocket *client)
    {
        // Collects the request head across reads. It lives on the heap because the lambdas below
        // outlast this call, and it is freed when the client disconnects; upstream is a child of
        // client and goes with it.
        auto *head = new QByteArray;
        auto *upstream = new QTcpSocket(client);
        connect(client, &QTcpSocket::disconnected, client, [head, client] {
            delete head;
            client->deleteLater();
        });
        connect(upstream, &QTcpSocket::readyRead, client,
                [client, upstream] { client->write(upstream->readAll()); });
        // Passes the end of the upstream connection on, so that the client sees the close as it
        // would without a proxy between them.
        connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
        connect(client, &QTcpSocket::readyRead, this, [this, client, upstream, head] {
            // Once an upstream connection has been started, the bytes are payload and pass through
            // unparsed. This is also why just the first request line of a client connection is
            // noted.
            if (upstream->state() != QAbstractSocket::UnconnectedState) {
                upstream->write(client->readAll());
                return;
            }
            *head += client->readAll();
            // The head may arrive in pieces: without the blank line nothing is parsed and the
            // bytes wait in head for the next read.
            const int end = head->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray line = head->left(head->indexOf("\r\n"));
            requestLines << QString::fromLatin1(line);
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() < 2)
                return client->close();
            if (parts[0] == "CONNECT") {
                const QList<QByteArray> hp = parts[1].split(':');
                upstream->connectToHost(QString::fromLatin1(hp.value(0)), quint16(hp.value(1).toUInt()));
                // Bytes the client sent right behind the head; end + 4 skips the "\r\n\r\n"
                // itself. They belong to the tunnel and are written once upstream is connected,
                // after the client got its 200.
                const QByteArray rest = head->mid(end + 4);
                connect(upstream, &QTcpSocket::connected, client, [client, upstream, rest] {
                    client->write("HTTP/1.1 200 Connection established\r\n\r\n");
                    if (!rest.isEmpty())
                        upstream->write(rest);
                });
            } else {
                const QUrl target(QString::fromLatin1(parts[1]));
                // A plain request is forwarded whole, head included, with the absolute address
                // left in its request line. The copy keeps the lambda independent of the shared
                // buffer.
                const QByteArray all = *head;
                // An address without a port means port 80.
                upstream->connectToHost(target.host(), quint16(target.port(80)));
                connect(upstream, &QTcpSocket::connected, client, [upstream, all] { upstream->write(all); });
            }
        });
    }

    QTcpServer m_server;
};

class TestProxy : public QObject
{
    Q_OBJECT

    RoomService m_service;

    QString url(const QString &scheme) const
    {
        return QStringLiteral("%1://127.0.0.1:%2/zelvane/room42")
            .arg(scheme)
            .arg(scheme == "rtmpt" ? m_service.rtmptPort() : m_service.rtmpPort());
    }

    static QString attempt(RtmpConnection &c, const QString &url)
    {
        // The spy has to exist before connect() so that it records the first status. wait() reacts
        // to signals arriving after it starts, so the status is expected from the event loop and
        // not from within connect().
        QSignalSpy status(&c, &RtmpConnection::netStatus);
        c.connect(url, {QStringLiteral("x")});
        if (!status.wait(15000))
            return QStringLiteral("no status");
        // The code is copied before close(), which can add a status of its own; first() keeps
        // pointing at the outcome of the attempt.
        const QString code = status.first().at(0).toString();
        c.close();
        return code;
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips the test functions of the whole class, so none of them runs
        // without a started service.
        if (QStandardPaths::findExecutable("python3").isEmpty())
            QSKIP("python3 not installed");
        QVERIFY2(m_service.start(), qPrintable(m_service.errorString()));
    }

    // Clears the variables before a test too, so that a proxy set in the shell that started the
    // program cannot decide the result.
    void init() { cleanup(); }

    void cleanup()
    {
        qunsetenv("http_proxy");
        qunsetenv("HTTP_PROXY");
        qunsetenv("no_proxy");
        qunsetenv("NO_PROXY");
    }

    void modes_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("expectLine"); // start of what the proxy sees; "" = nothing
        QTest::newRow("CONNECT via proxy") << "rtmp"
                                           << "CONNECT"
                                           << "CONNECT 127.0.0.1:";
        QTest::newRow("HTTP via proxy") << "rtmpt"
                                        << "HTTP"
                                        << "POST http://127.0.0.1:";
        QTest::newRow("none over rtmp is direct") << "rtmp"
                                                  << "none"
                                                  << "";
        QTest::newRow("none over rtmpt is direct") << "rtmpt"
                                                   << "none"
                                                   << "";
        // The mode has to fit the transport: here a proxy is configured, the mode is a proxy mode,
        // and still nothing may reach the proxy.
        QTest::newRow("CONNECT does not apply to rtmpt") << "rtmpt"
                                                         << "CONNECT"
                                                         << "";
    }

    void modes()
    {
        QFETCH(QString, scheme);
        QFETCH(QString, mode);
        QFETCH(QString, expectLine);
        FakeProxy proxy;
        // The proxy must listen before its port goes into http_proxy, and the variable must be set
        // before the connection is attempted.
        QVERIFY(proxy.listen());
        qputenv("http_proxy", QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()).toLatin1());
        RtmpConnection c;
        c.setProxyType(mode);
        QCOMPARE(attempt(c, url(scheme)), QStringLiteral("NetConnection.Connect.Success"));
        // Success alone does not tell the routes apart, because the relay leads to the same
        // service. What the proxy noted does.
        if (expectLine.isEmpty()) {
            QVERIFY2(proxy.requestLines.isEmpty(), qPrintable(proxy.requestLines.join('|')));
        } else {
            QVERIFY(!proxy.requestLines.isEmpty());
            // The expected text ends at the colon, since the service's port differs from run to
            // run.
            QVERIFY2(proxy.requestLines.first().startsWith(expectLine),
                     qPrintable(proxy.requestLines.first()));
        }
    }

    // No system proxy configured: both proxy modes connect directly.
    void noProxyConfigured_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("mode");
        QTest::newRow("CONNECT") << "rtmp"
                                 << "CONNECT";
        QTest::newRow("HTTP") << "rtmpt"
                              << "HTTP";
    }

    void noProxyConfigured()
    {
        QFETCH(QString, scheme);
        QFETCH(QString, mode);
        // init() has removed the proxy variables, so the mode set here finds nothing to use.
        RtmpConnection c;
        c.setProxyType(mode);
        QCOMPARE(attempt(c, url(scheme)), QStringLiteral("NetConnection.Connect.Success"));
    }
};

QTEST_GUILESS_MAIN(TestProxy)
#include "tst_proxy.moc"
