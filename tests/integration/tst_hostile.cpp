// A room service and a portal that misbehave: every input ends bounded, and afterwards the
// client still runs and answers the server's calls.
#include "JoinFixture.h"

#include "events/admin/AdminEvent.h"
#include "events/chat/ManageChatEvent.h"

#include <QJsonArray>

class TestHostile : public JoinFixture
{
    Q_OBJECT

    // The client answers a server call over its connection.
    bool answersAServerCall()
    {
        const int since = rs->results("onBWCheck").size();
        rs->post(
            "/call",
            QJsonObject{
                {"client", "all"}, {"method", "onBWCheck"}, {"args", QJsonArray{1}}, {"expectResult", true}});
        return QTest::qWaitFor([&] { return rs->results("onBWCheck").size() > since; }, 20000);
    }

    static QJsonObject repeated(const QString &head, const QString &unit, int count, const QString &tail)
    {
        return QJsonObject{
            {"$rawRepeat", QJsonObject{{"head", head}, {"unit", unit}, {"count", count}, {"tail", tail}}}};
    }

private slots:
    void initTestCase() { setUpApp(); }
    void cleanup() { tearDownService(); }

    void hostilePortalAnswers_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("detail");
        const QString over = QStringLiteral("beyond what the client reads");
        QTest::newRow("200000 deep") << repeated("<r>", "<a>", 200000, "") << over << "nested deeper than";
        QTest::newRow("50 MB of small elements")
            << repeated("<r><error>none</error>", "<e>1</e>", 50 << 20 >> 3, "</r>") << over << "more than";
        QTest::newRow("50 MB of text")
            << repeated("<r><error>", "x", 50 << 20, "</error></r>") << over << "larger than";
        QTest::newRow("malformed") << QJsonObject{{"$rawBody", "<r><error>none</r>"}} << "not XML"
                                   << "line 1";
    }

    // The start's server data, then a moderation request in the room, each answered in a
    // hostile way: a fault shown as the status text, and the client goes on.
    void hostilePortalAnswers()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, fault);
        QFETCH(QString, detail);
        QVERIFY2(startService(), qPrintable(rs->errorString()));

        rs->setPortalAnswer("GetServerData", answer, true);
        invoke("demo-student");
        QTRY_VERIFY_WITH_TIMEOUT(model()->statusText().contains(detail), 60000);
        QVERIFY(model()->statusText().startsWith(T("app_l__connect_error")));
        QVERIFY(model()->statusText().contains(fault));

        invoke("demo-student");
        WAIT_STATE("ConferenceState");
        model()->setStatusText(QStringLiteral(""));
        rs->setPortalAnswer("GetChatMessages", answer, true);
        ManageChatEvent(ManageChatEvent::GET_MESSAGES).dispatch();
        QTRY_VERIFY_WITH_TIMEOUT(model()->statusText().contains(fault), 60000);
        QCOMPARE(model()->currentState(), QStringLiteral("ConferenceState"));
        QVERIFY(answersAServerCall());
    }
};

ZV_TEST_MAIN(TestHostile)
#include "tst_hostile.moc"
