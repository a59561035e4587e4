// Connection attempts against local servers that misbehave at the TCP level.
#include "rtmp/RtmpConnection.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace rtmp;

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

    // After the handshake the server sends a message header that announces 16 MiB: the
    // attempt fails at once (not at the timeout) and nothing is allocated for it.
    void oversizedMessageFailsAttempt_data()
    {
        QTest::addColumn<QByteArray>("evil");
        QByteArray big(12, 0);
        big[0] = 3;
        big[4] = char(0xFF);
        big[5] = char(0xFF);
        big[6] = char(0xFF);
        big[7] = 20;
        QTest::newRow("message length") << big;
        QByteArray scs(12, 0);
        scs[0] = 2;
        scs[6] = 4;
        scs[7] = 1;
        scs += QByteArray("\x7F\xFF\xFF\xFF", 4);
        QTest::newRow("chunk size") << scs;
    }

    void oversizedMessageFailsAttempt()
    {
        QFETCH(QByteArray, evil);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        connect(&server, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *s = server.nextPendingConnection();
            auto *got = new QByteArray;
            connect(s, &QTcpSocket::destroyed, [got] { delete got; });
            connect(s, &QTcpSocket::readyRead, s, [s, got, evil] {
                const bool first = got->size() < 1537;
                *got += s->readAll();
                if (first && got->size() >= 1537) {
                    QByteArray reply(1 + 2 * 1536, '\x01');
                    reply[0] = 3;
                    s->write(reply);
                    s->write(evil);
                }
            });
        });
        RtmpConnection c;
        c.setConnectTimeoutMs(8000);
        QSignalSpy status(&c, &RtmpConnection::netStatus);
        QElapsedTimer t;
        t.start();
        c.connect(QStringLiteral("rtmp://127.0.0.1:%1/app").arg(server.serverPort()));
        QVERIFY(status.wait(10000));
        QCOMPARE(codes(status), QStringList{"NetConnection.Connect.Failed"});
        QVERIFY2(status.first().at(1).toMap().value("description").toString().contains("protocol error"),
                 qPrintable(status.first().at(1).toMap().value("description").toString()));
        QVERIFY(t.elapsed() < 4000);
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
