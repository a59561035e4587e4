// Starts after a room closed: each start enters as the participant its own link names.
#include "JoinFixture.h"

class TestSecondStart : public JoinFixture
{
    Q_OBJECT

    QJsonObject connectedUser(int index)
    {
        const QJsonArray connects = rs->calls("connect");
        return connects.at(index).toObject().value("args").toArray().at(0).toObject();
    }

    void enterAndClose(const QString &code)
    {
        invoke(code);
        WAIT_STATE("ConferenceState");
        rs->closeClient();
        WAIT_STATE("");
    }

private slots:
    void initTestCase() { setUpApp(); }
    void cleanup() { tearDownService(); }

    // A student enters as a new user would; then a lecturer's link; then the student's link
    // again: the last connect sends what the first did, nothing of the lecturer.
    void aNewLinkConnectsAsItsOwnParticipant()
    {
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        enterAndClose(QStringLiteral("demo-student"));
        const QJsonObject fresh = connectedUser(0);
        QCOMPARE(fresh.value("ID").toString(), QStringLiteral("demo-student"));

        enterAndClose(QStringLiteral("demo-lector"));
        const QJsonObject lecturer = connectedUser(1);
        QCOMPARE(lecturer.value("ID").toString(), QStringLiteral("lector-1"));
        QCOMPARE(lecturer.value("lectorID").toString(), QStringLiteral("demo-lector"));
        QVERIFY(lecturer.value("isManager").toBool());
        // The room's own record of the lecturer is what the model held when the room closed.
        QCOMPARE(model()->user()->username, QStringLiteral("Ирина Сергеевна Волкова"));
        QVERIFY(model()->user()->drawingEnabled());

        invoke(QStringLiteral("demo-student"));
        WAIT_STATE("ConferenceState");
        QCOMPARE(rs->calls("connect").size(), 3);
        const QJsonObject again = connectedUser(2);
        for (const char *field : {"username", "shortname", "position", "drawingEnabled", "soundEnabled",
                                  "videoEnabled", "connType", "ID", "lectorID", "isManager", "roles"})
            QVERIFY2(
                again.value(field) == fresh.value(field),
                qPrintable(
                    QStringLiteral("%1: %2 instead of %3")
                        .arg(field,
                             QJsonDocument(QJsonArray{again.value(field)}).toJson(QJsonDocument::Compact),
                             QJsonDocument(QJsonArray{fresh.value(field)}).toJson(QJsonDocument::Compact))));
        QCOMPARE(again, fresh);
        // The room sees the student, not the lecturer.
        const QJsonObject slot = rs->usersSo().value("demo-student").toObject();
        QCOMPARE(slot.value("username").toString(), QStringLiteral("Мария Иванова"));
        QVERIFY(!rs->usersSo().contains("lector-1"));
        QCOMPARE(model()->user()->username, QStringLiteral("Мария Иванова"));
        QVERIFY(!model()->user()->isManager());
    }
};

ZV_TEST_MAIN(TestSecondStart)
#include "tst_second_start.moc"
