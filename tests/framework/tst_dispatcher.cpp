#include "framework/Command.h"
#include "framework/Dispatcher.h"
#include "framework/Event.h"
#include "framework/FrontController.h"

#include <QTimer>
#include <QtTest>

namespace {

QStringList trace;
int liveCommands = 0;
int createdCommands = 0;

class CountedCommand : public Command
{
public:
    CountedCommand()
    {
        ++liveCommands;
        ++createdCommands;
    }
    ~CountedCommand() override { --liveCommands; }
};

class OuterCommand : public CountedCommand
{
public:
    void execute(Event &) override
    {
        trace << "outer-begin";
        Event inner("inner");
        inner.dispatch();
        trace << "outer-end";
    }
};

class InnerCommand : public CountedCommand
{
public:
    void execute(Event &e) override { trace << "inner:" + e.data.toString(); }
};

// Waits for a timer, as commands waiting for a network answer do.
class WaitingCommand : public CountedCommand
{
public:
    void execute(Event &) override
    {
        auto self = shared_from_this();
        QTimer::singleShot(10, [self] { trace << "waited"; });
    }
};

class TestController : public FrontController
{
public:
    TestController()
    {
        addCommand<OuterCommand>("outer");
        addCommand<InnerCommand>("inner");
        addCommand<WaitingCommand>("wait");
    }
};

class NamedEvent : public Event
{
public:
    using Event::Event;
    QString name = QStringLiteral("named");
};

class LaterNamedEvent : public NamedEvent
{
public:
    using NamedEvent::NamedEvent;
};

class NamedCommand : public TypedCommand<NamedEvent>
{
public:
    void execute(NamedEvent &e) override { trace << "named:" + e.name; }
};

} // namespace

class TestDispatcher : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        trace.clear();
        createdCommands = 0;
    }

    void nestedDispatchRunsInsideTheRaiser()
    {
        TestController controller;
        Event e("outer");
        QVERIFY(e.dispatch());
        trace << "after";
        QCOMPARE(trace, (QStringList{"outer-begin", "inner:", "outer-end", "after"}));
        QCOMPARE(liveCommands, 0);
    }

    void unmappedTypeDoesNothing()
    {
        TestController controller;
        Event e("RoomInitialized");
        QVERIFY(!e.dispatch());
        QVERIFY(trace.isEmpty());
    }

    void eachDispatchMakesANewCommand()
    {
        TestController controller;
        Event a("inner");
        a.data = 1;
        Event b("inner");
        b.data = 2;
        a.dispatch();
        b.dispatch();
        QCOMPARE(trace, (QStringList{"inner:1", "inner:2"}));
        QCOMPARE(createdCommands, 2);
        QCOMPARE(liveCommands, 0);
    }

    void waitingCommandLivesUntilItsCallbackRan()
    {
        TestController controller;
        Event e("wait");
        e.dispatch();
        QCOMPARE(liveCommands, 1);
        QTRY_COMPARE(trace, QStringList{"waited"});
        QTRY_COMPARE(liveCommands, 0);
    }

    void oneTypeMapsToOneCommand()
    {
        TestController controller;
        QVERIFY(!Dispatcher::instance().addCommand<InnerCommand>("outer"));
        Event e("outer");
        e.dispatch();
        QCOMPARE(trace.first(), QStringLiteral("outer-begin"));
    }

    void controllerRoutesEndWithIt()
    {
        {
            TestController controller;
            QVERIFY(Dispatcher::instance().hasCommand("inner"));
        }
        QVERIFY(!Dispatcher::instance().hasCommand("inner"));
        Event e("inner");
        QVERIFY(!e.dispatch());
    }

    // A command that takes one event class runs for that class and its subclasses, and
    // refuses any other class with a warning instead of reading it as its own.
    void typedCommandTakesOnlyItsEventClass()
    {
        Dispatcher::instance().addCommand<NamedCommand>("named");
        NamedEvent named("named");
        named.name = "a";
        QVERIFY(named.dispatch());
        LaterNamedEvent later("named");
        later.name = "b";
        later.dispatch();
        QCOMPARE(trace, (QStringList{"named:a", "named:b"}));

        trace.clear();
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("event named is no .*NamedEvent - not handled"));
        Event plain("named");
        plain.dispatch();
        QCOMPARE(trace, QStringList());
        Dispatcher::instance().removeCommand("named");
    }
};

QTEST_GUILESS_MAIN(TestDispatcher)
#include "tst_dispatcher.moc"
