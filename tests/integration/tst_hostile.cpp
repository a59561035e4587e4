// A room service and a portal that misbehave: every input ends bounded, and afterwards the
// client still runs and answers the server's calls.
#include "JoinFixture.h"
#include "Memory.h"

#include "commands/application/ConnectCommand.h"
#include "commands/chat/ObjectTimer.h"
#include "commands/chat/TypingIndicator.h"
#include "events/chat/ManageChatEvent.h"
#include "events/custom/PollEvent.h"
#include "framework/Command.h"
#include "framework/Dispatcher.h"
#include "vo/poll/Question.h"
#include "store/LocalStore.h"

#include <QCollator>
#include <QDir>
#include <QJsonArray>
#include <QScopeGuard>
#include <QUrl>

#include <sys/stat.h>

#include <limits>

namespace {
QStringList g_portalLog;
QtMessageHandler g_nextHandler = nullptr;
void capturePortalLog(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (QByteArray(context.category) == "zelvane.portal")
        g_portalLog.append(text);
    else if (g_nextHandler)
        g_nextHandler(type, context, text);
}
} // namespace

// Counts the questions that reach the client and whether each arrived without its cycle.
class QuestionsSeen : public TypedCommand<PollEvent>
{
public:
    // The dispatcher is given this class by type and no instance is handed over, so the tallies
    // are static. They keep their values between uses and must be zeroed before a run that reads
    // them.
    static inline int count = 0;
    static inline int withoutCycle = 0;
    void execute(PollEvent &event) override
    {
        ++count;
        // A question counts here when its list still has its one entry but that entry is null: the
        // reference to itself is gone while the list keeps its length. A null question adds to
        // count alone.
        if (event.question && event.question->entries.size() == 1 && !event.question->entries.at(0))
            ++withoutCycle;
    }
};

class TestHostile : public JoinFixture
{
    Q_OBJECT

    static QJsonObject repeated(const QString &head, const QString &unit, int count, const QString &tail)
    {
        // Only the recipe for the body is built here: head, then unit count times, then tail. A
        // body of 50 MB therefore never exists as a string in the measured process on the way out.
        return QJsonObject{
            {"$rawRepeat", QJsonObject{{"head", head}, {"unit", unit}, {"count", count}, {"tail", tail}}}};
    }

    qint64 baseline = 0; // held after a healthy join

    // What the client holds beyond a healthy join, in MB.

    // What the room service can do wrong on the RTMP session.
    enum class RtmpInput {
        UsersInOneMessage,
        SharedObjectFlood,
        HugeChunkSize,
        // The one input that reads the streamId column; the other rows pass an empty QJsonValue.
        CreateStreamAnswer,
        SelfReference
    };

    static double total(const QJsonArray &sizes)
    {
        double sum = 0;
        for (const QJsonValue &s : sizes)
            sum += s.toDouble();
        return sum;
    }

    // The row's input and what the client must have made of it.
    void sendRtmpInput(RtmpInput input, const QJsonValue &streamId)
    {
        // The QtTest macros in these branches return from this function alone, so a caller has to
        // ask QTest::currentTestFailed() before it goes on.
        switch (input) {
        case RtmpInput::UsersInOneMessage: {
            // The room has users of its own, so growth is measured from the present length.
            const int before = model()->users()->length();
            const QJsonObject user = RoomService::record(
                "User", {{"username", "Участник занятия"}, {"roles", QJsonArray{"user"}}});
            // 20000 users at 20000 to a message make a single message, which the size of the
            // returned list confirms.
            const QJsonArray sizes = rs->fillUsersSo(20000, user, 20000);
            QCOMPARE(sizes.size(), 1);
            // Makes sure that the input is as large as intended: above 10 million bytes, or more
            // than 500 bytes for each of the 20000 users.
            QVERIFY2(sizes.at(0).toDouble() > 10e6, qPrintable(QString::number(sizes.at(0).toDouble())));
            QTRY_COMPARE_WITH_TIMEOUT(model()->users()->length(), before + 20000, 120000);
            break;
        }
        case RtmpInput::SharedObjectFlood: {
            const int before = model()->users()->length();
            // 15 users with names of 2500000 characters, one to a message, give at least 37500000
            // bytes, the total checked below.
            const QJsonObject big = RoomService::record("User",
                                                        {{"username", QString(2500000, QLatin1Char('x'))}});
            QVERIFY(total(rs->fillUsersSo(15, big, 1)) >= 37.5e6);
            QVERIFY(answersAServerCall());                // everything sent before it has been taken in
            QCOMPARE(model()->users()->length(), before); // no slot holds that much
            break;
        }
        case RtmpInput::HugeChunkSize:
            // 0x7FFFFFFF is 2147483647, the largest size the RTMP message can state, since the top
            // bit of its 32-bit field must be zero. After it, a long message is no longer cut into
            // pieces.
            rs->post("/chunkSize", QJsonObject{{"size", 0x7FFFFFFF}});
            // A call of 3 MB, in one chunk now.
            rs->post("/call",
                     QJsonObject{{"client", "all"},
                                 {"method", "onBWCheck"},
                                 {"args", QJsonArray{QString(3000000, QLatin1Char('c'))}},
                                 {"expectResult", true}});
            QTRY_VERIFY_WITH_TIMEOUT(!rs->results("onBWCheck").isEmpty(), 60000);
            break;
        case RtmpInput::SelfReference: {
            // A question of 2 MB of text whose entries refer to the question itself, 50 times:
            // a kept cycle would hold each one for good.
            const bool routed = Dispatcher::instance().hasCommand(PollEvent::OPEN);
            // The counting command is added only if nothing handles the event yet, and the guard
            // below takes away only what was added here. Being a scope guard, it also runs when a
            // failed check returns early.
            if (!routed)
                Dispatcher::instance().addCommand<QuestionsSeen>(PollEvent::OPEN);
            const auto unroute = qScopeGuard([routed] {
                if (!routed)
                    Dispatcher::instance().removeCommand(PollEvent::OPEN);
            });
            QuestionsSeen::count = QuestionsSeen::withoutCycle = 0;
            // A million characters take 2 MB as UTF-16 in a QString, so 50 questions kept alive by
            // their own cycles would hold about 100 MB, well over the 30 MB that heldWithinBound()
            // allows.
            QJsonArray calls;
            for (int i = 0; i < 50; ++i)
                calls.append(
                    QJsonArray{RoomService::record("Question",
                                                   {{"ID", QStringLiteral("q%1").arg(i)},
                                                    {"title", QString(1000000, QLatin1Char('q'))},
                                                    {"entries", QJsonArray{QJsonObject{{"$self", true}}}}})});
            rs->post("/call",
                     QJsonObject{{"client", "all"},
                                 {"method", "onQuestionOpen"},
                                 {"argsList", calls},
                                 {"expectResult", false}});
            QVERIFY(answersAServerCall()); // every question has been taken in
            if (!routed) {
                // The counters move only when this test's own command was routed. Otherwise the
                // bound on memory, checked by the caller, is what tells whether cycles were kept.
                QCOMPARE(QuestionsSeen::count, 50);
                QCOMPARE(QuestionsSeen::withoutCycle, 50);
            }
            break;
        }
        case RtmpInput::CreateStreamAnswer: {
            // The answer must be in place before the call below, because that call is what makes
            // the client ask for a stream.
            rs->setScenario(QJsonObject{{"callAnswers", QJsonObject{{"createStream", streamId}}}});
            const int asked = rs->calls("createStream").size();
            rs->callClient(
                "PlayScreenCapture",
                {RoomService::record("ScreenCaptureData", {{"userId", "lector-1"}, {"streamName", "sc-1"}})});
            // Waits for the request alone. Whether a play follows from the answer is left to the
            // caller, which looks after a further round trip.
            QTRY_VERIFY_WITH_TIMEOUT(rs->calls("createStream").size() > asked, 20000);
            break;
        }
        }
    }

    // Plays of the stream name on any stream id.
    int playsOf(const QString &name)
    {
        // The comparison adds 0 or 1 for each recorded play, matching on the first argument, the
        // stream name. The stream id is left out so that a play on an odd id is counted too.
        int n = 0;
        for (const QJsonValue &c : rs->calls("play"))
            n += c.toObject().value("args").toArray().first().toString() == name;
        return n;
    }

    // At most `mb` held afterwards above what a join held (a healthy join by default); what
    // is still on its way when an input is refused may take a moment to go.
    void heldWithinBound(qint64 joined = -1, double mb = 30)
    {
        if (!testmemory::measurable())
            return;
        const qint64 since = joined < 0 ? baseline : joined;
        double held = 0;
        QTRY_VERIFY2_WITH_TIMEOUT((held = double(testmemory::residentBytes() - since) / (1 << 20)) <= mb,
                                  qPrintable(QStringLiteral("%1 MB above the join").arg(held)), 20000);
        qInfo("%.1f MB held above the join", held);
    }

private slots:
    // One healthy join before any test, so that what the application sets up on its first join is
    // already part of the baseline. If a check fails here, QtTest runs none of the tests.
    void initTestCase()
    {
        setUpApp();
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        invoke("demo-student");
        WAIT_STATE("ConferenceState");
        QVERIFY(answersAServerCall());
        // Read after an answered server call, when the join has settled, and before the service is
        // taken down.
        baseline = testmemory::residentBytes();
        QVERIFY(baseline > 0);
        // QtTest calls cleanup() after test functions but not after initTestCase(), so the service
        // is stopped by hand.
        tearDownService();
    }
    void cleanup() { tearDownService(); }

    void hostilePortalAnswers_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("fault");  // the text key the participant reads
        QTest::addColumn<QString>("detail"); // what the log tells
        const QString over = QStringLiteral("app_l__fault_over_limit");
        QTest::newRow("200000 deep") << repeated("<r>", "<a>", 200000, "") << over << "nested deeper than";
        QTest::newRow("50 MB of small elements")
            << repeated("<r><error>none</error>", "<e>1</e>", 50 << 20 >> 3, "</r>") << over << "more than";
        QTest::newRow("50 MB of text")
            << repeated("<r><error>", "x", 50 << 20, "</error></r>") << over << "larger than";
        QTest::newRow("malformed") << QJsonObject{{"$rawBody", "<r><error>none</r>"}}
                                   << "app_l__fault_not_xml"
                                   << "line 1";
    }

    // The start's server data, then a moderation request in the room, each answered in a
    // hostile way: a fault shown as the status text in the bundle's words, its detail in the
    // log, and the client goes on. Every status text shown is kept, since a later one (of the
    // room entry going on) may replace the fault's.
    void hostilePortalAnswers()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, fault);
        QFETCH(QString, detail);
        fault = T(qPrintable(fault));
        g_portalLog.clear();
        g_nextHandler = qInstallMessageHandler(capturePortalLog);
        const auto restoreLog = qScopeGuard([&] { qInstallMessageHandler(g_nextHandler); });
        QStringList shown;
        const auto watch = connect(model(), &DataLocator::statusTextChanged, this,
                                   [&] { shown.append(model()->statusText()); });
        const auto cleanup = qScopeGuard([&] { disconnect(watch); });
        const auto shownWith = [&](const QString &part) {
            for (const QString &text : std::as_const(shown)) {
                if (text.contains(part))
                    return text;
            }
            return QString();
        };
        QVERIFY2(startService(), qPrintable(rs->errorString()));

        rs->setPortalAnswer("GetServerData", answer, true);
        invoke("demo-student");
        QTRY_VERIFY2_WITH_TIMEOUT(!shownWith(fault).isEmpty(), qPrintable(shown.join(u'|')), 120000);
        QVERIFY(shownWith(fault).startsWith(T("app_l__connect_error")));
        QVERIFY2(g_portalLog.join(u'\n').contains(detail), qPrintable(g_portalLog.join(u'\n')));

        invoke("demo-student");
        WAIT_STATE("ConferenceState");
        model()->setStatusText(QStringLiteral(""));
        shown.clear();
        rs->setPortalAnswer("GetChatMessages", answer, true);
        ManageChatEvent(ManageChatEvent::GET_MESSAGES).dispatch();
        QTRY_VERIFY2_WITH_TIMEOUT(!shownWith(fault).isEmpty(), qPrintable(shown.join(u'|')), 120000);
        QCOMPARE(model()->currentState(), QStringLiteral("ConferenceState"));
        QVERIFY(answersAServerCall());
        heldWithinBound();
    }

    void hostileRtmpInput_data()
    {
        QTest::addColumn<RtmpInput>("input");
        QTest::addColumn<QJsonValue>("streamId");
        // Whether a play of sc-1 must reach the service, which is so only for the usable stream id
        // at the end.
        QTest::addColumn<bool>("plays");
        QTest::newRow("20000 users in one message") << RtmpInput::UsersInOneMessage << QJsonValue() << false;
        QTest::newRow("37.5 MB of shared-object messages")
            << RtmpInput::SharedObjectFlood << QJsonValue() << false;
        QTest::newRow("chunk size 0x7FFFFFFF") << RtmpInput::HugeChunkSize << QJsonValue() << false;
        QTest::newRow("a record referring to itself, 50 times")
            << RtmpInput::SelfReference << QJsonValue() << false;
        // JSON has no way to write NaN, so the ids are wrapped by RoomService::dbl instead of
        // being put in as plain numbers.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("stream id NaN")
            << RtmpInput::CreateStreamAnswer << QJsonValue(RoomService::dbl(nan)) << false;
        QTest::newRow("stream id 1.5")
            << RtmpInput::CreateStreamAnswer << QJsonValue(RoomService::dbl(1.5)) << false;
        QTest::newRow("stream id 1e300")
            << RtmpInput::CreateStreamAnswer << QJsonValue(RoomService::dbl(1e300)) << false;
        QTest::newRow("stream id -1")
            << RtmpInput::CreateStreamAnswer << QJsonValue(RoomService::dbl(-1)) << false;
        // The counterpart to the refused ids: with an ordinary id the same steps must lead to a
        // play, or the rows above would pass even if playing never worked.
        QTest::newRow("stream id 7") << RtmpInput::CreateStreamAnswer << QJsonValue(RoomService::dbl(7))
                                     << true;
    }

    // Each input ends bounded: the session stays up, a server call is answered within a
    // second, and the client holds at most 30 MB more than after joining.
    void hostileRtmpInput()
    {
        QFETCH(RtmpInput, input);
        QFETCH(QJsonValue, streamId);
        QFETCH(bool, plays);
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        invoke("demo-student");
        WAIT_STATE("ConferenceState");
        QVERIFY(answersAServerCall());
        // Measured anew for each row, so memory kept from earlier rows isn't charged to this one.
        const qint64 joined = testmemory::residentBytes();
        // Comparing the whole list of states afterwards also catches a client that left the
        // conference and came back.
        const QStringList statesBefore = states;

        sendRtmpInput(input, streamId);
        if (QTest::currentTestFailed())
            return;

        QVERIFY(answersPromptly());
        // Looked at after the answered call above, which gives a play time to reach the service
        // before its absence counts.
        QCOMPARE(playsOf("sc-1") > 0, plays);
        QCOMPARE(states, statesBefore);
        QVERIFY(model()->connection() && model()->connection()->connected());
        heldWithinBound(joined);
    }

    void typingNoticesFromManySenders()
    {
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        invoke("demo-student");
        WAIT_STATE("ConferenceState");
        const int senders = 20000;
        QJsonArray calls;
        for (int i = 0; i < senders; ++i)
            calls.append(QJsonArray{RoomService::record(
                "SimpleUserData", {{"userId", QStringLiteral("t%1").arg(i)}, {"shortname", "T"}})});
        rs->post(
            "/call",
            QJsonObject{
                {"client", "all"}, {"method", "onUserTyping"}, {"argsList", calls}, {"expectResult", false}});
        QTRY_COMPARE_WITH_TIMEOUT(model()->typingUsers()->count(), senders, 240000);
        QVERIFY(model()->typingText().contains(QString::number(senders)));
        QVERIFY(answersAServerCall());
        heldWithinBound();
        TypingIndicator::instance()->clear();
    }

    // Users joining one by one, one shared-object message per slot: the list follows each
    // one in order.
    void usersJoiningOneByOne()
    {
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        invoke("demo-student");
        WAIT_STATE("ConferenceState");
        QTRY_VERIFY(model()->users() && model()->users()->length() > 0);
        const int before = model()->users()->length();
        const int joining = 20000;
        rs->post("/users_so", QJsonObject{{"joinMany", QJsonObject{{"count", joining}, {"prefix", "g"}}}});
        QTRY_COMPARE_WITH_TIMEOUT(model()->users()->length(), before + joining, 300000);
        QVERIFY(answersAServerCall());
        // The 20,000 records the room really holds are about 27 MB of heap; what the allocator
        // keeps besides them after a join of that many varies by a few MB from run to run.
        heldWithinBound(-1, 40);

        // Front first (managers, askers), then raised hands, then names in collation order.
        QCollator collator{QLocale::system()};
        collator.setCaseSensitivity(Qt::CaseSensitive);
        BindableList *users = model()->users();
        int i = 0;
        while (i < users->length()) {
            const UserPtr u = vo::cast<User>(users->itemAt(i));
            if (!u->isManager() && !u->asking())
                break;
            ++i;
        }
        for (++i; i < users->length(); ++i) {
            const UserPtr a = vo::cast<User>(users->itemAt(i - 1));
            const UserPtr b = vo::cast<User>(users->itemAt(i));
            QVERIFY(!b->isManager() && !b->asking());
            const bool handA = a->emotion == 1, handB = b->emotion == 1;
            QVERIFY2(handA || !handB, qPrintable(b->username));
            if (handA == handB)
                QVERIFY2(collator.compare(a->username, b->username) <= 0,
                         qPrintable(a->username + " / " + b->username));
        }
    }

    // The media server stays away after a reconnection was asked for: retries wait 1 s,
    // then 2 s, ..., and a success starts the wait over.
    void reconnectRequiredThenServerUnreachable()
    {
        // Puts the retry timing in the test's hands: waits end when the clock is advanced, so
        // delays of several seconds are tested without sitting through them.
        ObjectTimerClock clock;
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        invoke("demo-student");
        WAIT_STATE("ConferenceState");
        // Set before the client is told to reconnect, so that its first attempt already finds the
        // server away.
        rs->setConnectBehaviour("down", "down");
        rs->callClient("SetCloseStatus", {"reconnectRequered"}, "all", true);
        QTRY_VERIFY_WITH_TIMEOUT(ConnectCommand::retryPending(), 30000);

        // Each round shows both sides of the delay. For 1000, advancing by 999 must bring no
        // request, and 1 more must bring exactly one.
        for (const int delay : {1000, 2000, 4000}) {
            const int asked = portalCount("GetServerData");
            QTest::qWait(300); // real time passes; only the retry's own clock counts
            clock.advance(delay - 1);
            QTest::qWait(100);
            QCOMPARE(portalCount("GetServerData"), asked);
            clock.advance(1);
            QTRY_COMPARE_WITH_TIMEOUT(portalCount("GetServerData"), asked + 1, 20000);
            // The next wait must have begun before the clock moves again, or the advance would
            // pass without counting towards it.
            QTRY_VERIFY_WITH_TIMEOUT(ConnectCommand::retryPending(), 30000);
        }
        // The value is one step ahead of the pending wait: after 1000, 2000 and 4000 a retry of
        // 8000 is already running, and 16000 would follow it. So 8000 is what the clock is
        // advanced by below.
        QCOMPARE(ConnectCommand::nextRetryDelay(), 16000);

        rs->setConnectBehaviour("accept", "accept");
        clock.advance(8000);
        WAIT_STATE("ConferenceState");
        QCOMPARE(ConnectCommand::nextRetryDelay(), 1000);
        QVERIFY(answersAServerCall());
        heldWithinBound();
    }

    void settingsStoreThatIsNoPlainFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("100 MB") << "huge";
    }

    void settingsStoreThatIsNoPlainFile()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        // Must come before the invocation, so that the client meets the prepared file when it
        // opens its settings.
        store::LocalStore::setBaseDirectory(dir.path());
        const QString file = dir.path() + "/zvSettings_so.json";
        // Opening a FIFO for reading normally blocks until somebody opens it for writing, and
        // nobody does here. A client that simply opened it would hang before the conference.
        if (kind == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        } else {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(100 << 20));
        }
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        invoke("demo-student");
        WAIT_STATE("ConferenceState");
        QVERIFY(answersAServerCall());
        heldWithinBound();
        // QDir lists a FIFO only with the System flag; without it the first row would find nothing
        // set aside.
        const QStringList aside =
            QDir(dir.path()).entryList({"zvSettings_so.json.corrupt-*"}, QDir::AllEntries | QDir::System);
        QCOMPARE(aside.size(), 1);
        QVERIFY(model()->userSettings_so());
        // The temporary directory is deleted when this function ends, so the store goes back to
        // the fixture's directory.
        store::LocalStore::setBaseDirectory(storeDir.path());
    }

    void roomIdStaysOneSegment_data()
    {
        QTest::addColumn<QString>("roomId");
        QTest::newRow("parent folders") << "a/../../x";
        QTest::newRow("query and fragment") << "r?app=other#f";
        QTest::newRow("dots") << "..";
    }

    void roomIdStaysOneSegment()
    {
        QFETCH(QString, roomId);
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        invoke("demo-student", roomId);
        WAIT_STATE("ConferenceState");
        // The last connect is the one looked at, since it belongs to the state just reached.
        const QJsonArray connects = rs->calls("connect");
        QVERIFY(!connects.isEmpty());
        const QJsonObject command = connects.last().toObject().value("commandObject").toObject();
        const QString app = command.value("app").toString();
        QVERIFY2(app.startsWith("zelvane/"), qPrintable(app));
        // "zelvane/" has 8 characters, so mid(8) is the room part. It may hold no slash of its
        // own, or the room id would spread over several segments.
        QVERIFY2(!app.mid(8).contains('/') && !app.contains('?') && !app.contains('#'), qPrintable(app));
        // Escaping must lose nothing: a/../../x may travel as a%2F..%2F..%2Fx, and decoding has to
        // give the same id back. The model keeps the plain form, as checked below.
        QCOMPARE(QUrl::fromPercentEncoding(app.mid(8).toUtf8()), roomId);
        const QString tcUrl = command.value("tcUrl").toString();
        QVERIFY2(!tcUrl.contains('?') && !tcUrl.contains('#'), qPrintable(tcUrl));
        QCOMPARE(model()->user()->roomID, roomId);
        QVERIFY(answersAServerCall());
        heldWithinBound();
    }
};

ZV_TEST_MAIN(TestHostile)
#include "tst_hostile.moc"
