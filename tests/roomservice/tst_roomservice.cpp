// Smoke test of the C++ helper that runs the room service for the integration tests.
#include "RoomService.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QtTest>

// Each test starts a service of its own, so scripted answers, recorded requests and connect modes
// don't carry over from one test to the next.
class TestRoomService : public QObject
{
    Q_OBJECT

    QByteArray postForm(const QString &url, const QUrlQuery &form)
    {
        QNetworkAccessManager nam;
        QNetworkRequest req{QUrl(url)};
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        // Full encoding escapes reserved characters in the values, so they can't be taken for
        // separators between form fields.
        QNetworkReply *reply = nam.post(req, form.toString(QUrl::FullyEncoded).toUtf8());
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Ends the wait after 10 seconds without an answer. The body is then empty and the
        // caller's content check fails, rather than the test hanging.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray body = reply->readAll();
        delete reply;
        return body;
    }

private slots:
    void portalAnswersAreScriptedAndRecorded()
    {
        RoomService rs;
        QVERIFY2(rs.start(), qPrintable(rs.errorString()));
        const QString url = rs.portalUrl() + "/zelvane/zvservices.xml?method=GetServerData";
        QUrlQuery form;
        form.addQueryItem("user_id", "code-1");
        form.addQueryItem("room_id", "room-1");
        form.addQueryItem("is_guest", "false");

        // The last argument makes the answer good for one request: the first post gets
        // statusNotStarted, and the same post repeated gets the default success answer.
        rs.setPortalAnswer("GetServerData", {{"status", "statusNotStarted"}, {"is_manager", "true"}}, true);
        QByteArray xml = postForm(url, form);
        QVERIFY2(xml.contains("<status>statusNotStarted</status>"), xml.constData());
        QVERIFY(xml.contains("<is_manager>true</is_manager>"));
        xml = postForm(url, form);
        QVERIFY(xml.contains("<status>success</status>"));
        // The portal must hand out the ports this instance really listens on, as they are not
        // fixed.
        QVERIFY(xml.contains(QStringLiteral("<rtmp_port>%1</rtmp_port>").arg(rs.rtmpPort()).toUtf8()));
        QVERIFY(xml.contains(QStringLiteral("<rtmpt_port>%1</rtmpt_port>").arg(rs.rtmptPort()).toUtf8()));

        // Scripted and default answers are both recorded, in order of arrival, so entry 0 is the
        // first post.
        const QJsonArray reqs = rs.portalRequests("GetServerData");
        QCOMPARE(reqs.size(), 2);
        const QJsonObject fields = reqs.at(0).toObject().value("form").toObject();
        QCOMPARE(fields.value("user_id").toString(), QStringLiteral("code-1"));
        QCOMPARE(fields.value("is_guest").toString(), QStringLiteral("false"));
    }

    void connectBehaviours()
    {
        RoomService rs;
        QVERIFY2(rs.start({{"connect", QJsonObject{{"rtmp", "down"}, {"rtmpt", "accept"}}}}),
                 qPrintable(rs.errorString()));
        {
            QTcpSocket s;
            s.connectToHost("127.0.0.1", rs.rtmpPort());
            QVERIFY(!s.waitForConnected(5000));
            // Tells a closed port from a slow one: a timeout would also make waitForConnected
            // return false, but with another error.
            QCOMPARE(s.error(), QAbstractSocket::ConnectionRefusedError);
        }
        // Changes the running service, so the same port that refused a moment ago now accepts.
        rs.setConnectBehaviour("deaf", "accept");
        {
            QTcpSocket s;
            s.connectToHost("127.0.0.1", rs.rtmpPort());
            QVERIFY(s.waitForConnected(5000));
            // The client's opening of the RTMP handshake: C0, one byte with version 3, then C1 of
            // 1536 bytes.
            s.write(QByteArray(1, '\x03') + QByteArray(1536, '\0'));
            QVERIFY(s.waitForBytesWritten(5000));
            QVERIFY(!s.waitForReadyRead(1000)); // accepted, never answered
        }
        rs.setConnectBehaviour("accept", "accept");
        {
            QTcpSocket s;
            s.connectToHost("127.0.0.1", rs.rtmpPort());
            QVERIFY(s.waitForConnected(5000));
            s.write(QByteArray(1, '\x03') + QByteArray(1536, '\0'));
            QByteArray got;
            // The full reply is S0, S1 and S2, 1 + 2 * 1536 = 3073 bytes. TCP may deliver it in
            // pieces, so this reads until all of it is there or 5 seconds pass without data.
            while (got.size() < 1 + 2 * 1536 && s.waitForReadyRead(5000))
                got += s.readAll();
            QCOMPARE(got.size(), 1 + 2 * 1536);
            QCOMPARE(got.at(0), '\x03');
        }
    }

    void demoRoomAndUsersSo()
    {
        RoomService rs;
        // The second argument asks for the demo room, whose users the checks below rely on.
        QVERIFY2(rs.start({}, true), qPrintable(rs.errorString()));
        QJsonObject so = rs.usersSo();
        QVERIFY(so.value("lector-1").toObject().value("isManager").toBool());
        rs.patchUsersSoSlot("u-petrov", {{"emotion", 1}});
        // Fetched again because so is a copy taken before the patch.
        QCOMPARE(rs.usersSo().value("u-petrov").toObject().value("emotion").toInt(), 1);
        rs.removeUsersSoSlot("u-petrov");
        QVERIFY(!rs.usersSo().contains("u-petrov"));
        QCOMPARE(
            rs.invitationLink("demo-room", "demo-student"),
            QStringLiteral("zelvane://?url=http%3A%2F%2F127.0.0.1%3A%1&roomId=demo-room&userId=demo-student")
                .arg(rs.portalPort()));
        rs.stop();
        QVERIFY(!rs.isRunning());
    }
};

// Sockets and processes need an event loop but no window, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestRoomService)
#include "tst_roomservice.moc"
