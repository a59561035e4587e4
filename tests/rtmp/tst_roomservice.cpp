// The client against the project's room service: what nginx-rtmp does not speak (AMF3 calls
// and values both ways, server calls with results, shared-object sync, RTMPT, scripted
// refusals and silence).
#include "RoomService.h"
#include "TestRegistry.h"

#include "rtmp/MediaSource.h"
#include "rtmp/RtmpConnection.h"
#include "rtmp/RtmpStream.h"
#include "rtmp/SharedObject.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace rtmp;

namespace {

// Records every call; answers onBWCheck with 0 and "echo" with its first argument.
struct RecordingClient : Client
{
    // Kept in order of arrival. Tests poll it through has() and then look at the arguments.
    QList<QPair<QString, QVariantList>> calls;
    // The return value becomes the result sent to the server. Clearing `handled` makes the
    // connection answer with _error instead, which serverCallsWithResults checks with the name
    // "unknownHere".
    QVariant invoke(const QString &method, const QVariantList &args, bool *handled) override
    {
        calls.append({method, args});
        *handled = true;
        if (method == QLatin1String("onBWCheck"))
            return 0;
        if (method == QLatin1String("echo"))
            return args.value(0);
        if (method == QLatin1String("unknownHere")) {
            *handled = false;
            return {};
        }
        return {};
    }
    bool has(const QString &m) const
    {
        for (const auto &c : calls)
            if (c.first == m)
                return true;
        return false;
    }
};

// The records the service sends and answers, with whatever fields they carry.
testrec::Registry &registry()
{
    // Built on first use and kept until the program ends. Connections get only its address through
    // setClassRegistry, so it has to outlive every one of them.
    static testrec::Registry reg = [] {
        testrec::Registry r;
        for (const char *name : {"User", "UserVideoData", "ChatMessage"})
            r.defineOpen(QString::fromLatin1(name));
        return r;
    }();
    return reg;
}

// The typed user that the tests pass as first connect argument. `id` matters beyond the record:
// the service lists its sessions by it and uses it as the participant's key in users_so. The two
// roles and the bandwidth of 512 are compared in connectCarriesAppTcUrlAndTypedUser, so change
// them together.
QVariant user(const QString &id, const QString &name)
{
    return registry().record("User",
                             {{"objectClassName", QVariant::fromValue(nullptr)},
                              {"ID", id},
                              {"roomID", "room42"},
                              {"isGuest", false},
                              {"hasCamera", true},
                              {"username", name},
                              {"roles", QVariantList{"lector", "admin"}},
                              {"bandWidth", 512}});
}

} // namespace

// One service process is shared by the whole class: initTestCase starts it, and init brings it
// back to a known state before each test and each data row. What a test scripts on the service
// (answers, connect modes, users_so entries) is posted over its HTTP side, and what the client
// sent is read back there as JSON. users_so is cleared by the tests that depend on its content.
class TestRoomService : public QObject
{
    Q_OBJECT

    RoomService m_service;

    // Both schemes lead to the same application and room and differ only in the port, so a test
    // can run over either one by its data row.
    QString url(const QString &scheme) const
    {
        return QStringLiteral("%1://127.0.0.1:%2/zelvane/room42")
            .arg(scheme)
            .arg(scheme == "rtmpt" ? m_service.rtmptPort() : m_service.rtmpPort());
    }

    // Connects and waits for the first report. False means that nothing came within 10 s or that
    // the first code was not Success. Whatever has to be in place for the connect command, such as
    // the client object or the object encoding, must be set before calling this.
    bool open(RtmpConnection &c, const QString &scheme, const QVariantList &args)
    {
        // Set before connecting, because the connect arguments may already hold typed records.
        c.setClassRegistry(&registry());
        // The spy exists before connect() is called, so a report made at once is not missed. It
        // ends with this function, and later reports need a spy of their own.
        QSignalSpy status(&c, &RtmpConnection::netStatus);
        c.connect(url(scheme), args);
        if (!status.wait(10000))
            return false;
        return status.first().at(0).toString() == "NetConnection.Connect.Success";
    }

    QJsonArray calls(const QString &method)
    {
        // With typed=1 the service marks values that plain JSON would blur: `$class` for typed
        // objects, `$double`, `$bytes` and `$date`. The checks on argument types rely on these
        // markers.
        return m_service.get("/calls?typed=1&method=" + method).toArray();
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips every test of the class, so a machine without Python
        // reports a skip and not a row of failures.
        if (QStandardPaths::findExecutable("python3").isEmpty())
            QSKIP("python3 not installed");
        QVERIFY2(m_service.start(), qPrintable(m_service.errorString()));
    }

    // The service's live sessions, of one user or of all.
    qsizetype aliveSessions(const QString &userId = QString())
    {
        // Stands among the slots, but QtTest does not run it as a test because it returns a value.
        const QJsonArray clients = m_service.get("/clients").toArray();
        // A null id, the default, counts every live session. An empty but non-null id would be a
        // filter and match only sessions without a user id.
        return std::count_if(clients.begin(), clients.end(), [&userId](const QJsonValue &c) {
            const QJsonObject o = c.toObject();
            return o.value("alive").toBool() && (userId.isNull() || o.value("userId").toString() == userId);
        });
    }

    // QtTest calls this before each test and again before each data row. The order matters: the
    // old sessions have to end first, or they could still add calls and events after the reset.
    // The accept mode comes last, so that a refusal scripted by an earlier row does not carry
    // over.
    void init()
    {
        // Calls to every client reach only this test's: the sessions of earlier tests are gone.
        QTRY_COMPARE_WITH_TIMEOUT(aliveSessions(), 0, 20000);
        m_service.post("/reset", QJsonObject{});
        m_service.post("/connect", QJsonObject{{"mode", "accept"}});
    }

    void connectCarriesAppTcUrlAndTypedUser_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("rtmp") << "rtmp";
        QTest::newRow("rtmpt") << "rtmpt";
    }

    void connectCarriesAppTcUrlAndTypedUser()
    {
        QFETCH(QString, scheme);
        RtmpConnection c;
        // The name is Cyrillic on purpose: it has to pass through AMF and JSON as UTF-8 and come
        // back the same.
        QVERIFY(open(c, scheme, {user("u1", "Анна"), QStringLiteral("http://127.0.0.1/portal")}));
        QVERIFY(c.connected());
        const QJsonArray connects = calls("connect");
        // Exactly one, as init has emptied the service's records and this is the only connection
        // since.
        QCOMPARE(connects.size(), 1);
        const QJsonObject entry = connects.first().toObject();
        const QJsonObject cmd = entry.value("commandObject").toObject();
        // The app is the path without its leading slash, room included, while tcUrl repeats the
        // address as it was given.
        QCOMPARE(cmd.value("app").toString(), QStringLiteral("zelvane/room42"));
        QCOMPARE(cmd.value("tcUrl").toString(), url(scheme));
        // The encoding is 3 without setObjectEncoding having been called. It arrives marked as a
        // double, the only number type AMF0 has, and the connect command is written in AMF0.
        QCOMPARE(cmd.value("objectEncoding").toObject().value("$double").toDouble(), 3.0);
        // The arguments that follow the command object, in the order in which they were given to
        // connect().
        const QJsonArray args = entry.value("args").toArray();
        QCOMPARE(args.size(), 2);
        const QJsonObject u = args.at(0).toObject();
        QCOMPARE(u.value("$class").toString(), QStringLiteral("User"));
        QCOMPARE(u.value("ID").toString(), QStringLiteral("u1"));
        QCOMPARE(u.value("username").toString(), QStringLiteral("Анна"));
        QCOMPARE(u.value("bandWidth").toInt(), 512);
        QCOMPARE(u.value("roles").toArray().size(), 2);
        QCOMPARE(args.at(1).toString(), QStringLiteral("http://127.0.0.1/portal"));

        // Created after the connection stands, so it counts only the closing. Nothing is waited
        // for between close() and the check: the Closed report must come during the call itself.
        QSignalSpy closed(&c, &RtmpConnection::netStatus);
        c.close();
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed.first().at(0).toString(), QStringLiteral("NetConnection.Connect.Closed"));
    }

    // The server's session ends with the client's connection, whether it is closed or
    // destroyed; over the tunnel the close request must still reach the server.
    void sessionEndsWithTheConnection_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<bool>("destroyed");
        for (const char *scheme : {"rtmp", "rtmpt"}) {
            // Each scheme runs twice, once ended by close() and once by the destructor, since both
            // have to tell the server.
            QTest::addRow("%s, closed", scheme) << scheme << false;
            QTest::addRow("%s, destroyed", scheme) << scheme << true;
        }
    }

    void sessionEndsWithTheConnection()
    {
        QFETCH(QString, scheme);
        QFETCH(bool, destroyed);
        // The id differs from row to row, so a session left by another row cannot be counted as
        // this one.
        const QString id = QStringLiteral("leaving-%1-%2").arg(scheme).arg(destroyed);
        // Held by pointer so that the test can destroy the connection at a chosen point and go on
        // asking the service afterwards.
        auto c = std::make_unique<RtmpConnection>();
        QVERIFY(open(*c, scheme, {user(id, "Leaving"), QStringLiteral("p")}));
        // The session must be seen alive first. Otherwise the count of 0 below could be met by a
        // session that had never been listed.
        QTRY_COMPARE_WITH_TIMEOUT(aliveSessions(id), 1, 10000);
        // reset() runs the destructor with no close() before it. Over the tunnel the farewell is
        // an HTTP request of its own, which must still get out although the object that sends it
        // is going away.
        if (destroyed)
            c.reset();
        else
            c->close();
        QTRY_COMPARE_WITH_TIMEOUT(aliveSessions(id), 0, 10000);
    }

    // AMF3 values both ways: the call's arguments as the service decoded them, and its
    // scripted answer as the client decoded it.
    void amf3CallsBothWays_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("rtmp") << "rtmp";
        QTest::newRow("rtmpt") << "rtmpt";
    }

    void amf3CallsBothWays()
    {
        QFETCH(QString, scheme);
        // The answer is scripted before the call is made. `$class` makes the service send it as a
        // typed UserVideoData record instead of a plain object.
        m_service.post("/scenario",
                       QJsonObject{{"callAnswers",
                                    QJsonObject{{"test.Answer",
                                                 QJsonObject{{"$class", "UserVideoData"},
                                                             {"userId", "u7"},
                                                             {"streamName", "cam_u7"},
                                                             {"allowedBandwidth", 256}}}}}});
        RtmpConnection c;
        QVERIFY(open(c, scheme, {user("u2", "Boris"), QStringLiteral("p")}));
        QVariant result;
        bool got = false;
        // The odd 123 ms show that the date keeps its milliseconds on the way.
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
        // One argument for each kind of value. The three large integers sit on the edges of the
        // signed 29-bit range: 2^28 - 1 and -2^28 are the last that fit, 2^28 is the first that
        // does not.
        c.call("test.Answer",
               {user("u2", "Boris"), 268435455, -268435456, 268435456, 1.5, QString("текст"), true,
                QVariant::fromValue(nullptr), QVariantList{1, "a"}, QVariantMap{{"k", "v"}},
                QByteArray("\x00\x01\xFF", 3), when},
               [&](const QVariant &r) {
                   // The flag is separate from the value, so an empty result would still count as
                   // an answer and then fail in the checks below with its type name.
                   result = r;
                   got = true;
               });
        QTRY_VERIFY_WITH_TIMEOUT(got, 10000);
        // The cast yields nothing if the answer was not decoded as a record, and the failure
        // message then names the type that did arrive.
        auto rec = testrec::cast(result);
        QVERIFY2(rec, result.typeName());
        QCOMPARE(rec->cls->name, QStringLiteral("UserVideoData"));
        QCOMPARE(rec->get("userId").toString(), QStringLiteral("u7"));
        QCOMPARE(rec->get("streamName").toString(), QStringLiteral("cam_u7"));
        QCOMPARE(rec->get("allowedBandwidth").toInt(), 256);

        const QJsonArray entries = calls("test.Answer");
        QCOMPARE(entries.size(), 1);
        const QJsonObject e = entries.first().toObject();
        // Type 17 is the AMF3 command message. With object encoding 0 the same call goes out as
        // type 20, which amf0Encoding checks.
        QCOMPARE(e.value("messageType").toInt(), 17);
        const QJsonArray a = e.value("args").toArray();
        QCOMPARE(a.size(), 12);
        QCOMPARE(a.at(0).toObject().value("$class").toString(), QStringLiteral("User"));
        // Integers inside the signed 29-bit range travel as AMF3 integers, others as doubles.
        QCOMPARE(a.at(1).toInt(), 268435455);
        QCOMPARE(a.at(2).toInt(), -268435456);
        // One above the range, so the integer was written as a double, and the marker shows it.
        // The value itself is unchanged.
        QCOMPARE(a.at(3).toObject().value("$double").toDouble(), 268435456.0);
        QCOMPARE(a.at(4).toObject().value("$double").toDouble(), 1.5);
        QCOMPARE(a.at(5).toString(), QStringLiteral("текст"));
        QCOMPARE(a.at(6).toBool(), true);
        QVERIFY(a.at(7).isNull());
        QCOMPARE(a.at(8).toArray().size(), 2);
        QCOMPARE(a.at(9).toObject().value("k").toString(), QStringLiteral("v"));
        // The base64 form of the bytes 00 01 FF. The zero byte inside shows that the array is not
        // cut off at a terminator.
        QCOMPARE(a.at(10).toObject().value("$bytes").toString(), QStringLiteral("AAH/"));
        QCOMPARE(qint64(a.at(11).toObject().value("$date").toDouble()), when.toMSecsSinceEpoch());

        // Fire-and-forget: sent with transaction 0, nothing comes back to wait for.
        c.call("chat.ClearChat", {});
        // Without a handler there is no answer to wait for, so the service's record is polled
        // until the call shows up.
        QTRY_COMPARE_WITH_TIMEOUT(calls("chat.ClearChat").size(), 1, 10000);
        QCOMPARE(calls("chat.ClearChat").first().toObject().value("txn").toInt(), 0);
    }

    // objectEncoding 0: calls go as AMF0 commands (type 20) and answers are read as AMF0.
    void amf0Encoding()
    {
        m_service.post("/scenario",
                       QJsonObject{{"callAnswers", QJsonObject{{"test.Plain", QJsonObject{{"a", 1.5}}}}}});
        RtmpConnection c;
        // Has to come before open(), because the encoding is announced in the connect command and
        // then holds for the whole connection.
        c.setObjectEncoding(0);
        // The argument is a plain string here, so no typed record takes part in this test.
        QVERIFY(open(c, "rtmp", {QStringLiteral("guest")}));
        QCOMPARE(calls("connect")
                     .first()
                     .toObject()
                     .value("commandObject")
                     .toObject()
                     .value("objectEncoding")
                     .toObject()
                     .value("$double")
                     .toDouble(),
                 0.0);
        QVariant result;
        // `result` stays invalid until the handler has run, which is what the wait below looks
        // for.
        c.call("test.Plain", {QVariantMap{{"k", "v"}}, QString("s")}, [&](const QVariant &r) { result = r; });
        QTRY_VERIFY_WITH_TIMEOUT(result.isValid(), 10000);
        QCOMPARE(result.toMap().value("a").toDouble(), 1.5);
        // The call was answered before this line, so its record is already there and can be read
        // without polling.
        const QJsonObject e = calls("test.Plain").first().toObject();
        QCOMPARE(e.value("messageType").toInt(), 20);
        QCOMPARE(e.value("args").toArray().at(0).toObject().value("k").toString(), QStringLiteral("v"));
        QCOMPARE(e.value("args").toArray().at(1).toString(), QStringLiteral("s"));
    }

    // The server calls the client object by name; results go back as _result, unknown
    // methods as _error; onBWCheck answers 0.
    void serverCallsWithResults_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("rtmp") << "rtmp";
        QTest::newRow("rtmpt") << "rtmpt";
    }

    void serverCallsWithResults()
    {
        QFETCH(QString, scheme);
        RtmpConnection c;
        RecordingClient client;
        // Set before connecting, so that a call the server makes right after accepting already
        // finds its receiver.
        c.setClient(&client);
        QVERIFY(open(c, scheme, {user("u3", "Vera"), QStringLiteral("p")}));
        m_service.post("/call", QJsonObject{{"method", "onBWCheck"}, {"args", QJsonArray{1, 2}}});
        // The argument travels to the client as a typed User and comes back as the result of
        // "echo", so one call checks decoding and encoding of a record.
        m_service.post("/call",
                       QJsonObject{{"method", "echo"},
                                   {"args", QJsonArray{QJsonObject{{"$class", "User"}, {"ID", "x9"}}}}});
        m_service.post("/call", QJsonObject{{"method", "unknownHere"}});
        // Sent with no answer expected, so it leaves nothing in the service's results and has to
        // be looked for in the client's own record.
        m_service.post("/call",
                       QJsonObject{{"method", "SetCloseStatus"},
                                   {"args", QJsonArray{"statusBanned"}},
                                   {"expectResult", false}});
        QJsonArray results;
        // Three results and not four, since SetCloseStatus asks for none. The list is fetched anew
        // on each try, and `results` keeps the last one for the checks below.
        QTRY_VERIFY_WITH_TIMEOUT((results = m_service.get("/results?typed=1").toArray()).size() >= 3, 10000);
        QMap<QString, QJsonObject> byMethod;
        // Keyed by method, so the checks do not depend on the order in which the answers came in.
        for (const auto &r : results)
            byMethod.insert(r.toObject().value("method").toString(), r.toObject());
        QCOMPARE(byMethod["onBWCheck"].value("kind").toString(), QStringLiteral("_result"));
        QCOMPARE(byMethod["onBWCheck"].value("value").toDouble(), 0.0);
        QCOMPARE(byMethod["echo"].value("kind").toString(), QStringLiteral("_result"));
        QCOMPARE(byMethod["echo"].value("value").toObject().value("$class").toString(),
                 QStringLiteral("User"));
        QCOMPARE(byMethod["echo"].value("value").toObject().value("ID").toString(), QStringLiteral("x9"));
        QCOMPARE(byMethod["unknownHere"].value("kind").toString(), QStringLiteral("_error"));
        QTRY_VERIFY_WITH_TIMEOUT(client.has("SetCloseStatus"), 10000);
        // The arguments are checked as the client received them: a typed object has to reach
        // invoke() as a record, not as a plain map.
        for (const auto &call : client.calls) {
            if (call.first == "echo") {
                auto rec = testrec::cast(call.second.value(0));
                QVERIFY(rec);
                QCOMPARE(rec->get("ID").toString(), QStringLiteral("x9"));
            }
            if (call.first == "SetCloseStatus")
                QCOMPARE(call.second.value(0).toString(), QStringLiteral("statusBanned"));
        }
        // The server's window and peer bandwidth were taken; the client raised its chunk size.
        bool window = false, chunk = false;
        // The events are fetched once and searched whole, as either of the two may come first and
        // others may lie between them. Each flag stays set once its event has been seen.
        for (const auto &e : m_service.get("/events").toArray()) {
            const QJsonObject o = e.toObject();
            window = window
                || (o.value("event").toString() == "client-window" && o.value("size").toInt() == 2500000);
            chunk = chunk
                || (o.value("event").toString() == "client-chunk-size" && o.value("size").toInt() == 4096);
        }
        QVERIFY(window);
        QVERIFY(chunk);
        // A ping of the server is answered.
        m_service.post("/ping", QJsonObject{});
        // The lambda is called on every try and fetches the events again, so the answer may arrive
        // at any moment within 10 s. User control type 7 is the ping response.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const auto &e : m_service.get("/events").toArray())
                    if (e.toObject().value("event").toString() == "client-user-control"
                        && e.toObject().value("type").toInt() == 7)
                        return true;
                return false;
            }(),
            10000);
    }

    // users_so: joined over the connection, one sync per server update with the whole data.
    void sharedObjectSync_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("rtmp") << "rtmp";
        QTest::newRow("rtmpt") << "rtmpt";
    }

    void sharedObjectSync()
    {
        QFETCH(QString, scheme);
        // Entries left by an earlier test would come with the first sync, so the object is emptied
        // before the client joins.
        m_service.post("/users_so", QJsonObject{{"clear", true}});
        RtmpConnection c;
        QVERIFY(open(c, scheme, {user("u4", "Galina"), QStringLiteral("p")}));
        // getRemote() hands over a raw pointer, and the test takes ownership of it here.
        std::unique_ptr<SharedObject> so(SharedObject::getRemote("users_so", &c, false));
        // Asking by address gives the same object as asking by connection. There is one instance
        // for a name and an address, not one for each request.
        QCOMPARE(SharedObject::getRemote("users_so", c.uri(), false), so.get());
        support::SlotMap dataAtSync;
        QList<QVariantList> syncs;
        // The data is copied inside the signal, so the checks below see what a listener would see
        // at that moment. Read later from the object, it could already hold the next update.
        connect(so.get(), &SharedObject::sync, this, [&](const QVariantList &changes) {
            syncs.append(changes);
            dataAtSync = so->data();
        });
        QVERIFY(so->connect(&c));
        QTRY_VERIFY_WITH_TIMEOUT(!syncs.isEmpty(), 10000);
        // The test never adds u4: the service enters each connected participant under the user's
        // ID. This may come with a later sync than the first one, hence the second wait.
        QTRY_VERIFY_WITH_TIMEOUT(dataAtSync.contains("u4"), 10000);
        auto own = testrec::cast(dataAtSync.value("u4"));
        QVERIFY(own);
        QCOMPARE(own->cls->name, QStringLiteral("User"));
        QCOMPARE(own->get("username").toString(), QStringLiteral("Galina"));

        // Another participant arrives, changes, and leaves.
        const int before = syncs.size();
        m_service.post(
            "/users_so",
            QJsonObject{{"key", "u5"},
                        {"value", QJsonObject{{"$class", "User"}, {"ID", "u5"}, {"username", "Dmitri"}}}});
        // An exact count: one update on the server must give one sync. Two syncs for the same
        // change would overshoot and fail here.
        QTRY_COMPARE_WITH_TIMEOUT(syncs.size(), before + 1, 10000);
        QCOMPARE(syncs.last().size(), 1);
        QCOMPARE(syncs.last().first().toMap().value("code").toString(), QStringLiteral("change"));
        QCOMPARE(syncs.last().first().toMap().value("name").toString(), QStringLiteral("u5"));
        QVERIFY(dataAtSync.contains("u4"));
        // The snapshot holds both participants although the change list named only u5: the list
        // carries what changed, data() the whole state.
        QCOMPARE(testrec::cast(dataAtSync.value("u5"))->get("username").toString(), QStringLiteral("Dmitri"));

        // Only one field of the record is altered on the server. The client gets this as one more
        // sync, and u5 must then show the new field.
        m_service.post("/users_so", QJsonObject{{"key", "u5"}, {"patch", QJsonObject{{"emotion", 1}}}});
        QTRY_COMPARE_WITH_TIMEOUT(syncs.size(), before + 2, 10000);
        QCOMPARE(testrec::cast(dataAtSync.value("u5"))->get("emotion").toInt(), 1);

        m_service.post("/users_so", QJsonObject{{"remove", "u5"}});
        QTRY_COMPARE_WITH_TIMEOUT(syncs.size(), before + 3, 10000);
        // A removed slot is reported with the code "delete" and is already gone from the data when
        // the signal comes.
        QCOMPARE(syncs.last().first().toMap().value("code").toString(), QStringLiteral("delete"));
        QVERIFY(!dataAtSync.contains("u5"));
        QVERIFY(dataAtSync.contains("u4"));
        c.close();
    }

    void sharedObjectDataLimits_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("chars");  // of each slot's user name
        QTest::addColumn<int>("rounds"); // the same slots filled again
        QTest::addColumn<QString>("refusal");
        // A single value of 600000 characters is refused for itself, whatever room the object as a
        // whole still has.
        QTest::newRow("a slot over its limit") << 1 << 600000 << 1 << "slot's limit";
        // 60 slots of 450000 characters make 27 million. Each slot passes its own limit, and only
        // their sum is too much.
        QTest::newRow("slots over the object's limit") << 60 << 450000 << 1 << "its data over the limit";
        // 30 slots filled twice send the same 27 million characters as the row above but hold only
        // 13.5 million at a time. If a replaced value did not give back its share, the second
        // round would be refused.
        QTest::newRow("slots replaced in place") << 30 << 450000 << 2 << "";
    }

    // Values that would hold more than a slot or the object may are refused with an error
    // status; what was taken stays, and a replaced value gives back its share.
    void sharedObjectDataLimits()
    {
        QFETCH(int, count);
        QFETCH(int, chars);
        QFETCH(int, rounds);
        QFETCH(QString, refusal);
        m_service.post("/users_so", QJsonObject{{"clear", true}});
        // Later connections would get all of it at once.
        const auto clear = qScopeGuard([this] { m_service.post("/users_so", QJsonObject{{"clear", true}}); });
        RtmpConnection c;
        // Needed for its "echo" answer, which the test uses to tell when the client has worked
        // through all the updates.
        RecordingClient client;
        c.setClient(&client);
        QVERIFY(open(c, "rtmp", {user("own", "Own"), QStringLiteral("p")}));
        std::unique_ptr<SharedObject> so(SharedObject::getRemote("users_so", &c, false));
        QSignalSpy status(so.get(), &SharedObject::netStatus);
        QVERIFY(so->connect(&c));
        // The participant's own slot has to be in before the filling starts, so that its presence
        // at the end shows that refusals leave earlier data alone.
        QTRY_VERIFY_WITH_TIMEOUT(so->data().contains("own"), 10000);

        const QJsonObject value{{"$class", "User"}, {"username", QString(chars, QLatin1Char('x'))}};
        // Each round writes the same keys, so the second one replaces values and adds no slots.
        for (int round = 0; round < rounds; ++round)
            QVERIFY(!m_service.fillUsersSo(count, value, 10).isEmpty());
        // Answered after every message sent before it has been taken in.
        const int answered = m_service.results("echo").size();
        m_service.post("/call", QJsonObject{{"method", "echo"}, {"args", QJsonArray{"after"}}});
        // Compared with the earlier count, so only the answer to this echo ends the wait. The
        // minute allows for the megabytes that go ahead of it on the same connection.
        QTRY_VERIFY_WITH_TIMEOUT(m_service.results("echo").size() > answered, 60000);
        // Refusing a value must not cost the connection.
        QVERIFY(c.connected());

        int held = 0;
        // Counts the slots g0, g1 and so on that were taken. contains() adds 1 or 0.
        for (int i = 0; i < count; ++i)
            held += so->data().contains(QStringLiteral("g%1").arg(i));
        QVERIFY(so->data().contains("own"));
        // An empty refusal marks the row in which everything has to fit: no status at all and
        // every slot present.
        if (refusal.isEmpty()) {
            QCOMPARE(status.size(), 0);
            QCOMPARE(held, count);
            return;
        }
        QVERIFY(!status.isEmpty());
        QCOMPARE(status.first().at(0).toString(), QStringLiteral("SharedObject.DataLimit"));
        QCOMPARE(status.first().at(1).toMap().value("level").toString(), QStringLiteral("error"));
        QVERIFY2(status.first().at(1).toMap().value("description").toString().contains(refusal),
                 qPrintable(status.first().at(1).toMap().value("description").toString()));
        QVERIFY2(held < count, qPrintable(QString::number(held)));
        // With 60 slots, between 31 and 59 must have been kept. With a single slot, the check
        // above already requires that none was.
        QVERIFY2(count == 1 || held > count / 2, qPrintable(QString::number(held))); // the first ones fit
    }

    // Joined from inside the Success report (as room entry does), before connecting, and
    // again after a reconnection of the same connection: one "use" per join, data again.
    void sharedObjectJoinTimingAndReconnect()
    {
        RtmpConnection c;
        c.setClassRegistry(&registry());
        // Bound to an address and to no connection, as an object is when it is asked for before
        // connecting.
        std::unique_ptr<SharedObject> early(SharedObject::getRemote("other_so", url("rtmp"), false));
        // Made for an address: a connection to another address (or none yet) is refused.
        QVERIFY(!early->connect(&c));
        std::unique_ptr<SharedObject> so;
        QList<QVariantList> syncs;
        // Runs at every Success, so the object is created on the first one only, and on the
        // reconnection the same object just joins again. Joining here, inside the report, is the
        // early moment under test.
        connect(&c, &RtmpConnection::netStatus, this, [&](const QString &code) {
            if (code != "NetConnection.Connect.Success")
                return;
            if (!so) {
                so.reset(SharedObject::getRemote("users_so", &c, false));
                connect(so.get(), &SharedObject::sync, this, [&](const QVariantList &l) { syncs << l; });
            }
            so->connect(&c);
        });
        // Connected after the lambda above, so when the spy has its entry the join has already
        // been made.
        QSignalSpy status(&c, &RtmpConnection::netStatus);
        c.connect(url("rtmp"), {user("u9", "H"), QStringLiteral("p")});
        QVERIFY(status.wait(10000));
        QTRY_VERIFY_WITH_TIMEOUT(!syncs.isEmpty() && so->data().contains("u9"), 10000);
        // Counts the messages for users_so that contain event 1, the "use" a client sends to join.
        // One message may carry several events, so the list is searched.
        auto uses = [&] {
            int n = 0;
            for (const auto &e : m_service.get("/events").toArray()) {
                const QJsonObject o = e.toObject();
                if (o.value("event").toString() == "client-so" && o.value("name").toString() == "users_so"
                    && o.value("events").toArray().contains(QJsonValue(1)))
                    ++n;
            }
            return n;
        };
        // A second, unwanted "use" would need a moment to reach the service, so the count is taken
        // only after a pause.
        QTest::qWait(200);
        QCOMPARE(uses(), 1);
        QVERIFY(so->isConnected());

        c.close();
        // The object follows its connection at once, with no event loop in between.
        QVERIFY(!so->isConnected());
        // The object still holds the data of the first join, so looking for u9 alone would prove
        // nothing. A new sync has to arrive first.
        const int before = syncs.size();
        c.connect(url("rtmp"), {user("u9", "H"), QStringLiteral("p")});
        QTRY_VERIFY_WITH_TIMEOUT(syncs.size() > before, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(so->data().contains("u9"), 10000);
        // Two in all, as the service's events are not reset within a test: one for each of the two
        // joins.
        QCOMPARE(uses(), 2);
        c.close();
    }

    // Only an explicit refusal by the server gives Rejected. Silence, a dropped connection and a
    // tunnel that does not work all end as Failed.
    void scriptedRefusals_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("code");
        QTest::newRow("rtmp silent") << "rtmp"
                                     << "silent"
                                     << "NetConnection.Connect.Failed";
        QTest::newRow("rtmpt silent") << "rtmpt"
                                      << "silent"
                                      << "NetConnection.Connect.Failed";
        QTest::newRow("rtmpt deaf") << "rtmpt"
                                    << "deaf"
                                    << "NetConnection.Connect.Failed";
        QTest::newRow("rtmp reject") << "rtmp"
                                     << "reject"
                                     << "NetConnection.Connect.Rejected";
        QTest::newRow("rtmpt reject") << "rtmpt"
                                      << "reject"
                                      << "NetConnection.Connect.Rejected";
        QTest::newRow("rtmp close") << "rtmp"
                                    << "close"
                                    << "NetConnection.Connect.Failed";
        QTest::newRow("rtmpt down") << "rtmpt"
                                    << "down"
                                    << "NetConnection.Connect.Failed";
    }

    void scriptedRefusals()
    {
        QFETCH(QString, scheme);
        QFETCH(QString, mode);
        QFETCH(QString, code);
        // The mode is posted under the name of the scheme that the row uses. init() has set the
        // accepting mode before this.
        m_service.post("/connect", QJsonObject{{scheme, mode}});
        RtmpConnection c;
        c.setClassRegistry(&registry());
        // Short, so that the silent rows end soon. The 6 s checked below leave room for this timer
        // and a slow machine, but not for a long default.
        c.setConnectTimeoutMs(1500);
        QSignalSpy status(&c, &RtmpConnection::netStatus);
        QElapsedTimer t;
        t.start();
        c.connect(url(scheme), {user("u6", "E"), QStringLiteral("p")});
        QVERIFY(status.wait(10000));
        QCOMPARE(status.first().at(0).toString(), code);
        QVERIFY(t.elapsed() < 6000);
        // A late second report, for instance from the timer after a rejection, would show up in
        // this pause.
        QTest::qWait(200);
        QCOMPARE(status.size(), 1);
        QVERIFY(!c.connected());
    }

    void serverCloseReportsClosed_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("rtmp") << "rtmp";
        QTest::newRow("rtmpt") << "rtmpt";
    }

    void serverCloseReportsClosed()
    {
        QFETCH(QString, scheme);
        RtmpConnection c;
        QVERIFY(open(c, scheme, {user("u8", "F"), QStringLiteral("p")}));
        // Both spies start after open(), so neither the Success report nor the change to connected
        // is counted.
        QSignalSpy status(&c, &RtmpConnection::netStatus);
        QSignalSpy flag(&c, &RtmpConnection::connectedChanged);
        m_service.post("/close", QJsonObject{});
        QTRY_VERIFY_WITH_TIMEOUT(!status.isEmpty(), 10000);
        QCOMPARE(status.first().at(0).toString(), QStringLiteral("NetConnection.Connect.Closed"));
        // One change only: the flag must not flicker or be signalled again while the connection is
        // taken down.
        QCOMPARE(flag.size(), 1);
        QVERIFY(!c.connected());
        bool ran = false;
        // A call after the server has closed is dropped just like one before connecting, and its
        // handler is never run.
        c.call("init.GetRoomData", {}, [&](const QVariant &) { ran = true; });
        QTest::qWait(100);
        QVERIFY(!ran);
    }

    // One participant publishes, another plays: media and the server's stream codes
    // (InsufficientBW included) arrive at the player.
    void publishAndPlay_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("rtmp") << "rtmp";
        QTest::newRow("rtmpt") << "rtmpt";
    }

    void publishAndPlay()
    {
        QFETCH(QString, scheme);
        // The publisher uses rtmp in both rows. The scheme of the row applies to the player, so it
        // is the receiving side that is tried over the tunnel.
        RtmpConnection pub, player;
        QVERIFY(open(pub, "rtmp", {user("p1", "Pub"), QStringLiteral("p")}));
        QVERIFY(open(player, scheme, {user("p2", "Play"), QStringLiteral("p")}));
        RtmpStream out(&pub);
        MediaSource mic;
        out.attachAudio(&mic);
        QSignalSpy outStatus(&out, &RtmpStream::netStatus);
        out.publish("mic_p1-live", "live");
        // Playing starts only after the publication has been confirmed, so the player finds the
        // name live.
        QTRY_VERIFY_WITH_TIMEOUT(!outStatus.isEmpty(), 10000);
        QCOMPARE(outStatus.first().at(0).toString(), QStringLiteral("NetStream.Publish.Start"));

        RtmpStream in(&player);
        QSignalSpy inStatus(&in, &RtmpStream::netStatus);
        QSignalSpy audio(&in, &RtmpStream::audioMessage);
        QSignalSpy video(&in, &RtmpStream::videoMessage);
        in.play("mic_p1-live");
        // Searches every report so far, as the code looked for may come between others and need
        // not be the first or the last.
        auto hasCode = [&](const QString &code) {
            for (const auto &a : inStatus)
                if (a.at(0).toString() == code)
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(hasCode("NetStream.Play.Start"), 10000);
        const QByteArray frame("\xB2\x01\x02\x03", 4);
        // Audio goes through the attached source and video straight into the stream, both with
        // timestamps 1000, 1020 and so on up to 1080. Each video message has 5003 bytes, more than
        // the chunk size of 4096 the client announces, so it travels in two chunks.
        for (quint32 i = 0; i < 5; ++i) {
            emit mic.audioFrame(1000 + i * 20, frame);
            out.sendVideo(1000 + i * 20, QByteArray("\x22\x00\x00", 3) + QByteArray(5000, char(i)));
        }
        QTRY_COMPARE_WITH_TIMEOUT(audio.size(), 5, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(video.size(), 5, 10000);
        QCOMPARE(audio.last().at(1).toByteArray(), frame);
        QCOMPARE(video.last().at(1).toByteArray().size(), 5003);
        // Only the distance is compared, 1080 - 1000 = 80. The test does not depend on where the
        // player's clock starts.
        QCOMPARE(audio.last().at(0).toUInt() - audio.first().at(0).toUInt(), 80u);

        // More than the server's acknowledgement window (2.5 MB) reaches the player, which
        // acknowledges it.
        const QByteArray big = QByteArray("\x22\x00\x00", 3) + QByteArray(20000, 'v');
        // 150 messages of 20003 bytes are 3000450 bytes, enough to pass the window of 2500000
        // once.
        for (quint32 i = 0; i < 150; ++i)
            out.sendVideo(2000 + i * 40, big);
        // The 5 video messages from before and these 150. None may be dropped, however fast they
        // were sent.
        QTRY_COMPARE_WITH_TIMEOUT(video.size(), 155, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const auto &e : m_service.get("/events").toArray()) {
                    const QJsonObject o = e.toObject();
                    if (o.value("event").toString() == "client-ack" && o.value("bytes").toDouble() >= 2500000)
                        return true;
                }
                return false;
            }(),
            10000);

        // The service is told to send this code for the stream by its name, as a real shortage of
        // bandwidth cannot be produced on the local machine.
        m_service.post("/stream/status",
                       QJsonObject{{"name", "mic_p1-live"},
                                   {"code", "NetStream.Play.InsufficientBW"},
                                   {"level", "warning"}});
        QTRY_VERIFY_WITH_TIMEOUT(hasCode("NetStream.Play.InsufficientBW"), 10000);

        // The publisher stops first, while the player is still subscribed. Closed the other way
        // round, nobody would be left to get the UnpublishNotify.
        out.close();
        QTRY_VERIFY_WITH_TIMEOUT(hasCode("NetStream.Play.UnpublishNotify"), 10000);
        in.close();
        pub.close();
        player.close();
    }
};

QTEST_GUILESS_MAIN(TestRoomService)
#include "tst_roomservice.moc"
