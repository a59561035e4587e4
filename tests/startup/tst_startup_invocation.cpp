// The application class: invocation links and typed room links into start parameters,
// the invocation listener, the density rule, the orientation rule and the activation button.
#include "Capture.h"
#include "ZelvaneMobile.h"
#include "runtime/Runtime.h"
#include "vo/VideoStream.h"

#include <QtTest>

using Fields = QMap<QString, QString>;
// Lets a Fields map travel in a QVariant, as a test data column and through QFETCH. The alias also
// keeps the comma of the map type out of the macro's argument.
Q_DECLARE_METATYPE(Fields)

namespace {

// The start event's fields; a null text shows as "<null>".
Fields fieldsOf(const ApplicationEvent &e)
{
    // QString compares null and "" as equal, so a plain comparison would hide the difference.
    // Spelling null out makes it visible: a link without roomId must give null, one without userId
    // an empty text.
    auto t = [](const QString &s) { return s.isNull() ? QStringLiteral("<null>") : s; };
    // extConnect and useRtmp are not part of the map; invocation() checks them on their own.
    return {{QStringLiteral("url"), t(e.url)},
            {QStringLiteral("roomId"), t(e.roomId)},
            {QStringLiteral("userId"), t(e.userId)},
            {QStringLiteral("isGuest"), e.isGuest ? QStringLiteral("true") : QStringLiteral("false")},
            {QStringLiteral("splash"), t(e.splashImageSource)},
            {QStringLiteral("logo"), t(e.logoImageSource)},
            {QStringLiteral("fill"), t(e.themeFillColorDefault)},
            {QStringLiteral("text"), t(e.themeTextColorDefault)},
            {QStringLiteral("panelBg"), t(e.themeControlsPanelBgColorDefault)},
            {QStringLiteral("panelButtons"), t(e.themeControlsPanelButtonsColorDefault)}};
}

// The default branding fits invocation links, where a missing key stays null. Typed links pass ""
// instead, so their rows give the last argument.
Fields expected(const QString &url, const QString &roomId, const QString &userId, bool guest,
                const QString &branding = QStringLiteral("<null>"))
{
    Fields f{{QStringLiteral("url"), url},
             {QStringLiteral("roomId"), roomId},
             {QStringLiteral("userId"), userId},
             {QStringLiteral("isGuest"), guest ? QStringLiteral("true") : QStringLiteral("false")}};
    // The names must be the same as in fieldsOf(), since the maps are compared with their keys.
    // All six get one value; a row with mixed branding overwrites them afterwards.
    for (const char *k : {"splash", "logo", "fill", "text", "panelBg", "panelButtons"})
        f.insert(QString::fromLatin1(k), branding);
    return f;
}

} // namespace

// Drives a single application object through the whole run and reads the start events it sends
// from the capture list, so no start is carried out. Qt Test runs the slots in the order they are
// declared, and the order matters: Init() is called once in the first test, and the activation
// button is used up in the last. The application, the model and the runtime keep their state
// between tests.
class TestStartupInvocation : public QObject
{
    Q_OBJECT

private:
    // Created in initTestCase() and not here, because the captures have to be registered first.
    std::unique_ptr<ZelvaneMobile> app;
    DataLocator *m = nullptr;
    // Borrowed process-wide object. What a test sets on it stays until it is set again.
    runtime::Runtime *rt = runtime::Runtime::instance();

private slots:
    void initTestCase()
    {
        // The captures take the routes before the application's controllers do.
        QVERIFY(captureType(ApplicationEvent::INITIALIZED));
        QVERIFY(captureType(ApplicationEvent::START_WEBINAR));
        app = std::make_unique<ZelvaneMobile>();
        m = app->modelLocator();
        // The application writes to the same model the tests read through m.
        QCOMPARE(m, DataLocator::getInstance());
    }

    // Only the recorded events are cleared. The model's state carries over, so each test sets the
    // currentState it starts from.
    void init() { capturedEvents().clear(); }

    void initReplaysTheStartingInvocation()
    {
        const QString link = QStringLiteral(
            "zelvane://?url=http%3A%2F%2F127.0.0.1%3A8080&roomId=r0&userId=u0");
        // The start's own invocation arrives before the listener exists.
        rt->invoke({link});
        QVERIFY(captured(ApplicationEvent::INITIALIZED).isEmpty());
        app->Init();
        QVERIFY(rt->keepAwake());
        QVERIFY(rt->backgroundRunning());
        QCOMPARE(captured(ApplicationEvent::INITIALIZED).size(), 1);
        QCOMPARE(captured(ApplicationEvent::INITIALIZED).first().application->roomId, QStringLiteral("r0"));
        // Later invocations reach the same listener.
        rt->invoke({QStringLiteral("zelvane://?url=x&roomId=r1&userId=u1")});
        QCOMPARE(captured(ApplicationEvent::INITIALIZED).size(), 2);
        // Without an argument there is no link to start from, so the listener asks for an address
        // instead.
        rt->invoke({});
        QCOMPARE(m->currentState(), ZelvaneMobile::ENTER_URL_STATE);
    }

    void invocation_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<Fields>("fields");
        QTest::newRow("escaped url") << "zelvane://?url=http%3A%2F%2F127.0.0.1%3A8080&roomId=r1&userId=u1"
                                     << expected("http://127.0.0.1:8080", "r1", "u1", false);
        QTest::newRow("url key beats the address part")
            << "zelvane://some.host/any/path?url=http%3A%2F%2Fportal%3A81&roomId=r2&userId=u2"
            << expected("http://portal:81", "r2", "u2", false);
        QTest::newRow("without // loses its first character")
            << "xportal.host?roomId=r3&userId=u3" << expected("portal.host", "r3", "u3", false);
        // Only the first // counts: "a//b//c" leaves "b//c", where a cut at the last one would
        // leave "c".
        QTest::newRow("everything up to the first // goes")
            << "a//b//c?roomId=r" << expected("b//c", "r", "", false);
        QTest::newRow("no userId is an empty code")
            << "zelvane://h?roomId=r4" << expected("h", "r4", "", false);
        QTest::newRow("userId without value is an empty code")
            << "zelvane://h?roomId=r4&userId" << expected("h", "r4", "", false);
        // The flag accepts "1" and "true"; another word such as "yes" in the row below leaves it
        // false.
        QTest::newRow("guest 1") << "zelvane://h?roomId=r&isGuest=1" << expected("h", "r", "", true);
        QTest::newRow("guest true") << "zelvane://h?roomId=r&isGuest=true" << expected("h", "r", "", true);
        QTest::newRow("guest yes is no guest")
            << "zelvane://h?roomId=r&isGuest=yes" << expected("h", "r", "", false);
        QTest::newRow("no roomId is null") << "zelvane://h?userId=u" << expected("h", "<null>", "u", false);

        // Starts from the plain expectation and overwrites all six branding fields, so a mix-up
        // between two keys would show.
        Fields branded = expected("h", "r", "u", false);
        branded[QStringLiteral("splash")] = QStringLiteral("http://127.0.0.1/s.png");
        branded[QStringLiteral("logo")] = QStringLiteral("http://127.0.0.1/l.png");
        branded[QStringLiteral("fill")] = QStringLiteral("255");
        branded[QStringLiteral("text")] = QStringLiteral("0xFF0000");
        // Colour texts are passed on unconverted, even a word; turning them into numbers is left
        // to the start command.
        branded[QStringLiteral("panelBg")] = QStringLiteral("word");
        // The key is present without a value, which gives "" and not null.
        branded[QStringLiteral("panelButtons")] = QStringLiteral("");
        QTest::newRow("branding keys")
            << "zelvane://h?roomId=r&userId=u&splash_url=http%3A%2F%2F127.0.0.1%2Fs.png"
               "&logo_url=http%3A%2F%2F127.0.0.1%2Fl.png&theme_fill_color_default=255"
               "&theme_text_color_default=0xFF0000&theme_panel_bg_color_default=word"
               "&theme_panel_buttons_color_default="
            << branded;
    }
    void invocation()
    {
        QFETCH(QString, argument);
        QFETCH(Fields, fields);
        // Set to the address page first, so that the change to the empty state can be seen.
        m->setCurrentState(ZelvaneMobile::ENTER_URL_STATE);
        app->onInvoke({argument});
        QCOMPARE(m->currentState(), QStringLiteral(""));
        const QList<Captured> started = captured(ApplicationEvent::INITIALIZED);
        QCOMPARE(started.size(), 1);
        QCOMPARE(fieldsOf(*started.first().application), fields);
        QVERIFY(!started.first().application->extConnect);
        QVERIFY(started.first().application->useRtmp);
    }

    // An argument without a query still leaves the address page but sends no start.
    void invocationWithoutQuery()
    {
        m->setCurrentState(ZelvaneMobile::ENTER_URL_STATE);
        app->onInvoke({QStringLiteral("zelvane://portal.host/room")});
        QCOMPARE(m->currentState(), QStringLiteral(""));
        QVERIFY(captured(ApplicationEvent::INITIALIZED).isEmpty());
    }

    void invocationWithoutArgument()
    {
        // Starts from the empty state, so the switch to the address page is visible. The empty
        // text further down is treated like a missing argument.
        m->setCurrentState(QStringLiteral(""));
        app->onInvoke({});
        QCOMPARE(m->currentState(), ZelvaneMobile::ENTER_URL_STATE);
        app->onInvoke({QStringLiteral("")});
        QCOMPARE(m->currentState(), ZelvaneMobile::ENTER_URL_STATE);
        QVERIFY(captured(ApplicationEvent::INITIALIZED).isEmpty());
    }

    void typedLink_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Fields>("fields");
        QTest::newRow("portal room page") << "http://127.0.0.1:8080/zelvane/webinar.html?room=r5&code=c5"
                                          << expected("http://127.0.0.1:8080", "r5", "c5", false, "");
        QTest::newRow("portal under a path")
            << "https://portal.example/school/zelvane/webinar.html?room=r6&code=c6"
            << expected("https://portal.example/school", "r6", "c6", false, "");
        QTest::newRow("cut at the first /zelvane")
            << "http://h/zelvane/zelvane/p?room=r&code=c" << expected("http://h", "r", "c", false, "");
        QTest::newRow("url key is cut instead")
            << "http://other/zelvane/p?url=http%3A%2F%2F127.0.0.1%3A9%2Fzelvane%2Fx&room=r&code=c"
            << expected("http://127.0.0.1:9", "r", "c", false, "");
        QTest::newRow("no code") << "http://h/zelvane/p?room=r" << expected("http://h", "r", "", false, "");
        // With no code and the flag dropped, the event carries an empty userId and isGuest false,
        // a pair the start command refuses.
        QTest::newRow("guest key ignored")
            << "http://h/zelvane/p?room=r&isGuest=1" << expected("http://h", "r", "", false, "");
        QTest::newRow("no /zelvane keeps the address")
            << "http://h/page?room=r&code=c" << expected("http://h/page", "r", "c", false, "");
        // Without the trimming, the line break at the end would become part of the code.
        QTest::newRow("spaces around are dropped") << "  http://h/zelvane/p?room=r&code=c\n"
                                                   << expected("http://h", "r", "c", false, "");
    }
    void typedLink()
    {
        QFETCH(QString, text);
        QFETCH(Fields, fields);
        m->setCurrentState(ZelvaneMobile::ENTER_URL_STATE);
        app->login(text);
        const QList<Captured> started = captured(ApplicationEvent::INITIALIZED);
        QCOMPARE(started.size(), 1);
        QCOMPARE(fieldsOf(*started.first().application), fields);
        // login leaves the state to the connection.
        QCOMPARE(m->currentState(), ZelvaneMobile::ENTER_URL_STATE);
    }

    // An ignored text changes nothing, neither state nor status text. An empty invocation differs:
    // it switches to the address page.
    void typedLinkIgnored_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("no query") << "http://127.0.0.1:8080/zelvane/webinar.html";
        QTest::newRow("only spaces") << "   ";
    }
    void typedLinkIgnored()
    {
        QFETCH(QString, text);
        m->setCurrentState(ZelvaneMobile::ENTER_URL_STATE);
        m->setStatusText(QStringLiteral("unchanged"));
        app->login(text);
        QVERIFY(captured(ApplicationEvent::INITIALIZED).isEmpty());
        QCOMPARE(m->currentState(), ZelvaneMobile::ENTER_URL_STATE);
        QCOMPARE(m->statusText(), QStringLiteral("unchanged"));
    }

    // On an iPad the longer side decides and the reported density is ignored: above 2000 gives
    // 320, otherwise 160. Other systems keep the reported number.
    void density_data()
    {
        QTest::addColumn<QString>("os");
        QTest::addColumn<QSize>("resolution");
        QTest::addColumn<double>("reported");
        QTest::addColumn<double>("dpi");
        QTest::newRow("large iPad") << "iPad OS 17" << QSize(2048, 1536) << 264.0 << 320.0;
        // The width is only 1536 here, so a rule that looked at the width alone would give 160.
        QTest::newRow("large iPad upright") << "iPad OS 17" << QSize(1536, 2048) << 264.0 << 320.0;
        QTest::newRow("small iPad") << "iPad OS 9" << QSize(1024, 768) << 132.0 << 160.0;
        // The limit itself is not above the limit: 2000 still gives 160.
        QTest::newRow("iPad at 2000 exactly") << "iPad" << QSize(2000, 1500) << 264.0 << 160.0;
        QTest::newRow("lower-case ipad is no iPad") << "ipad" << QSize(2048, 1536) << 264.0 << 264.0;
        QTest::newRow("phone, not snapped") << "Android 14" << QSize(1080, 2400) << 401.0 << 401.0;
        QTest::newRow("desktop") << "Debian GNU/Linux 12" << QSize(1920, 1080) << 96.0 << 96.0;
    }
    void density()
    {
        QFETCH(QString, os);
        QFETCH(QSize, resolution);
        QFETCH(double, reported);
        QFETCH(double, dpi);
        rt->setOperatingSystem(os);
        rt->setScreenResolution(resolution);
        rt->setScreenDPI(reported);
        QCOMPARE(app->runtimeDPI(), dpi);
        // The runtime outlives the row, so the set values are taken back. A failed comparison
        // skips this, but the next row sets all three anyway.
        rt->setOperatingSystem(QString());
        rt->setScreenResolution(QSize());
        rt->setScreenDPI(0);
    }

    void orientationFollowsOwnCamera()
    {
        // A known starting value, so the check before addedToScreen() proves that the model change
        // had no effect.
        rt->requestOrientation(runtime::Runtime::AnyOrientation);
        // Not on the screen yet: nothing follows the model.
        m->setVideoStream(VideoStreamPtr(new VideoStream(nullptr)));
        QCOMPARE(rt->requestedOrientation(), runtime::Runtime::AnyOrientation);
        // Being shown applies the model's value at once.
        app->addedToScreen();
        QCOMPARE(rt->requestedOrientation(), runtime::Runtime::LandscapeOrientation);
        // Only the presence of a stream counts: null frees the orientation, and any stream asks
        // for landscape again.
        m->setVideoStream({});
        QCOMPARE(rt->requestedOrientation(), runtime::Runtime::AnyOrientation);
        m->setVideoStream(VideoStreamPtr(new VideoStream(nullptr)));
        QCOMPARE(rt->requestedOrientation(), runtime::Runtime::LandscapeOrientation);
        m->setVideoStream({});
        QCOMPARE(rt->requestedOrientation(), runtime::Runtime::AnyOrientation);
    }

    // One press disables the button for the life of the application object, so a test that needs
    // it enabled has to run before this one.
    void activationOnce()
    {
        QVERIFY(app->activationEnabled());
        // Created before the first press. The single signal expected at the end covers both
        // presses and the state changes between them.
        QSignalSpy changed(app.get(), &ZelvaneMobile::activationEnabledChanged);
        app->activate();
        QVERIFY(!app->activationEnabled());
        QCOMPARE(captured(ApplicationEvent::START_WEBINAR).size(), 1);
        // Showing the state again enables nothing; pressing again sends nothing.
        m->setCurrentState(QStringLiteral(""));
        m->setCurrentState(ZelvaneMobile::ACTIVATION_STATE);
        app->activate();
        QVERIFY(!app->activationEnabled());
        QCOMPARE(captured(ApplicationEvent::START_WEBINAR).size(), 1);
        QCOMPARE(changed.size(), 1);
    }
};

// A core application is enough, because screen size, density and orientation go through the
// runtime object, where the tests set and read them.
QTEST_GUILESS_MAIN(TestStartupInvocation)
#include "tst_startup_invocation.moc"
