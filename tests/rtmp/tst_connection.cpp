// Connection attempts against local servers that misbehave at the TCP level.
#include "amf/Amf.h"
#include "rtmp/RtmpConnection.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace rtmp;

namespace {

// A server on a free port that answers the handshake, then sends `after` as it is.
struct ScriptedServer
{
    QTcpServer server;
    explicit ScriptedServer(QObject *context, QByteArray after)
    {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, context, [this, after] {
            QTcpSocket *s = server.nextPendingConnection();
            auto *got = new QByteArray;
            QObject::connect(s, &QTcpSocket::destroyed, [got] { delete got; });
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, got, after] {
                const bool first = got->size() < 1537;
                *got += s->readAll();
                if (first && got->size() >= 1537) {
                    QByteArray reply(1 + 2 * 1536, '\x01');
                    reply[0] = 3;
                    s->write(reply);
                    s->write(after);
                }
            });
        });
    }
    QString url() const { return QStringLiteral("rtmp://127.0.0.1:%1/app").arg(server.serverPort()); }
};

QByteArray setChunkSizeMessage(quint32 size)
{
    QByteArray scs(12, 0);
    scs[0] = 2;
    scs[6] = 4;
    scs[7] = 1;
    scs.append(char(size >> 24)).append(char(size >> 16)).append(char(size >> 8)).append(char(size));
    return scs;
}

} // namespace

class TestConnection : public QObject
{
    Q_OBJECT

private:
    static QStringList codes(const QSignalSpy &spy)
    {
        QStringList out;
        for (const auto &args : spy)
            out << args.at(0).toString();
        return out;
    }

private slots:
    // A server that accepts TCP and never answers: Failed within the timeout, once.
    void silentServerFailsWithinTimeout()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QList<QTcpSocket *> accepted;
        connect(&server, &QTcpServer::newConnection, this,
                [&] { accepted << server.nextPendingConnection(); });
        RtmpConnection c;
        c.setConnectTimeoutMs(700);
        QSignalSpy status(&c, &RtmpConnection::netStatus);
        QElapsedTimer t;
        t.start();
        c.connect(QStringLiteral("rtmp://127.0.0.1:%1/zelvane/room42").arg(server.serverPort()),
                  {QStringLiteral("x")});
        QVERIFY(status.wait(10000));
        QCOMPARE(codes(status), QStringList{"NetConnection.Connect.Failed"});
        QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(t.elapsed() >= 600);
        QCOMPARE(accepted.size(), 1);
        QVERIFY(!c.connected());
        QTest::qWait(300);
        QCOMPARE(status.size(), 1);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("refused") << "refused";
        QTest::newRow("closes at once") << "close";
        QTest::newRow("wrong handshake version") << "version";
        QTest::newRow("unusable address") << "address";
    }

    void failures()
    {
        QFETCH(QString, kind);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const quint16 port = server.serverPort();
        if (kind == "refused")
            server.close();
        connect(&server, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *s = server.nextPendingConnection();
            if (kind == "close") {
                s->close();
                return;
            }
            connect(s, &QTcpSocket::readyRead, s, [s] {
                s->readAll();
                QByteArray reply(1 + 2 * 1536, '\0');
                reply[0] = 6; // not RTMP 3
                s->write(reply);
            });
        });
        RtmpConnection c;
        QSignalSpy status(&c, &RtmpConnection::netStatus);
        c.connect(kind == "address" ? QStringLiteral("http://127.0.0.1/x")
                                    : QStringLiteral("rtmp://127.0.0.1:%1/app").arg(port));
        QVERIFY(status.wait(10000));
        QCOMPARE(codes(status), QStringList{"NetConnection.Connect.Failed"});
        QTest::qWait(200);
        QCOMPARE(status.size(), 1);
    }

    // The session's socket sends each message at once: TCP's delay of small writes is off on
    // the connected socket, where the option takes (set before the connection, it is lost).
    void connectedSocketSendsWithoutDelay()
    {
        ScriptedServer server(this, {});
        RtmpConnection c;
        c.connect(server.url());
        QTcpSocket *socket = nullptr;
        QTRY_VERIFY((socket = c.findChild<QTcpSocket *>())
                    && socket->state() == QAbstractSocket::ConnectedState);
        QCOMPARE(socket->socketOption(QAbstractSocket::LowDelayOption).toInt(), 1);
    }

    // A malformed control message ends the attempt at once (not at the timeout).
    void malformedControlFailsAttempt_data()
    {
        QTest::addColumn<QByteArray>("evil");
        QTest::newRow("chunk size 0") << setChunkSizeMessage(0);
        QTest::newRow("chunk size 2^31") << setChunkSizeMessage(0x80000000u);
        QByteArray fmt1(8, 0);
        fmt1[0] = char(0x40 | 3);
        QTest::newRow("format 1 without history") << fmt1;
    }

    void malformedControlFailsAttempt()
    {
        QFETCH(QByteArray, evil);
        ScriptedServer server(this, evil);
        RtmpConnection c;
        c.setConnectTimeoutMs(8000);
        QSignalSpy status(&c, &RtmpConnection::netStatus);
        QElapsedTimer t;
        t.start();
        c.connect(server.url());
        QVERIFY(status.wait(10000));
        QCOMPARE(codes(status), QStringList{"NetConnection.Connect.Failed"});
        QVERIFY2(status.first().at(1).toMap().value("description").toString().contains("protocol error"),
                 qPrintable(status.first().at(1).toMap().value("description").toString()));
        QVERIFY(t.elapsed() < 4000);
    }

    // Set Chunk Size 0x7FFFFFFF acts as the message limit, and a message of the largest length a
    // chunk header can state (16 MiB - 1, in one chunk) is taken: here the connect answer itself.
    void largestMessageAfterHugeChunkSize()
    {
        amf::Writer head;
        head.writeAmf0(QStringLiteral("_result"));
        head.writeAmf0(1.0);
        head.writeAmf0(QVariant::fromValue(nullptr));
        QByteArray answer = head.take();
        const QByteArray code = "NetConnection.Connect.Success";
        answer += QByteArray("\x03\x00\x04"
                             "code\x02",
                             8);
        answer.append(char(code.size() >> 8)).append(char(code.size())).append(code);
        answer += QByteArray("\x00\x03"
                             "pad\x0C",
                             6);
        const qsizetype padLength = qsizetype(0xFFFFFF) - answer.size() - 4 - 3;
        answer.append(char(padLength >> 24))
            .append(char(padLength >> 16))
            .append(char(padLength >> 8))
            .append(char(padLength));
        answer += QByteArray(padLength, 'p');
        answer += QByteArray("\x00\x00\x09", 3);
        QCOMPARE(answer.size(), 0xFFFFFF);
        QByteArray header(12, 0);
        header[0] = 3;
        header[4] = char(0xFF);
        header[5] = char(0xFF);
        header[6] = char(0xFF);
        header[7] = 20;

        ScriptedServer server(this, setChunkSizeMessage(0x7FFFFFFF) + header + answer);
        RtmpConnection c;
        c.setConnectTimeoutMs(30000);
        QSignalSpy status(&c, &RtmpConnection::netStatus);
        c.connect(server.url());
        QVERIFY(status.wait(30000));
        QCOMPARE(codes(status), QStringList{"NetConnection.Connect.Success"});
        QCOMPARE(status.first().at(1).toMap().value("pad").toString().size(), padLength);
        QVERIFY(c.connected());
    }

    // A call while not connected goes nowhere and runs no handler.
    void callDroppedWhileNotConnected()
    {
        RtmpConnection c;
        bool ran = false;
        c.call(
            QStringLiteral("init.GetRoomData"), {}, [&](const QVariant &) { ran = true; },
            [&](const QVariant &) { ran = true; });
        QTest::qWait(50);
        QVERIFY(!ran);
        QVERIFY(!c.connected());
    }

    // The tunnel: an HTTP server that accepts and never answers also fails in time.
    void silentTunnelFailsWithinTimeout()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QList<QTcpSocket *> accepted;
        connect(&server, &QTcpServer::newConnection, this,
                [&] { accepted << server.nextPendingConnection(); });
        RtmpConnection c;
        c.setConnectTimeoutMs(700);
        c.setProxyType(QStringLiteral("HTTP"));
        QSignalSpy status(&c, &RtmpConnection::netStatus);
        c.connect(QStringLiteral("rtmpt://127.0.0.1:%1/zelvane/room42").arg(server.serverPort()));
        QVERIFY(status.wait(10000));
        QCOMPARE(codes(status), QStringList{"NetConnection.Connect.Failed"});
        QCOMPARE(c.protocol(), QStringLiteral("rtmpt"));
    }
};

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
