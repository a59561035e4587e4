// Remote calls reach the media server with the method names and arguments of the room
// service's protocol; host-page calls only happen with a hosting page.
#include "adapters/CallAdapter.h"
#include "framework/BindableList.h"
#include "hostpage/RecordingHostPage.h"
#include "model/DataLocator.h"
#include "vo/Records.h"

#include "RoomService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

// Registers the closure type with Qt's meta-type system, because the data table below stores the
// call to make as a column value of its own.
Q_DECLARE_METATYPE(std::function<bool()>)

class TestCallAdapter : public QObject
{
    Q_OBJECT

private:
    RoomService rs;
    // Shared by the slots. A slot that swaps it out of the DataLocator has to put it back for
    // whatever runs later.
    ConnectionPtr connection;
    int seen = 0;

private slots:
    // Opens one real connection to the local RoomService before the tests run, because
    // CallAdapter's static methods take their connection from DataLocator and not from an
    // argument.
    void initTestCase()
    {
        QVERIFY2(rs.start(QJsonObject{{"reactions", false}}), qPrintable(rs.errorString()));
        // Deletion is left to the event loop, so letting go of the last reference inside one of
        // the connection's own signals does not destroy it in mid-emission.
        connection = ConnectionPtr(new Connection, &QObject::deleteLater);
        auto user = UserPtr::create();
        user->ID = QStringLiteral("u-1");
        user->roomID = QStringLiteral("room-1");
        // The spy must exist before connect() is called, or an early status could be missed.
        QSignalSpy status(connection.data(), &rtmp::RtmpConnection::netStatus);
        connection->connect(QStringLiteral("rtmp://127.0.0.1:%1/zelvane/room-1").arg(rs.rtmpPort()),
                            {vo::toVariant(user), rs.portalUrl()});
        QTRY_VERIFY_WITH_TIMEOUT(!status.isEmpty(), 10000);
        // Only the first status counts. A refusal here fails the set-up, and QtTest then skips the
        // test slots.
        QCOMPARE(status.first().first().toString(), QStringLiteral("NetConnection.Connect.Success"));
        DataLocator::getInstance()->setConnection(connection);
    }

    void cleanupTestCase()
    {
        // The singleton outlives this object, so it is emptied first and the member reference is
        // dropped last.
        DataLocator::getInstance()->setConnection({});
        connection.reset();
    }

    // Pairs a closure around one CallAdapter method with the remote name and arguments the service
    // should record. The closures capture the shared pointers by value, which keeps the records
    // alive until remoteCall runs them.
    void remoteCall_data()
    {
        QTest::addColumn<std::function<bool()>>("op");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("args"); // JSON of the recorded arguments, "$class" of records only

        // Each record gets its own id, so an expected "s-user" can come only from the sound record
        // and "v-user" only from the video record.
        auto sound = SoundDataPtr::create();
        sound->userId = QStringLiteral("s-user");
        auto video = UserVideoDataPtr::create();
        video->userId = QStringLiteral("v-user");
        auto screen = ScreenCaptureDataPtr::create();
        screen->userId = QStringLiteral("sc-user");
        auto msg = ChatMessagePtr::create();
        msg->text = QStringLiteral("привет");
        // Held through the base pointer type, so the DrawShape row shows that the concrete class
        // name SVGVO is what gets sent.
        auto shape = ShapeVOPtr(new SVGVO);

        // Remote names follow no single rule: Disable turns into Forbid, while the Allow rows keep
        // their word.
        QTest::newRow("DisableSound sends the userId only")
            << std::function<bool()>([=] { return CallAdapter::DisableSound(sound); }) << "media.ForbidSound"
            << R"(["s-user"])";
        QTest::newRow("AllowSound") << std::function<bool()>([=] { return CallAdapter::AllowSound(sound); })
                                    << "media.AllowSound"
                                    << R"(["s-user"])";
        QTest::newRow("AllowVideo") << std::function<bool()>([=] { return CallAdapter::AllowVideo(video); })
                                    << "media.AllowVideo"
                                    << R"(["v-user"])";
        QTest::newRow("DisableVideo")
            << std::function<bool()>([=] { return CallAdapter::DisableVideo(video); }) << "media.ForbidVideo"
            << R"(["v-user"])";
        QTest::newRow("RequestStreamBandwidth keeps the subtype")
            << std::function<bool()>([=] { return CallAdapter::RequestStreamBandwidth(screen); })
            << "media.RequestStreamBandwidth"
            << R"(["ScreenCaptureData"])";
        // The list is passed by address and lives only inside the closure, for the length of the
        // call. It must arrive as one nested argument, not spread out as two separate ids.
        QTest::newRow("SwitchUsersRoom list first") << std::function<bool()>([] {
            BindableList ids(QVariantList{QStringLiteral("a"), QStringLiteral("b")});
            return CallAdapter::SwitchUsersRoom(&ids, QStringLiteral("room-9"));
        }) << "admin.SwitchUsersRoom"
                                                    << R"([["a","b"],"room-9"])";
        QTest::newRow("SendChatMessage")
            << std::function<bool()>([=] { return CallAdapter::SendChatMessage(msg); }) << "chat.SendMessage"
            << R"(["ChatMessage"])";
        QTest::newRow("DrawShape with flag")
            << std::function<bool()>([=] { return CallAdapter::DrawShape(shape, true); }) << "draw.DrawShape"
            << R"(["SVGVO",true])";
        QTest::newRow("LoadFileData is UpdateFileData")
            << std::function<bool()>([] { return CallAdapter::LoadFileData(FileDataPtr::create(), false); })
            << "files.UpdateFileData"
            << R"(["FileData",false])";
        QTest::newRow("RecordRecordItem")
            << std::function<bool()>([] { return CallAdapter::RecordRecordItem(RecordItemPtr::create()); })
            << "record.RecordItem"
            << R"(["RecordItem"])";
        QTest::newRow("ClearChat no args")
            << std::function<bool()>([] { return CallAdapter::ClearChat(); }) << "chat.ClearChat"
            << "[]";
        QTest::newRow("SetFileRights")
            << std::function<bool()>([] { return CallAdapter::SetFileRights("f1", true); })
            << "files.SetFileRights"
            << R"(["f1",true])";
        QTest::newRow("SetShowLectorsPhoto")
            << std::function<bool()>([] { return CallAdapter::SetShowLectorsPhoto(false); })
            << "admin.SetShowLectorsPhoto"
            << "[false]";
        // Here the whole User record is sent, unlike the sound and video rows, where only the id
        // goes out.
        QTest::newRow("Ban") << std::function<bool()>([] { return CallAdapter::Ban(UserPtr::create()); })
                             << "admin.Ban"
                             << R"(["User"])";
    }

    // Runs one row: the closure must return true, then the service's record of the call is looked
    // up by remote name and its arguments are compared as JSON text.
    void remoteCall()
    {
        QFETCH(std::function<bool()>, op);
        QFETCH(QString, method);
        QFETCH(QString, args);
        QVERIFY(op());
        QJsonObject call = rs.waitForCall(method);
        QVERIFY2(!call.isEmpty(), qPrintable(method));
        // Reduce records to their class names so the table stays readable.
        QJsonArray got;
        // An SVGVO record followed by true becomes ["SVGVO",true]. Only top-level arguments are
        // reduced; a record nested in a list would keep its full form.
        for (const QJsonValue &v : call.value("args").toArray()) {
            if (v.isObject() && v.toObject().contains("$class"))
                got.append(v.toObject().value("$class"));
            else
                got.append(v);
        }
        // Comparing compact text checks order and type together: false and "false" differ, and a
        // call without arguments must give exactly [].
        QCOMPARE(QString::fromUtf8(QJsonDocument(got).toJson(QJsonDocument::Compact)), args);
        // Forgets this row's call so that a later row cannot be satisfied by it.
        rs.resetRecords();
    }

    // Follows a reply back to the caller: the service is given its room first, then the request
    // goes out and the callback receives the answer.
    void getInitDataDeliversTheAnswer()
    {
        rs.setRoom(QJsonObject{{"roomData", RoomService::record("RoomData", {{"name", "R"}})}});
        QVariant answer;
        bool called = false;
        // The return value covers only the sending. The separate flag tells an answer that has not
        // come yet from one that came but is empty.
        QVERIFY(CallAdapter::GetInitData([&](const QVariant &v) {
            answer = v;
            called = true;
        }));
        QTRY_VERIFY_WITH_TIMEOUT(called, 10000);
        const QVariantMap map = answer.toMap();
        auto room = vo::cast<RoomData>(map.value("roomData"));
        QVERIFY(room);
        QCOMPARE(room->name, QStringLiteral("R"));
    }

    // Goes through three states in turn: no connection, a connection that was never opened, and
    // the open one. Only the last lets ClearDraw return true.
    void droppedWithoutOpenConnection()
    {
        auto model = DataLocator::getInstance();
        model->setConnection({});
        QVERIFY(!CallAdapter::ClearDraw());
        auto closed = ConnectionPtr(new Connection, &QObject::deleteLater);
        model->setConnection(closed);
        QVERIFY(!CallAdapter::ClearDraw());
        model->setConnection(connection);
        QVERIFY(CallAdapter::ClearDraw());
        QVERIFY(!rs.waitForCall("draw.ClearDraw").isEmpty());
        // Exactly one recorded call shows that the two refused ones were dropped, not queued and
        // sent once an open connection was back.
        QCOMPARE(rs.calls("draw.ClearDraw").size(), 1);
    }

    // The refusals must be checked before the recording page is constructed, because its mere
    // existence makes the same calls succeed.
    void hostPageCallsOnlyWithAPage()
    {
        QVERIFY(!hostpage::HostPage::available());
        QVERIFY(!CallAdapter::ReloadPage());
        QVERIFY(!CallAdapter::ScreenShareStopOnRecordStatusChange("x"));
        hostpage::RecordingHostPage page;
        QVERIFY(CallAdapter::ReloadPage());
        QVERIFY(CallAdapter::ToggleScreenShare("h", 8088, true, "u", "r", 5, "flashsv2", 1280, false));
        QVERIFY(CallAdapter::ScreenShareStopOnRecordStatusChange("stopped"));
        // Functions are listed in call order, and the two calls refused earlier leave no entry.
        QCOMPARE(page.functions(),
                 (QStringList{CallAdapter::RELOAD_EXPRESSION, "ToggleScreenShare",
                              "screenShareStopOnRecordStatusChange"}));
        // Entry 1 is ToggleScreenShare, the second call. The number at index 1 and the flags at 2
        // and 8 show that the arguments kept their places.
        const QVariantList args = page.calls().at(1).args;
        QCOMPARE(args.size(), 9);
        QCOMPARE(args.at(1).toInt(), 8088);
        QCOMPARE(args.at(2).toBool(), true);
        QCOMPARE(args.at(8).toBool(), false);
        QCOMPARE(page.calls().at(2).args, QVariantList{QStringLiteral("stopped")});
    }
};

QTEST_GUILESS_MAIN(TestCallAdapter)
#include "tst_calladapter.moc"
