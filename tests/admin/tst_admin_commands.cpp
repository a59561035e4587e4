// Room administration, emotions and full screen: the server's photo-card switch, the
// manager's requests to the media server, and the active-rooms request to the portal,
// all against the room service.
#include "Lang.h"
#include "adapters/CallbackAdapter.h"
#include "controllers/AdminController.h"
#include "controllers/MainController.h"
#include "events/admin/AdminEvent.h"
#include "events/admin/EmotionEvent.h"
#include "events/local/FullScreenEvent.h"
#include "model/DataLocator.h"
#include "vo/Records.h"

#include "ModelWatch.h"
#include "RoomService.h"

#include "http/XmlAnswer.h"
#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

// Runs the admin, emotion and full screen events against one live connection to a room service
// started in the same process. initTestCase() starts the service, connects, and puts the
// connection and the user's ids into the shared model. After that each test dispatches an event
// and looks at what the service recorded, what changed in the model, or both. Model and service
// outlive a single test, so init() puts them back before each one. A test that expects nothing to
// be sent dispatches a second event that does send, and counts the calls once that one has
// arrived.
class TestAdminCommands : public QObject
{
    Q_OBJECT

    RoomService rs;
    AdminController admin;
    MainController main;
    DataLocator *model = DataLocator::getInstance();
    // Shared with the model from initTestCase() on; cleanupTestCase() releases both references.
    ConnectionPtr connection;

    // Calls other than the connect itself.
    QJsonArray remoteCalls()
    {
        QJsonArray out;
        for (const QJsonValue &v : rs.calls())
            if (v.toObject().value("method").toString() != QLatin1String("connect"))
                out.append(v);
        return out;
    }

    void getRooms() { AdminEvent(AdminEvent::GET_ROOMS).dispatch(); }

    QList<http::XmlElement> activeRooms() const
    {
        // value() gives an empty list for an invalid variant or one of another type as well, so an
        // empty result alone does not prove that an answer came. Tests check isValid() on the
        // model's field first.
        return model->activeRooms().value<QList<http::XmlElement>>();
    }

private slots:
    // Qt Test runs this once before the tests, and runs none of them if a check here fails. The
    // order matters: the ports and the portal address are asked of the service after it has
    // started, and the model gets the connection only once it is accepted.
    void initTestCase()
    {
        const QJsonArray rooms{
            QJsonObject{{"@id", "r-1"}, {"name", "Алгебра"}, {"users", "12"}},
            QJsonObject{{"@id", "r-2"}, {"name", "<b>Геометрия</b>"}, {"users", "3"}},
        };
        QVERIFY2(rs.start(QJsonObject{{"reactions", false}, {"activeRooms", rooms}}),
                 qPrintable(rs.errorString()));
        // deleteLater puts the deletion off to the event loop, so dropping the last reference
        // inside one of the connection's own signals does not destroy it in mid-call.
        connection = ConnectionPtr(new Connection, &QObject::deleteLater);
        connection->setClient(CallbackAdapter::getInstance());
        auto user = UserPtr::create();
        user->ID = QStringLiteral("u-1");
        // The spy has to exist before connect(), or an early status could be missed.
        QSignalSpy status(connection.data(), &rtmp::RtmpConnection::netStatus);
        connection->connect(QStringLiteral("rtmp://127.0.0.1:%1/zelvane/room-1").arg(rs.rtmpPort()),
                            {vo::toVariant(user), rs.portalUrl()});
        QTRY_VERIFY_WITH_TIMEOUT(!status.isEmpty(), 10000);
        // Only the first status counts: a refusal arriving first fails the whole run here.
        QCOMPARE(status.first().first().toString(), QStringLiteral("NetConnection.Connect.Success"));
        model->setConnection(connection);
        model->location()->httpUrl = rs.portalUrl();
        // activeRoomsRequestFields() expects these two values again as user_id=u-1 and
        // room_id=room-1.
        model->user()->ID = QStringLiteral("u-1");
        model->user()->roomID = QStringLiteral("room-1");
    }

    // Qt Test calls this before every test function and every data row. The tests wait for a field
    // to leave the state set here: activeRooms becoming valid means an answer came, a non-empty
    // statusText means a fault, and a photo flag turned false means the server's notice arrived.
    void init()
    {
        rs.resetRecords();
        rs.resetPortalAnswers();
        model->user()->lectorID = QStringLiteral("");
        model->setActiveRooms({});
        model->setStatusText(QString());
        model->setShowLectorsPhoto(true);
    }

    void cleanupTestCase()
    {
        // The model's reference goes first, so that the reset below does not leave the model
        // holding the connection.
        model->setConnection({});
        connection.reset();
    }

    // In every row "before" is the opposite of "after", so a handler that does nothing fails each
    // of them.
    void serverSetsThePhotoFlag_data()
    {
        QTest::addColumn<bool>("before");
        QTest::addColumn<QVariant>("data");
        QTest::addColumn<bool>("after");
        QTest::newRow("true") << false << QVariant(true) << true;
        QTest::newRow("false") << true << QVariant(false) << false;
        QTest::newRow("no data") << true << QVariant() << false;
        // Unlike the row above, this variant is valid: it holds a null pointer value.
        QTest::newRow("null") << true << QVariant::fromValue(nullptr) << false;
        // QVariant::toBool() would give true for this text and for the number 1 below; these rows
        // demand that the type is checked, not just converted.
        QTest::newRow("text true is no Boolean") << true << QVariant(QStringLiteral("true")) << false;
        QTest::newRow("number 1 is no Boolean") << true << QVariant(1) << false;
    }

    void serverSetsThePhotoFlag()
    {
        QFETCH(bool, before);
        QFETCH(QVariant, data);
        QFETCH(bool, after);
        model->setShowLectorsPhoto(before);
        AdminEvent event(AdminEvent::TOGGLE_LECTORS_PHOTO);
        event.data = data;
        QVERIFY(event.dispatch());
        // Read without waiting: the event has to be handled before dispatch() returns.
        QCOMPARE(model->showLectorsPhoto(), after);
    }

    // The server's own notice, through the callback object, ends in the model too.
    void serverNoticeThroughTheCallbackObject()
    {
        rs.callClient("onChangeShowLectorsPhoto", {false});
        QTRY_VERIFY_WITH_TIMEOUT(!model->showLectorsPhoto(), 10000);
    }

    void managerAsksToFlipThePhotoFlag_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::newRow("shown") << true;
        QTest::newRow("hidden") << false;
    }

    void managerAsksToFlipThePhotoFlag()
    {
        QFETCH(bool, shown);
        model->setShowLectorsPhoto(shown);
        AdminEvent(AdminEvent::TOGGLE_LECTORS_PHOTO_LOCAL).dispatch();
        const QJsonObject call = rs.waitForCall("admin.SetShowLectorsPhoto");
        QVERIFY(!call.isEmpty());
        // The request carries the wanted value, not a bare "flip": with the photo shown, the
        // argument is false.
        QCOMPARE(call.value("args").toArray(), QJsonArray{!shown});
        // Only the server's notice changes the flag.
        QCOMPARE(model->showLectorsPhoto(), shown);
    }

    void switchUsersRoom()
    {
        AdminEvent event(AdminEvent::SWITCH_ROOM_LOCAL);
        event.usersIds = QStringList{"u-2", "u-3"};
        event.roomId = QStringLiteral("room-9");
        ModelWatch watch(model);
        event.dispatch();
        const QJsonObject call = rs.waitForCall("admin.SwitchUsersRoom");
        // Two arguments: the user ids stay together as a nested array, followed by the room id.
        QCOMPARE(call.value("args").toArray(), (QJsonArray{QJsonArray{"u-2", "u-3"}, "room-9"}));
        QCOMPARE(watch.changed(), QStringList{});
    }

    void emotions()
    {
        auto emotion = EmotionDataPtr::create();
        emotion->userId = QStringLiteral("u-1");
        emotion->emotion = EmotionData::HAND;
        EmotionEvent(EmotionEvent::TOGGLE_EMOTION, emotion).dispatch();
        QJsonObject call = rs.waitForCall("emotions.ToggleEmotion");
        QVERIFY(!call.isEmpty());
        const QJsonObject sent = call.value("args").toArray().first().toObject();
        // The record has to arrive as a typed object; the service reports its class name under
        // "$class".
        QCOMPARE(sent.value("$class").toString(), QStringLiteral("EmotionData"));
        QCOMPARE(sent.value("userId").toString(), QStringLiteral("u-1"));
        QCOMPARE(sent.value("emotion").toInt(), 1);

        EmotionEvent(EmotionEvent::CLEAR_EMOTIONS).dispatch();
        call = rs.waitForCall("emotions.ClearEmotions");
        QVERIFY(!call.isEmpty());
        QCOMPARE(call.value("args").toArray(), QJsonArray{});
    }

    void emotionWithoutRecordSendsNothing()
    {
        EmotionEvent(EmotionEvent::TOGGLE_EMOTION).dispatch();
        // This call does send. It follows the event without a record on the same connection, so
        // once it has arrived, a call from that event would have been recorded too, and the count
        // of 1 would be 2.
        EmotionEvent(EmotionEvent::CLEAR_EMOTIONS).dispatch();
        QVERIFY(!rs.waitForCall("emotions.ClearEmotions").isEmpty());
        QCOMPARE(remoteCalls().size(), 1);
    }

    void fullScreenChangesNothing()
    {
        // The photo request below may run under the same watch because it leaves the model
        // unchanged until a server notice comes.
        ModelWatch watch(model);
        QVERIFY(FullScreenEvent(FullScreenEvent::FULL_SCREEN).dispatch());
        // Let anything it might have sent arrive.
        AdminEvent(AdminEvent::TOGGLE_LECTORS_PHOTO_LOCAL).dispatch();
        QVERIFY(!rs.waitForCall("admin.SetShowLectorsPhoto").isEmpty());
        QCOMPARE(remoteCalls().size(), 1);
        QCOMPARE(watch.changed(), QStringList{});
    }

    // user_id is the lectorID where one is set, otherwise the ID: with "lec-9" set, u-1 is not
    // sent.
    void activeRoomsRequestFields_data()
    {
        QTest::addColumn<QString>("lectorID");
        QTest::addColumn<QString>("userId");
        QTest::newRow("participant sends ID") << ""
                                              << "u-1";
        QTest::newRow("manager sends lectorID") << "lec-9"
                                                << "lec-9";
    }

    void activeRoomsRequestFields()
    {
        QFETCH(QString, lectorID);
        QFETCH(QString, userId);
        model->user()->lectorID = lectorID;
        getRooms();
        const QJsonObject request = rs.waitForPortalRequest("GetActiveRooms");
        QVERIFY(!request.isEmpty());
        QCOMPARE(request.value("path").toString(), QStringLiteral("/zelvane/zvservices.xml"));
        QCOMPARE(request.value("form").toObject(), (QJsonObject{{"user_id", userId}, {"room_id", "room-1"}}));
        // Comparing the form as an object ignores the order of its fields; the raw body also fixes
        // user_id before room_id.
        QCOMPARE(request.value("body").toString(), QStringLiteral("user_id=%1&room_id=room-1").arg(userId));
        // Waits for the answer, so that it cannot arrive during the next test and fill the list
        // init() has just cleared.
        QTRY_VERIFY_WITH_TIMEOUT(model->activeRooms().isValid(), 10000);
    }

    void activeRoomsKeptWhole()
    {
        getRooms();
        QTRY_VERIFY_WITH_TIMEOUT(model->activeRooms().isValid(), 10000);
        const QList<http::XmlElement> rooms = activeRooms();
        QCOMPARE(rooms.size(), 2);
        QCOMPARE(rooms.at(0).name(), QStringLiteral("room"));
        QCOMPARE(rooms.at(0).attribute("id"), QStringLiteral("r-1"));
        QCOMPARE(rooms.at(0).firstChildElement("name").text(), QStringLiteral("Алгебра"));
        QCOMPARE(rooms.at(0).firstChildElement("users").text(), QStringLiteral("12"));
        // Server text stays text: the escaped markup comes back as characters.
        QCOMPARE(rooms.at(1).firstChildElement("name").text(), QStringLiteral("<b>Геометрия</b>"));
        QVERIFY(rooms.at(1).firstChildElement("name").firstChildElement().isNull());
    }

    void activeRoomsWithoutRoomsIsAnEmptyList()
    {
        rs.setPortalAnswer("GetActiveRooms", {{"rooms", QJsonValue::Null}}, true);
        getRooms();
        QTRY_VERIFY_WITH_TIMEOUT(model->activeRooms().isValid(), 10000);
        QVERIFY(activeRooms().isEmpty());
        // Tells a real empty list from a value of another type, which activeRooms() would also
        // turn into an empty one.
        QVERIFY(model->activeRooms().canConvert<QList<http::XmlElement>>());
    }

    void refusedAnswerKeepsTheList_data()
    {
        QTest::addColumn<QString>("error");
        QTest::newRow("unauthorized") << "unauthorized";
        QTest::newRow("other") << "roomNotFound";
        QTest::newRow("empty") << "";
    }

    void refusedAnswerKeepsTheList()
    {
        QFETCH(QString, error);
        getRooms();
        QTRY_VERIFY_WITH_TIMEOUT(model->activeRooms().isValid(), 10000);
        rs.setPortalAnswer("GetActiveRooms", {{"error", error}}, true);
        // Started after the first list has arrived, so that filling the list is not recorded as a
        // change.
        ModelWatch watch(model);
        getRooms();
        QVERIFY(!rs.waitForPortalRequest("GetActiveRooms").isEmpty());
        // The answer has been handled once a later request's answer has arrived.
        model->setStatusText(QString());
        rs.setPortalAnswer("GetActiveRooms", {{"$httpStatus", 500}}, true);
        getRooms();
        QTRY_VERIFY_WITH_TIMEOUT(!model->statusText().isEmpty(), 10000);
        QCOMPARE(activeRooms().size(), 2);
        // The one field notified is the text set by the HTTP 500 answer; neither that answer nor
        // the refusal touched the two rooms loaded at the start.
        QCOMPARE(watch.changed(), QStringList{"statusText"});
    }

    // One failure at each stage: the HTTP status, the parsing of the body, and the transport
    // itself.
    void faultBecomesTheStatusText_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::newRow("HTTP 500") << QJsonObject{{"$httpStatus", 500}};
        QTest::newRow("not XML") << QJsonObject{{"$rawBody", "<<not xml"}};
        QTest::newRow("connection dropped") << QJsonObject{{"$drop", true}};
    }

    void faultBecomesTheStatusText()
    {
        QFETCH(QJsonObject, answer);
        // Not only once: the HTTP client may resend a request whose connection dropped.
        rs.setPortalAnswer("GetActiveRooms", answer);
        ModelWatch watch(model);
        getRooms();
        QTRY_VERIFY_WITH_TIMEOUT(!model->statusText().isEmpty(), 10000);
        const QString prefix = Lang::getConstant("app_l__connect_error") + ": ";
        QVERIFY2(model->statusText().startsWith(prefix), qPrintable(model->statusText()));
        // Some description of the fault has to follow the prefix.
        QVERIFY2(model->statusText().size() > prefix.size(), qPrintable(model->statusText()));
        QVERIFY(!model->statusText().contains(", details: "));
        QCOMPARE(watch.changed(), QStringList{"statusText"});
        // init() left the field invalid and a fault must keep it so, not store an empty list as a
        // successful answer without rooms does.
        QVERIFY(!model->activeRooms().isValid());
    }
};

// Builds main() around a QCoreApplication: the waits above need its event loop, but no GUI.
QTEST_GUILESS_MAIN(TestAdminCommands)
#include "tst_admin_commands.moc"
