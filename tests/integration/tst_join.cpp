// From a link to the conference: the invitation link, the typed link, the participant
// order, a manager's not-started room, a guest's registration and leaving.
#include "JoinFixture.h"

#include "events/ApplicationEvent.h"
#include "vo/RegistrationInfo.h"

namespace {
// A Qt message handler is a plain function pointer and can't capture anything, so the collected
// lines live at file scope, shared by captureLog and the test that reads them.
QStringList g_logLines;
// Keeps the text of messages whose category starts with "zelvane." and drops the others. Nothing
// is passed on to the previous handler, so it is meant to be installed for a short stretch.
void captureLog(QtMsgType, const QMessageLogContext &context, const QString &text)
{
    if (QByteArray(context.category).startsWith("zelvane."))
        g_logLines.append(text);
}
} // namespace

// Qt Test runs the private slots in order of declaration. The application is set up once for the
// whole class, while each test starts its own service with the answers or scenario it needs.
class TestJoin : public JoinFixture
{
    Q_OBJECT

    QStringList userNames(BindableList *list)
    {
        QStringList out;
        // A null list gives no names instead of a crash, so a comparison against it fails with a
        // readable difference.
        for (int i = 0; list && i < list->length(); ++i)
            out << vo::cast<User>(list->itemAt(i))->username;
        return out;
    }

private slots:
    void initTestCase() { setUpApp(); }
    // Qt Test calls this after each test function, also when a failed check returned from it
    // early, so a service doesn't outlive its test.
    void cleanup() { tearDownService(); }

    void invitationLinkReachesTheConference()
    {
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        // Every diagnostic on: the course is logged, the personal entry code never.
        QLoggingCategory::setFilterRules(QStringLiteral("zelvane.*=true"));
        // Emptied before the handler goes in, so the lines checked below come from this join
        // alone.
        g_logLines.clear();
        QtMessageHandler previous = qInstallMessageHandler(captureLog);
        invoke(QStringLiteral("demo-student"));
        WAIT_STATE("ConferenceState");
        // The handler and the filter rules are process-wide. Both are put back before the checks
        // below, because a failing QVERIFY returns from the function at once.
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        // On a string list, contains() compares whole entries, so the log line must be exactly
        // this text. The loop further down calls contains() on each line instead, which finds the
        // code anywhere inside it.
        QVERIFY(g_logLines.contains(QStringLiteral("state ConferenceState")));
        QVERIFY(g_logLines.contains(QStringLiteral("status ") + T("app_l__status_connected")));
        for (const QString &line : g_logLines)
            QVERIFY2(!line.contains(QStringLiteral("demo-student")), qPrintable(line));
        QCOMPARE(model()->statusText(), T("app_l__status_connected"));
        QVERIFY(model()->appInitialized());
        QCOMPARE(model()->connection()->connType, QStringLiteral("rtmpViaProxy"));

        // The server's own record replaced the built one; the room's contents arrived.
        QCOMPARE(model()->user()->ID, QStringLiteral("demo-student"));
        QCOMPARE(model()->user()->username, QStringLiteral("Мария Иванова"));
        QCOMPARE(model()->roomName(), QStringLiteral("Геометрия для старшеклассников — занятие 3"));
        QCOMPARE(model()->chatMessages()->length(), 14);
        QCOMPARE(model()->files()->length(), 3);
        // The list may not exist yet or may still be filling, so the null test comes first and the
        // condition is polled. Six is a lower bound, not the exact size.
        QTRY_VERIFY(model()->users() && model()->users()->length() >= 6);
        QCOMPARE(model()->lectors()->length(), 2);
        // Compared by position: the order of the lecturers is part of what is checked, not just
        // who they are.
        QCOMPARE(vo::cast<User>(model()->lectors()->itemAt(0))->ID, QStringLiteral("lector-1"));
        QCOMPARE(vo::cast<User>(model()->lectors()->itemAt(1))->ID, QStringLiteral("lector-2"));

        // What went over the wire: the connect arguments and the request fields.
        const QJsonObject connect = rs->calls("connect").first().toObject();
        const QJsonArray args = connect.value("args").toArray();
        QCOMPARE(args.size(), 2);
        QCOMPARE(args.at(0).toObject().value("$class").toString(), QStringLiteral("User"));
        QCOMPARE(args.at(0).toObject().value("roomID").toString(), QStringLiteral("demo-room"));
        QCOMPARE(args.at(0).toObject().value("hasCamera").toBool(), true);
        QCOMPARE(args.at(1).toString(), rs->portalUrl());
        QCOMPARE(connect.value("commandObject").toObject().value("app").toString(),
                 QStringLiteral("zelvane/demo-room"));
        const QJsonObject form =
            rs->portalRequests("GetServerData").first().toObject().value("form").toObject();
        QCOMPARE(form.value("user_id").toString(), QStringLiteral("demo-student"));
        QCOMPARE(form.value("room_id").toString(), QStringLiteral("demo-room"));
        // Form fields travel as text, so the flag is compared with the word "false" and not with a
        // boolean. The guest test expects "true" in the same field.
        QCOMPARE(form.value("is_guest").toString(), QStringLiteral("false"));

        // A second invocation while connected only returns to the conference.
        model()->setCurrentState(QStringLiteral("EnterUrlState"));
        // Counted before the second link is handed over. An unchanged count afterwards shows that
        // no new portal request had been made by then.
        const int requests = portalCount("GetServerData");
        app->onInvoke({rs->invitationLink("other", "x")});
        // Compared without waiting, so onInvoke has to set the state before it returns.
        QCOMPARE(model()->currentState(), QStringLiteral("ConferenceState"));
        QCOMPARE(portalCount("GetServerData"), requests);
    }

    // The server's calls reach the callback object over the real connection.
    void serverCallsArrive()
    {
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        invoke(QStringLiteral("demo-student"));
        WAIT_STATE("ConferenceState");
        rs->post("/call",
                 QJsonObject{{"client", "all"},
                             {"method", "onBWCheck"},
                             {"args", QJsonArray{1, "x"}},
                             {"expectResult", true}});
        // The answer comes back over the network, so the list is polled; first() on an empty array
        // must not be reached.
        QTRY_VERIFY(!rs->results("onBWCheck").isEmpty());
        const QJsonObject result = rs->results("onBWCheck").first().toObject();
        QCOMPARE(result.value("kind").toString(), QStringLiteral("_result"));
        // The default of -1 matters: a missing or non-numeric value would otherwise read as 0 and
        // pass for the expected answer.
        QCOMPARE(result.value("value").toInt(-1), 0);
        // A close reason travels as its event and waits for the closing.
        rs->callClient("SetCloseStatus", {"maxParticipantsExceed"});
        QTRY_COMPARE(model()->closeStatus(), QStringLiteral("maxParticipantsExceed"));
        // Receiving the reason must not end the conference by itself. Only after closeClient()
        // below does the state change, and the stored reason then selects the status text.
        QCOMPARE(model()->currentState(), QStringLiteral("ConferenceState"));
        rs->closeClient();
        WAIT_STATE("");
        QCOMPARE(model()->statusText(), T("app_l__status_max_participants_exceed"));
        // Clears the stored reason, so that it can't influence the status text of a later closing.
        model()->setCloseStatus(QStringLiteral(""));
    }

    void typedLinkReachesTheConference()
    {
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        model()->setCurrentState(QStringLiteral("EnterUrlState"));
        // The link carries a path and a query with the room and the code. The httpUrl check below
        // expects just the portal's base address, with everything from "/zelvane/" onwards cut
        // off.
        app->login(rs->portalUrl()
                   + QStringLiteral("/zelvane/webinar.html?room=demo-room&code=demo-student"));
        WAIT_STATE("ConferenceState");
        QCOMPARE(model()->location()->httpUrl, rs->portalUrl());
        QCOMPARE(model()->user()->ID, QStringLiteral("demo-student"));
    }

    // Two managers, one asking participant, and three others of whom one raises a hand.
    void participantOrder()
    {
        // Builds one participant slot. The role defaults to "user", so only the two managers name
        // theirs, and they differ in it to tell a lecturer from another manager.
        auto user = [](const char *id, const char *name, bool manager, bool asking, int emotion,
                       QJsonArray roles = {"user"}) {
            return RoomService::record("User",
                                       {{"ID", id},
                                        {"roomID", "r"},
                                        {"username", name},
                                        {"isManager", manager},
                                        {"asking", asking},
                                        {"emotion", emotion},
                                        {"roles", roles}});
        };
        const QJsonObject scenario{
            {"usersSo",
             QJsonArray{user("m1", "Яна", true, false, 0, {"lector"}),
                        user("m2", "Вера", true, false, 0, {"tutor"}), user("a1", "Жанна", false, true, 0),
                        user("p1", "борис", false, false, 0), user("p2", "Антон", false, false, 1),
                        user("p3", "Алла", false, false, 0)}}};
        QVERIFY2(startService(scenario, false), qPrintable(rs->errorString()));
        invoke(QStringLiteral("me"), QStringLiteral("r"));
        WAIT_STATE("ConferenceState");
        QTRY_COMPARE(model()->users()->length(), 7); // the six and the own slot
        const QStringList names = userNames(model()->users());
        // Managers and the asking participant first, in some order among themselves; then
        // the raised hand; then everybody else by name.
        QCOMPARE(QSet<QString>(names.begin(), names.begin() + 3), (QSet<QString>{"Яна", "Вера", "Жанна"}));
        QCOMPARE(names.at(3), QStringLiteral("Антон"));
        // Four of the seven names are accounted for, which leaves three. One entry is taken out
        // wherever it stands, and the two others must remain in name order.
        QStringList rest = names.mid(4);
        rest.removeAll(QStringLiteral(""));
        QCOMPARE(rest, (QStringList{"Алла", "борис"}));
        // Only the manager with the lector role is a lecturer.
        QCOMPARE(userNames(model()->lectors()), QStringList{"Яна"});

        // The own record follows its slot's asking.
        rs->patchUsersSoSlot(QStringLiteral("me"), {{"asking", true}});
        QTRY_VERIFY(model()->user()->asking());
        // With the own slot asking, the front group has four members in rows 0 to 3. Their order
        // among themselves is open, so the check is for a row below 4.
        QVERIFY(userNames(model()->users()).indexOf(model()->user()->username) < 4);
        // Still seven: the slot has moved to the front and has not been added a second time.
        QCOMPARE(model()->users()->length(), 7);
        // A change of another slot moves that participant alone, told once the list is complete,
        // and views see that row leave and come back, not a reset.
        QSignalSpy resets(model()->users(), &QAbstractItemModel::modelReset);
        // The spies are created after the list has settled, so they count the signals of the next
        // change alone.
        QSignalSpy removed(model()->users(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(model()->users(), &QAbstractItemModel::rowsInserted);
        QSignalSpy moves(model()->users(), &BindableList::collectionChanged);
        rs->patchUsersSoSlot(QStringLiteral("p3"), {{"emotion", 1}});
        // The exact number is awaited, then the order is checked: the removal has to be reported
        // before the addition, or a listener would briefly count the participant twice.
        QTRY_COMPARE(moves.size(), 2); // out of the others, in among the raised hands
        QCOMPARE(moves.at(0).at(0).value<CollectionChange>().kind, CollectionChange::Remove);
        QCOMPARE(moves.at(1).at(0).value<CollectionChange>().kind, CollectionChange::Add);
        QCOMPARE(resets.size(), 0);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(inserted.size(), 1);
        // Argument 1 of rowsInserted is the first new row. Rows 0 to 3 belong to the front group,
        // so the first raised hand stands in row 4.
        QCOMPARE(inserted.at(0).at(1).toInt(), 4);
        // Both now have a raised hand, so the name decides: "Алла" comes before "Антон" and pushes
        // it from row 4 to row 5.
        QCOMPARE(userNames(model()->users()).mid(4, 2), (QStringList{"Алла", "Антон"}));
    }

    void managerStartsARoomThatHasNotBegun()
    {
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        rs->setPortalAnswer("GetServerData", {{"status", "statusNotStarted"}}, true);
        invoke(QStringLiteral("demo-lector"));
        WAIT_STATE("activationState");
        QCOMPARE(model()->statusText(), T("app_l__status_not_started"));
        // Two identifiers are in play: ID is the participant's own, lectorID keeps the code from
        // the invitation. The StartWebinar request below must send the code, not the ID.
        QCOMPARE(model()->user()->ID, QStringLiteral("lector-1"));
        QCOMPARE(model()->user()->lectorID, QStringLiteral("demo-lector"));

        ApplicationEvent(ApplicationEvent::START_WEBINAR).dispatch();
        WAIT_STATE("ConferenceState");
        // The one request is that of the first attempt; starting the room must not ask for the
        // server data again.
        QCOMPARE(portalCount("GetServerData"), 1); // straight to the RTMP attempt
        const QJsonObject form =
            rs->portalRequests("StartWebinar").first().toObject().value("form").toObject();
        QCOMPARE(form.value("user_id").toString(), QStringLiteral("demo-lector"));
    }

    void participantOfARoomThatHasNotBegun()
    {
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        rs->setPortalAnswer("GetServerData", {{"status", "statusNotStarted"}});
        model()->setCurrentState(QStringLiteral("EnterUrlState"));
        invoke(QStringLiteral("demo-student"));
        // The status text is the signal that the answer has been handled. Only then does it mean
        // something that no connect call was recorded.
        QTRY_COMPARE(model()->statusText(), T("app_l__status_not_started"));
        QCOMPARE(model()->currentState(), QStringLiteral(""));
        QVERIFY(rs->calls("connect").isEmpty());
    }

    void guestRegistersThenEnters()
    {
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        // The portal assigns this ID on registration. The last check follows it into the first
        // argument of the connect call.
        rs->setPortalAnswer("register", {{"user_id", "guest-42"}});
        // The portal address is percent-encoded so that its colon and slashes stay inside one
        // query value. A second arg() call would damage it, since sequences such as %2F would then
        // read as placeholders.
        app->onInvoke({QStringLiteral("zelvane://?url=%1&roomId=demo-room&isGuest=1")
                           .arg(QString::fromLatin1(QUrl::toPercentEncoding(rs->portalUrl())))});
        WAIT_STATE("LoginState");
        QVERIFY(model()->user()->isGuest);
        // The server data is requested before the guest has registered, and already marks the user
        // as a guest.
        QCOMPARE(rs->portalRequests("GetServerData")
                     .first()
                     .toObject()
                     .value("form")
                     .toObject()
                     .value("is_guest")
                     .toString(),
                 QStringLiteral("true"));

        ApplicationEvent reg(ApplicationEvent::REGISTER_USER);
        reg.registrationInfo = RegistrationInfoPtr::create();
        reg.registrationInfo->lastName = QStringLiteral("Гостев");
        reg.registrationInfo->firstName = QStringLiteral("Гость");
        reg.registrationInfo->email = QStringLiteral("g@example.org");
        reg.dispatch();
        WAIT_STATE("ConferenceState");
        const QJsonObject form = rs->portalRequests("register").first().toObject().value("form").toObject();
        QCOMPARE(form.value("last_name").toString(), QStringLiteral("Гостев"));
        // The field must be absent, not merely blank: the guest has no ID until the portal's
        // answer supplies one.
        QVERIFY(!form.contains("user_id"));
        QCOMPARE(rs->calls("connect")
                     .first()
                     .toObject()
                     .value("args")
                     .toArray()
                     .at(0)
                     .toObject()
                     .value("ID")
                     .toString(),
                 QStringLiteral("guest-42"));
    }

    void registerFaultText()
    {
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        rs->setPortalAnswer("register", {{"$httpStatus", 500}});
        // No link is opened in this test, so the portal address that a link would bring is set by
        // hand before the event is dispatched.
        model()->location()->httpUrl = rs->portalUrl();
        ApplicationEvent reg(ApplicationEvent::REGISTER_USER);
        reg.registrationInfo = RegistrationInfoPtr::create();
        reg.dispatch();
        const QString prefix = T("msg_connect_error") + QStringLiteral(": ");
        // Waiting for the prefix comes first, because the check for absent details would also pass
        // on a text from before the failure. The rest of the message is left open.
        QTRY_VERIFY(model()->statusText().startsWith(prefix));
        QVERIFY(!model()->statusText().contains(QStringLiteral(", details: ")));
    }

    void startWebinarFaultText()
    {
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        // Unlike the HTTP 500 above, this request gets an answer, but its body can't be parsed as
        // XML. That has to end in an error text as well.
        rs->setPortalAnswer("StartWebinar", {{"$rawBody", "not xml at all"}});
        model()->location()->httpUrl = rs->portalUrl();
        ApplicationEvent(ApplicationEvent::START_WEBINAR).dispatch();
        const QString prefix = T("app_l__connect_error") + QStringLiteral(": ");
        // The second condition keeps the wait from ending on the text shown during activation,
        // should that begin with the same prefix.
        QTRY_VERIFY(model()->statusText().startsWith(prefix)
                    && model()->statusText() != T("app_l__status_activation"));
        QVERIFY(!model()->statusText().contains(QStringLiteral(", details: ")));
    }

    void exitLeavesTheRoom()
    {
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        // Created before the join, so it is in place for the whole visit. After a chosen exit,
        // onWebinarDropped must not be among the recorded calls.
        hostpage::RecordingHostPage page;
        invoke(QStringLiteral("demo-student"));
        WAIT_STATE("ConferenceState");
        ApplicationEvent(ApplicationEvent::EXIT).dispatch();
        WAIT_STATE("");
        QCOMPARE(model()->statusText(), T("app_l__status_disconnected"));
        QVERIFY(!model()->connection()->connected());
        QVERIFY(!model()->wasConnected());
        // No connection timer may remain after leaving, just as the connected flag and the memory
        // of having been connected must be gone.
        QVERIFY(!model()->connectionTimer());
        QVERIFY(!page.functions().contains(QStringLiteral("onWebinarDropped")));
        // The server sees the client leave.
        QTRY_VERIFY([this] {
            // QTRY_VERIFY evaluates its expression again on each try, so the lambda reads the
            // service's events afresh until a "closed" one turns up.
            for (const QJsonValue &e : rs->events())
                if (e.toObject().value("event").toString() == QLatin1String("closed"))
                    return true;
            return false;
        }());
    }
};

// The class is declared in a .cpp file, so its moc output is included here, after the full
// definition that it refers to.
ZV_TEST_MAIN(TestJoin)
#include "tst_join.moc"
