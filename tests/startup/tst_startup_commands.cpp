// The application commands: exit, room start, guest registration, close reason, another
// room, ban and the application error, against a portal stub on loopback.
#include "Capture.h"
#include "HttpStub.h"
#include "Lang.h"
#include "commands/application/AlertErrorCommand.h"
#include "commands/application/BanCommand.h"
#include "commands/application/ConnectAnotherRoomCommand.h"
#include "commands/application/ExitApplicationCommand.h"
#include "commands/application/RegistrationCommand.h"
#include "commands/application/SetCloseStatusCommand.h"
#include "commands/application/StartWebinarCommand.h"
#include "events/ZelvaneErrorEvent.h"
#include "events/admin/ActionEvent.h"
#include "runtime/Runtime.h"
#include "utils/OS.h"
#include "vo/RegistrationInfo.h"

#include <QUrlQuery>
#include <QtTest>

Q_DECLARE_METATYPE(StubAnswer)

namespace {

QString text(const char *key) { return Lang::getConstant(QString::fromLatin1(key)); }

StubAnswer xml(const QByteArray &body)
{
    return StubAnswer{200, "OK", {{"Content-Type", "text/xml"}}, body, 0};
}

const QByteArray kService = "/zelvane/zvservices.xml";

} // namespace

class TestStartupCommands : public QObject
{
    Q_OBJECT

private:
    DataLocator *m = nullptr;
    std::unique_ptr<HttpStub> stub;

    void answer(const StubAnswer &a) { stub->answer(kService, a); }

    // The methods of the requests the portal received, in order.
    QStringList methods() const
    {
        QStringList out;
        for (const StubRequest &r : stub->requests)
            out << QUrlQuery(QUrl(QString::fromLatin1(r.target)).query())
                       .queryItemValue(QStringLiteral("method"));
        return out;
    }
    QList<QPair<QString, QString>> form(int i) const
    {
        return QUrlQuery(QString::fromUtf8(stub->requests.value(i).body)).queryItems(QUrl::FullyDecoded);
    }

    bool connectRequested() const
    {
        const QList<Captured> s = captured(StatusEvent::STATUS);
        return s.size() == 1 && s.first().message == StatusEvent::CONNECT;
    }

private slots:
    void initTestCase()
    {
        m = DataLocator::getInstance();
        Dispatcher &d = Dispatcher::instance();
        QVERIFY(d.addCommand<RegistrationCommand>(ApplicationEvent::REGISTER_USER));
        QVERIFY(d.addCommand<ExitApplicationCommand>(ApplicationEvent::EXIT));
        QVERIFY(d.addCommand<StartWebinarCommand>(ApplicationEvent::START_WEBINAR));
        QVERIFY(d.addCommand<SetCloseStatusCommand>(StatusEvent::CLOSE_STATUS_CHANGE));
        QVERIFY(d.addCommand<ConnectAnotherRoomCommand>(StatusEvent::CONNECT_ANOTHER_ROOM));
        QVERIFY(d.addCommand<BanCommand>(ActionEvent::BAN));
        QVERIFY(d.addCommand<AlertErrorCommand>(ZelvaneErrorEvent::ERROR));
        // The connection state machine is watched, not run.
        QVERIFY(captureType(StatusEvent::STATUS));
        OS::setVersionText(QStringLiteral("LNX 3.1"));
    }

    void init()
    {
        stub = std::make_unique<HttpStub>();
        QVERIFY(stub->isListening());
        m->location()->httpUrl = stub->base();
        m->user()->ID = QStringLiteral("manager-id");
        m->user()->lectorID = QStringLiteral("");
        m->user()->roomID = QStringLiteral("room-3");
        m->setStatusText(QStringLiteral("before"));
        m->setCurrentState(QStringLiteral("activationState"));
        m->setCloseStatus(QStringLiteral(""));
        capturedEvents().clear();
    }

    void startWebinar_data()
    {
        QTest::addColumn<StubAnswer>("reply");
        QTest::addColumn<bool>("connects");
        QTest::addColumn<QString>("status");
        QTest::newRow("none") << xml("<response><error>none</error></response>") << true
                              << text("app_l__status_activation");
        QTest::newRow("unauthorized")
            << xml("<r><error>unauthorized</error></r>") << false << text("app_l__status_user_not_found");
        QTest::newRow("None is a refusal")
            << xml("<r><error>None</error></r>") << false << text("app_l__status_not_found");
        QTest::newRow("no error element") << xml("<r/>") << false << text("app_l__status_not_found");
    }
    void startWebinar()
    {
        QFETCH(StubAnswer, reply);
        QFETCH(bool, connects);
        QFETCH(QString, status);
        answer(reply);
        ApplicationEvent(ApplicationEvent::START_WEBINAR).dispatch();
        QCOMPARE(m->statusText(), text("app_l__status_activation"));
        QTRY_COMPARE(stub->requests.size(), 1);
        QTRY_VERIFY(connects ? connectRequested() : m->statusText() == status);
        QCOMPARE(m->statusText(), status);
        // Straight to the transport ladder: no new server-data request.
        QCOMPARE(methods(), QStringList{QStringLiteral("StartWebinar")});
        QCOMPARE(stub->requests.first().method, QByteArray("POST"));
        QCOMPARE(form(0), (QList<QPair<QString, QString>>{{"user_id", "manager-id"}, {"room_id", "room-3"}}));
        QCOMPARE(m->currentState(), QStringLiteral("activationState"));
        if (!connects)
            QVERIFY(captured(StatusEvent::STATUS).isEmpty());
    }

    void startWebinarSendsPersonalCode()
    {
        m->user()->lectorID = QStringLiteral("personal-code");
        answer(xml("<r><error>none</error></r>"));
        ApplicationEvent(ApplicationEvent::START_WEBINAR).dispatch();
        QTRY_VERIFY(connectRequested());
        QCOMPARE(form(0).value(0), (QPair<QString, QString>{"user_id", "personal-code"}));
    }

    void startWebinarFault_data()
    {
        QTest::addColumn<StubAnswer>("reply");
        QTest::newRow("http error") << StubAnswer{500, "Internal Server Error", {}, "oops", 0};
        QTest::newRow("not xml") << StubAnswer{200, "OK", {}, "<<<not xml", 0};
    }
    void startWebinarFault()
    {
        QFETCH(StubAnswer, reply);
        answer(reply);
        ApplicationEvent(ApplicationEvent::START_WEBINAR).dispatch();
        const QString prefix = text("app_l__connect_error") + QStringLiteral(": ");
        QTRY_VERIFY(m->statusText().startsWith(prefix));
        QVERIFY(m->statusText().size() > prefix.size());
        QVERIFY(!m->statusText().contains(QStringLiteral(", details: ")));
        QVERIFY(captured(StatusEvent::STATUS).isEmpty());
    }

    void startWebinarPortalDown()
    {
        const QString base = stub->base();
        stub.reset();
        m->location()->httpUrl = base;
        ApplicationEvent(ApplicationEvent::START_WEBINAR).dispatch();
        QTRY_VERIFY(m->statusText().startsWith(text("app_l__connect_error") + QStringLiteral(": ")));
        stub = std::make_unique<HttpStub>();
    }

    void registerGuest()
    {
        m->user()->ID = QStringLiteral("");
        answer(xml("<response><error>none</error><user_id> guest-77 </user_id></response>"));
        ApplicationEvent e(ApplicationEvent::REGISTER_USER);
        e.registrationInfo.reset(new RegistrationInfo);
        e.registrationInfo->lastName = QStringLiteral("Иванова");
        e.registrationInfo->firstName = QStringLiteral("Мария");
        e.registrationInfo->middleName = QStringLiteral("Петровна");
        e.registrationInfo->companyName = QStringLiteral("Школа & Ко");
        e.registrationInfo->positionName = QStringLiteral("ученица");
        e.registrationInfo->email = QStringLiteral("m@example.org");
        e.dispatch();
        QTRY_VERIFY(connectRequested());
        // The id is in place before the connection starts.
        QCOMPARE(captured(StatusEvent::STATUS).first().userIdAtDispatch, QStringLiteral("guest-77"));
        QCOMPARE(m->user()->ID, QStringLiteral("guest-77"));
        QCOMPARE(methods(), QStringList{QStringLiteral("register")});
        QCOMPARE(form(0),
                 (QList<QPair<QString, QString>>{{"room_id", "room-3"},
                                                 {"last_name", "Иванова"},
                                                 {"first_name", "Мария"},
                                                 {"middle_name", "Петровна"},
                                                 {"company", "Школа & Ко"},
                                                 {"position", "ученица"},
                                                 {"email", "m@example.org"}}));
    }

    void registerRefused()
    {
        answer(xml("<response><error>registrationClosed</error></response>"));
        ApplicationEvent(ApplicationEvent::REGISTER_USER).dispatch();
        QTRY_COMPARE(m->statusText(), text("global_t_error") + QStringLiteral(": registrationClosed"));
        QVERIFY(captured(StatusEvent::STATUS).isEmpty());
        QCOMPARE(m->user()->ID, QStringLiteral("manager-id"));
    }

    void registerFault()
    {
        answer(StubAnswer{503, "Service Unavailable", {}, "", 0});
        ApplicationEvent(ApplicationEvent::REGISTER_USER).dispatch();
        QTRY_VERIFY(m->statusText().startsWith(text("msg_connect_error") + QStringLiteral(": ")));
        QVERIFY(captured(StatusEvent::STATUS).isEmpty());
    }

    void closeStatusKeepsTheLast()
    {
        StatusEvent(StatusEvent::CLOSE_STATUS_CHANGE, StatusEvent::BANNED).dispatch();
        StatusEvent(StatusEvent::CLOSE_STATUS_CHANGE, StatusEvent::MAX_PARTICIPANTS_EXCEEDED).dispatch();
        QCOMPARE(m->closeStatus(), StatusEvent::MAX_PARTICIPANTS_EXCEEDED);
        // Kept for the close; nothing happens now.
        QCOMPARE(m->statusText(), QStringLiteral("before"));
        QCOMPARE(m->currentState(), QStringLiteral("activationState"));
        QVERIFY(captured(StatusEvent::STATUS).isEmpty());
    }

    void eventsThatChangeNothing()
    {
        StatusEvent(StatusEvent::CONNECT_ANOTHER_ROOM, QStringLiteral(""), QStringLiteral("room-9"))
            .dispatch();
        ZelvaneErrorEvent(ZelvaneErrorEvent::ERROR, QStringLiteral("upload failed")).dispatch();
        ActionEvent(ActionEvent::BAN, UserPtr(new User)).dispatch();
        ActionEvent(ActionEvent::BAN, UserPtr()).dispatch();
        QCOMPARE(m->statusText(), QStringLiteral("before"));
        QCOMPARE(m->currentState(), QStringLiteral("activationState"));
        QCOMPARE(m->user()->roomID, QStringLiteral("room-3"));
        QCOMPARE(m->closeStatus(), QStringLiteral(""));
        QVERIFY(captured(StatusEvent::STATUS).isEmpty());
    }

    void exitWhileNotConnected()
    {
        QSignalSpy quit(runtime::Runtime::instance(), &runtime::Runtime::quitRequested);
        for (const ConnectionPtr &connection : {ConnectionPtr(), ConnectionPtr(new Connection)}) {
            m->setConnection(connection);
            m->setWasConnected(true);
            ApplicationEvent(ApplicationEvent::EXIT).dispatch();
            QVERIFY(!m->wasConnected());
            QCOMPARE(m->connection(), connection);
            QVERIFY(captured(StatusEvent::STATUS).isEmpty());
        }
        QCOMPARE(quit.size(), 0);
        m->setConnection({});
    }

    // Last: quitting asks the application's event loops to end.
    void exitOnAndroidQuits()
    {
        OS::setVersionText(QStringLiteral("AND 14,0"));
        QSignalSpy quit(runtime::Runtime::instance(), &runtime::Runtime::quitRequested);
        ApplicationEvent(ApplicationEvent::EXIT).dispatch();
        QCOMPARE(quit.size(), 1);
        OS::setVersionText(QString());
    }
};

QTEST_GUILESS_MAIN(TestStartupCommands)
#include "tst_startup_commands.moc"
