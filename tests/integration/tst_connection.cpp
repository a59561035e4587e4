// The connection state machine against the room service: the transport ladder, final
// failure and the reserve server, reconnection, the server-info poll, close reasons, and
// the portal's refusals, statuses and faults.
#include "JoinFixture.h"

#include "adapters/CallAdapter.h"
#include "events/ApplicationEvent.h"
#include "events/StatusEvent.h"
#include "http/HttpService.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>

#include <limits>

namespace {
QStringList g_portalLog;
void capturePortalLog(QtMsgType, const QMessageLogContext &context, const QString &text)
{
    if (QByteArray(context.category) == "zelvane.portal")
        g_portalLog.append(text);
}
} // namespace

class TestConnection : public JoinFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpApp(); }
    void cleanup() { tearDownService(); }

    void rtmpRefusedThenRtmpt()
    {
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        rs->setConnectBehaviour("down", "accept");
        invoke("demo-student");
        WAIT_STATE("ConferenceState");
        QCOMPARE(model()->connection()->connType, QStringLiteral("rtmpt"));
        QCOMPARE(model()->connection()->proxyType(), QStringLiteral("HTTP"));
        QCOMPARE(model()->statusText(), T("app_l__status_connected"));
        const QJsonArray connects = rs->calls("connect");
        QCOMPARE(connects.size(), 1);
        QCOMPARE(connects.first().toObject().value("transport").toString(), QStringLiteral("rtmpt"));
    }

    void serverThatNeverAnswersFallsBackQuickly()
    {
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        rs->setConnectBehaviour("deaf", "accept");
        QElapsedTimer clock;
        clock.start();
        invoke("demo-student");
        WAIT_STATE("ConferenceState");
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(model()->connection()->connType, QStringLiteral("rtmpt"));
    }

    void bothTransportsFail()
    {
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        rs->setConnectBehaviour("down", "down");
        hostpage::RecordingHostPage page;
        invoke("demo-student");
        WAIT_STATE("InaccessibleState");
        QCOMPARE(model()->statusText(), T("app_l__status_inaccessible"));
        QCOMPARE(portalCount("GetServerData"), 1);                    // no retry without an earlier success
        QCOMPARE(portalCount("SwitchServer"), 0);                     // not a manager
        QVERIFY(!page.functions().contains("onWebinarDisconnected")); // not started by a page
    }

    void managerAsksForTheReserveServer()
    {
        QJsonObject scenario{{"portalUsers",
                              QJsonObject{{"demo-lector",
                                           QJsonObject{{"roles", "lector"},
                                                       {"is_manager", "true"},
                                                       {"id", "lector-1"},
                                                       {"allow_reserve_server", "true"}}}}}};
        QVERIFY2(startService(scenario), qPrintable(rs->errorString()));
        rs->setConnectBehaviour("down", "down");
        rs->setPortalAnswer("SwitchServer", {{"error", "busy"}, {"error_string", "Резервный сервер занят"}});
        invoke("demo-lector");
        QTRY_COMPARE_WITH_TIMEOUT(model()->statusText(), QStringLiteral("Резервный сервер занят"), 20000);
        QCOMPARE(model()->currentState(), QStringLiteral("InaccessibleState"));
        const QJsonObject form =
            rs->portalRequests("SwitchServer").first().toObject().value("form").toObject();
        QCOMPARE(form.value("user_id").toString(), QStringLiteral("lector-1")); // the new id, not the code
        QCOMPARE(form.value("room_id").toString(), QStringLiteral("demo-room"));

        // An accepted switch asks for the server data again, and the room is entered there.
        rs->setPortalAnswer("SwitchServer", {{"error", "none"}});
        rs->setConnectBehaviour("accept", "accept");
        resetModel();
        rs->setConnectBehaviour("down", "down");
        invoke("demo-lector");
        QTRY_VERIFY_WITH_TIMEOUT(portalCount("SwitchServer") >= 2, 20000);
        rs->setConnectBehaviour("accept", "accept");
        WAIT_STATE("ConferenceState");
    }

    void reconnectRequiredThenClose()
    {
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        invoke("demo-student");
        WAIT_STATE("ConferenceState");
        states.clear();
        const int before = portalCount("GetServerData");
        rs->callClient("SetCloseStatus", {"reconnectRequered"}, "all", true);
        WAIT_STATE("ConferenceState");
        QVERIFY2(states.contains("ConnectingState"), qPrintable(states.join(',')));
        QCOMPARE(portalCount("GetServerData"), before + 1);
        QCOMPARE(model()->closeStatus(), QStringLiteral(""));
        QVERIFY(model()->reconnectServer());
        QCOMPARE(rs->calls("init.GetRoomData").size(), 2);
        QCOMPARE(model()->files()->length(), 3); // the room's files once, not twice
    }

    void closeReasonAppliedAtEveryClose()
    {
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        invoke("demo-student");
        WAIT_STATE("ConferenceState");
        rs->callClient("SetCloseStatus", {"statusAnotherUserConnected"});
        QTRY_COMPARE(model()->closeStatus(), QStringLiteral("statusAnotherUserConnected"));
        rs->closeClient();
        WAIT_STATE("");
        QCOMPARE(model()->statusText(), T("app_l__status_another_user_connected"));
        QVERIFY(!model()->connectionTimer());

        // Entered again: the next closing shows the same reason.
        StatusEvent(StatusEvent::STATUS, StatusEvent::CONNECT).dispatch();
        WAIT_STATE("ConferenceState");
        rs->closeClient();
        WAIT_STATE("");
        QCOMPARE(model()->statusText(), T("app_l__status_another_user_connected"));
    }

    void closeReasonNamingTheCloseItself_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::newRow("closed") << "closed";
        QTest::newRow("failed") << "failed";
    }

    void closeReasonNamingTheCloseItself()
    {
        QFETCH(QString, reason);
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        invoke("demo-student");
        WAIT_STATE("ConferenceState");
        rs->callClient("SetCloseStatus", {reason}, "all", true);
        // Handled once: no endless nesting, and the client comes to rest.
        QTRY_VERIFY_WITH_TIMEOUT(model()->currentState() != QStringLiteral("ConferenceState"), 20000);
        QTest::qWait(500);
        QCOMPARE(model()->closeStatus(), reason);
        if (reason == QLatin1String("closed")) {
            QCOMPARE(model()->currentState(), QStringLiteral(""));
            QCOMPARE(model()->statusText(), T("app_l__status_disconnected"));
        } else {
            // "failed" after a success retries through the portal once and enters again.
            WAIT_STATE("ConferenceState");
        }
    }

    void pollNamingAnotherHost()
    {
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        hostpage::RecordingHostPage page;
        invoke("demo-student");
        WAIT_STATE("ConferenceState");
        QTimer *timer = model()->connectionTimer();
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), 10000);
        rs->setPortalAnswer("GetServerInfo", {{"rtmp_host", "192.0.2.1"}});
        // The real tick, ten seconds on.
        QTRY_COMPARE_WITH_TIMEOUT(model()->currentState(), QStringLiteral(""), 25000);
        QCOMPARE(model()->statusText(), T("app_l__status_disconnected"));
        QVERIFY(model()->reconnectServer());
        QVERIFY(page.functions().contains(CallAdapter::RELOAD_EXPRESSION));
        QCOMPARE(rs->portalRequests("GetServerInfo")
                     .first()
                     .toObject()
                     .value("form")
                     .toObject()
                     .value("room_id")
                     .toString(),
                 QStringLiteral("demo-room"));
    }

    void serverDataNamingAnotherHostWhileConnected()
    {
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        hostpage::RecordingHostPage page;
        invoke("demo-student");
        WAIT_STATE("ConferenceState");
        const QStringList modes = model()->camModes();
        // Same host: the answer changes nothing.
        rs->setPortalAnswer("GetServerData", {{"max_bandwidth", 500}}, true);
        StatusEvent(StatusEvent::STATUS, StatusEvent::INIT).dispatch();
        QTRY_COMPARE(portalCount("GetServerData"), 2);
        QTest::qWait(300);
        QCOMPARE(model()->camModes(), modes);
        QCOMPARE(model()->currentState(), QStringLiteral("ConferenceState"));
        // Another host: close and reload.
        rs->setPortalAnswer("GetServerData", {{"rtmp_host", "192.0.2.1"}}, true);
        StatusEvent(StatusEvent::STATUS, StatusEvent::INIT).dispatch();
        WAIT_STATE("");
        QVERIFY(page.functions().contains(CallAdapter::RELOAD_EXPRESSION));
    }

    void serverDataRefused_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("text");
        QTest::newRow("unauthorized")
            << QJsonObject{{"error", "unauthorized"}} << T("app_l__status_user_not_found");
        QTest::newRow("None is no none") << QJsonObject{{"error", "None"}} << T("app_l__status_not_found");
        QTest::newRow("missing error")
            << QJsonObject{{"$replace", true}, {"status", "success"}} << T("app_l__status_not_found");
    }

    void serverDataRefused()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, text);
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        rs->setPortalAnswer("GetServerData", answer);
        model()->setCurrentState(QStringLiteral("EnterUrlState"));
        invoke("demo-student");
        QTRY_COMPARE(model()->statusText(), text);
        QCOMPARE(model()->currentState(), QStringLiteral("")); // the invocation's base state, unchanged after
        QTest::qWait(200);
        QVERIFY(rs->calls("connect").isEmpty());
    }

    void serverDataFaults_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("fault"); // the text key the participant reads
        QTest::newRow("http error") << QJsonObject{{"$httpStatus", 500}} << "app_l__fault_http_status";
        QTest::newRow("not xml") << QJsonObject{{"$rawBody", "<<< no xml"}} << "app_l__fault_not_xml";
        QTest::newRow("dropped") << QJsonObject{{"$drop", true}} << "app_l__fault_unreachable";
        QTest::newRow("beyond what the client reads")
            << QJsonObject{{"$rawBody", QString("<a>").repeated(40) + QString("</a>").repeated(40)}}
            << "app_l__fault_over_limit";
        QTest::newRow("never answered") << QJsonObject{{"$delayMs", 3600000}} << "app_l__fault_timeout";
    }

    // The status line reads the text bundle's words only; what went wrong in technical terms
    // is in the log.
    void serverDataFaults()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, fault);
        http::HttpService *service = http::HttpService::instance();
        const int idleTimeout = service->idleTimeout();
        service->setIdleTimeout(500);
        const auto restore = qScopeGuard([&] { service->setIdleTimeout(idleTimeout); });
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        rs->setPortalAnswer("GetServerData", answer);
        g_portalLog.clear();
        QtMessageHandler previous = qInstallMessageHandler(capturePortalLog);
        invoke("demo-student");
        const QString prefix = T("app_l__connect_error") + QStringLiteral(": ");
        QTRY_VERIFY_WITH_TIMEOUT(model()->statusText().startsWith(prefix), 15000);
        qInstallMessageHandler(previous);
        QCOMPARE(model()->statusText(), prefix + Lang::getConstant(fault));
        QVERIFY2(!model()->statusText().contains(QRegularExpression("[A-Za-z]")),
                 qPrintable(model()->statusText()));
        QVERIFY2(g_portalLog.join('\n').contains("GetServerData failed: "),
                 qPrintable(g_portalLog.join('\n')));
        QCOMPARE(model()->currentState(), QStringLiteral(""));
    }

    void unreachablePortal()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        app->onInvoke({QStringLiteral("zelvane://?url=http%3A%2F%2F127.0.0.1%3A") + QString::number(port)
                       + QStringLiteral("&roomId=r&userId=u")});
        QTRY_COMPARE_WITH_TIMEOUT(
            model()->statusText(),
            T("app_l__connect_error") + QStringLiteral(": ") + T("app_l__fault_unreachable"), 15000);
    }

    void portalStatuses_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("finished") << "statusFinished" << T("app_l__status_finished");
        QTest::newRow("cancelled") << "statusCancelled" << T("app_l__status_cancelled");
        QTest::newRow("not found") << "statusNotFound" << T("app_l__status_user_not_found");
        QTest::newRow("banned") << "statusBanned" << T("app_l__status_banned");
        QTest::newRow("room not found") << "statusRoomNotFound" << T("app_l__status_not_found");
        QTest::newRow("login failed") << "loginFailed" << T("app_l__status_not_found");
        QTest::newRow("passed on: max participants")
            << "maxParticipantsExceed" << T("app_l__status_max_participants_exceed");
    }

    void portalStatuses()
    {
        QFETCH(QString, status);
        QFETCH(QString, text);
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        rs->setPortalAnswer("GetServerData", {{"status", status}});
        invoke("demo-student");
        QTRY_COMPARE(model()->statusText(), text);
        QCOMPARE(model()->currentState(), QStringLiteral(""));
        QTest::qWait(200);
        QVERIFY(rs->calls("connect").isEmpty());
    }

    void droppedWithoutReasonStaysDown()
    {
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        hostpage::RecordingHostPage page;
        // Started by a hosting page.
        ApplicationEvent start(ApplicationEvent::INITIALIZED);
        start.url = rs->portalUrl();
        start.roomId = "demo-room";
        start.userId = "demo-student";
        start.extConnect = true;
        start.dispatch();
        WAIT_STATE("ConferenceState");
        QVERIFY(page.functions().contains("onWebinarConnected"));
        const int requests = portalCount("GetServerData");
        rs->closeClient();
        WAIT_STATE("");
        QCOMPARE(model()->statusText(), T("app_l__status_disconnected"));
        const QStringList calls = page.functions();
        QVERIFY(calls.indexOf("onWebinarDropped") >= 0);
        QVERIFY(calls.indexOf("onWebinarDropped") < calls.indexOf("onWebinarDisconnected"));
        QTest::qWait(1000);
        QCOMPARE(portalCount("GetServerData"), requests);
        QCOMPARE(rs->calls("connect").size(), 1);
    }

    void cameraOnlyRoomWithoutCamera()
    {
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        rs->setPortalAnswer("GetServerData",
                            {{"use_camera_capture", "true"}, {"login_with_camera_only", "true"}});
        invoke("demo-student");
        QTRY_COMPARE(model()->statusText(), T("app_l__status_disallow_without_camera"));
        QCOMPARE(model()->currentState(), QStringLiteral(""));
        QTest::qWait(200);
        QVERIFY(rs->calls("connect").isEmpty());
    }

    void managerMenuLinks()
    {
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        rs->setPortalAnswer(
            "GetServerData",
            {{"$rawBody",
              "<?xml version=\"1.0\"?><answer> <error>none</error><status>statusFinished</status><is_manager>true</is_manager><id>lector-1</id> <config><windows_links> <windows_link window=\"chat\" name=\"Отчёт\" link=\"http://127.0.0.1/a\"/> <windows_link window=\"files\" name=\"Файлы\" link=\"http://127.0.0.1/b\"/> <windows_link window=\"chat\" name=\"Архив\" link=\"http://127.0.0.1/c\"/> </windows_links></config></answer>"}});
        invoke("demo-lector");
        QTRY_COMPARE(model()->statusText(), T("app_l__status_finished"));
        const QVariantList chat = model()->windowsMenus().value("chat").toList();
        QCOMPARE(chat.size(), 2);
        QCOMPARE(chat.at(0).toMap().value("label").toString(), QStringLiteral("Отчёт"));
        QCOMPARE(chat.at(1).toMap().value("url").toString(), QStringLiteral("http://127.0.0.1/c"));
        QCOMPARE(chat.at(1).toMap().value("event").toString(), QStringLiteral("openUrl"));
        QCOMPARE(model()->windowsMenus().value("files").toList().size(), 1);
        QVERIFY(model()->user()->isManager());
    }

    void storedBandwidthSettings_data()
    {
        QTest::addColumn<int>("portalLimit");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("same limit") << 1500 << true;
        QTest::newRow("other limit") << 2048 << false;
    }

    void storedBandwidthSettings()
    {
        QFETCH(int, portalLimit);
        QFETCH(bool, loaded);
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        model()->setCameraBW(100);
        {
            auto so = store::LocalStore::getLocal("zvSettings_so", "/");
            so->setValue("version", model()->version());
            so->setValue("maxBandwidth", 1500);
            so->setValue("cameraBW", "512");
            so->setValue("camWidth", 640);
            static_cast<void>(so->flush());
        }
        rs->setPortalAnswer("GetServerData", {{"max_bandwidth", portalLimit}, {"status", "statusFinished"}});
        invoke("demo-student");
        QTRY_COMPARE(model()->statusText(), T("app_l__status_finished"));
        QCOMPARE(model()->cameraBW(), loaded ? 512 : 100);
        model()->userSettings_so()->clear();
    }

    // Messages of the machine that need no server.
    void messages_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("messageText");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("text");
        const QString keep = QStringLiteral("EnterUrlState");
        const QString before = QStringLiteral("before");
        QTest::newRow("rejected") << "rejected"
                                  << "" << keep << before;
        QTest::newRow("empty") << ""
                               << "" << keep << before;
        QTest::newRow("notActivated") << "notActivated"
                                      << "" << keep << before;
        QTest::newRow("statusNotStarted as message") << "statusNotStarted"
                                                     << "" << keep << before;
        QTest::newRow("statusError") << "statusError"
                                     << "" << keep << T("app_l__status_error");
        QTest::newRow("banned") << "statusBanned"
                                << ""
                                << "" << T("app_l__status_banned");
        QTest::newRow("banned with text") << "statusBanned"
                                          << "Вы удалены"
                                          << ""
                                          << "Вы удалены";
        QTest::newRow("another user") << "statusAnotherUserConnected"
                                      << ""
                                      << "" << T("app_l__status_another_user_connected");
        QTest::newRow("max participants") << "maxParticipantsExceed"
                                          << ""
                                          << "" << T("app_l__status_max_participants_exceed");
        QTest::newRow("login failed") << "loginFailed"
                                      << ""
                                      << "" << T("app_l__status_not_found");
    }

    void messages()
    {
        QFETCH(QString, message);
        QFETCH(QString, messageText);
        QFETCH(QString, state);
        QFETCH(QString, text);
        model()->setCurrentState(QStringLiteral("EnterUrlState"));
        model()->setStatusText(QStringLiteral("before"));
        StatusEvent status(StatusEvent::STATUS, message);
        status.messageText = messageText;
        status.dispatch();
        QCOMPARE(model()->currentState(), state);
        QCOMPARE(model()->statusText(), text);
    }

    void captureRateHeldInRange_data()
    {
        QTest::addColumn<QString>("rate");
        QTest::addColumn<int>("interval");
        QTest::newRow("seconds") << "45" << 45000;
        QTest::newRow("beyond int as ms") << "3000000" << std::numeric_limits<int>::max();
        QTest::newRow("beyond int as s") << "99999999999" << std::numeric_limits<int>::max();
        QTest::newRow("negative beyond") << "-3000000" << std::numeric_limits<int>::min();
    }

    void captureRateHeldInRange()
    {
        QFETCH(QString, rate);
        QFETCH(int, interval);
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        rs->setPortalAnswer("GetServerData", {{"capture_rate", rate}});
        invoke("demo-student");
        WAIT_STATE("ConferenceState");
        QCOMPARE(model()->captureCameraInterval(), interval);
    }

    // As a user would: one participant's link, the room closes, another participant's link.
    void secondStartCarriesOnlyTheNewCode()
    {
        QJsonObject scenario{
            {"portalUsers",
             QJsonObject{{"demo-lector",
                          QJsonObject{{"roles", "lector"}, {"is_manager", "true"}, {"id", "lector-1"}}}}}};
        QVERIFY2(startService(scenario), qPrintable(rs->errorString()));
        invoke("demo-lector");
        WAIT_STATE("ConferenceState");
        QCOMPARE(model()->user()->ID, QStringLiteral("lector-1"));
        rs->closeClient();
        WAIT_STATE("");

        const int since = portalCount("GetServerData");
        invoke("demo-student");
        WAIT_STATE("ConferenceState");
        const QJsonArray requests = rs->portalRequests("GetServerData");
        QVERIFY(requests.size() > since);
        const QJsonObject form = requests.at(since).toObject().value("form").toObject();
        QCOMPARE(form.value("user_id").toString(), QStringLiteral("demo-student"));
        QCOMPARE(model()->user()->ID, QStringLiteral("demo-student"));
        QCOMPARE(model()->user()->lectorID, QStringLiteral(""));
    }

    void serverDataApplied()
    {
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        rs->setPortalAnswer("GetServerData",
                            {{"max_bandwidth", 1500},
                             {"capture_rate", "30"},
                             {"roles", "lector,tutor"},
                             {"cache_time_end", "0"}});
        invoke("demo-student");
        WAIT_STATE("ConferenceState");
        QCOMPARE(model()->camModes().last(), QStringLiteral("1280 x 720"));
        QCOMPARE(model()->camBWArray().last(), QStringLiteral("1024"));
        QCOMPARE(model()->captureCameraInterval(), 30000);
        QVERIFY(!model()->cachePresentationImages());
        QCOMPARE(model()->location()->rtmpPort, QString::number(rs->rtmpPort()));
        QCOMPARE(model()->location()->rtmptPort, QString::number(rs->rtmptPort()));
    }
};

ZV_TEST_MAIN(TestConnection)
#include "tst_connection.moc"
