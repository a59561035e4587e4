// The start screens: which pieces each application state shows, the activation button on
// the screen, the first start's states, and screenshots of the start states.
#include "Lang.h"
#include "RoomService.h"
#include "ZelvaneMobile.h"
#include "events/ApplicationEvent.h"
#include "runtime/Runtime.h"
#include "store/LocalStore.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// Drives the application object and its QML window through the start states and checks which named
// items are shown, what is drawn, and how state and status text change. One app, engine and
// window, made in initTestCase, serve the whole run, and tests steer them by setting the model's
// state and status or by handing the app a link. Qt Test runs the slots in declaration order and
// nothing is reset between them: the pictures are taken before the activation button is clicked
// for good, and the demo room comes last. The static QML plugins are imported so that the engine
// finds their modules in the binary.
Q_IMPORT_QML_PLUGIN(Zelvane_ViewPlugin)
Q_IMPORT_QML_PLUGIN(Zelvane_ModelPlugin)
Q_IMPORT_QML_PLUGIN(Zelvane_PresentationPlugin)
Q_IMPORT_QML_PLUGIN(Zelvane_ControlsPlugin)

namespace {

const char *kMain = "qrc:/qt-project.org/imports/Zelvane/View/main/Main.qml";

// Looks up the expected wording by key, so the tests compare with the language constants instead
// of repeating the words.
QString text(const char *key) { return Lang::getConstant(QString::fromLatin1(key)); }

} // namespace

class TestStartupScreens : public QObject
{
    Q_OBJECT

private:
    // Declared before the engine on purpose: members are destroyed in reverse order, so the QML
    // objects go while the app they refer to still exists.
    std::unique_ptr<ZelvaneMobile> app;
    std::unique_ptr<QQmlApplicationEngine> engine;
    // The engine's root object; the engine owns it, so it is not deleted here.
    QQuickWindow *window = nullptr;
    DataLocator *m = nullptr;
    // Removed from the disk together with its contents when the test object is destroyed.
    QTemporaryDir stores;

    // Searches by objectName through all levels of children and gives null when no such item
    // exists. The names in the QML are therefore part of what these tests rely on.
    QQuickItem *item(const char *name) const
    {
        return window->findChild<QQuickItem *>(QString::fromLatin1(name));
    }
    // Visible on the screen: the item and all its parents.
    bool shown(const char *name) const
    {
        // An item that was never made counts as not shown. The size check rejects an item that is
        // visible but collapsed to nothing.
        QQuickItem *i = item(name);
        return i && i->isVisible() && i->width() > 0 && i->height() > 0;
    }
    // Runs the queued events so that a new state reaches the items, then waits for the window to
    // be exposed; the start state pictures are grabbed after this.
    void settle()
    {
        QCoreApplication::processEvents();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    // Grabs the window and checks that it shows exactly the given pieces: each one drawn (not
    // one flat colour) and nothing but the background around them. Saves the picture to
    // ZV_SCREENSHOT_DIR when set.
    void grab(const QString &name, const QList<const char *> &pieces)
    {
        QTest::qWait(50);
        // RGB32 has no varying alpha, so the pixel comparisons below depend on colour alone.
        const QImage image = window->grabWindow().convertToFormat(QImage::Format_RGB32);
        QVERIFY(!image.isNull());
        // The window counts logical pixels and the picture device pixels: at ratio 2, a 480 by 800
        // window must give 960 by 1600.
        QCOMPARE(image.size(), window->size() * window->devicePixelRatio());
        const QString dir = qEnvironmentVariable("ZV_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            QVERIFY(image.save(dir + u'/' + name + QStringLiteral(".png")));
        }
        const double ratio = window->devicePixelRatio();
        QList<QRect> places;
        for (const char *piece : pieces) {
            QVERIFY2(shown(piece), piece);
            QQuickItem *i = item(piece);
            const QRectF r = i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
            // Scene coordinates become picture pixels, rounded outwards with a margin of 2 for
            // soft edges. At ratio 1, an item at 10, 20 sized 100 by 30 gives columns 8 to 111 and
            // rows 18 to 51.
            const QRect place =
                QRectF(r.topLeft() * ratio, r.size() * ratio).toAlignedRect().adjusted(-2, -2, 2, 2);
            QSet<QRgb> colours;
            // Samples every second pixel each way; points that the margin pushes beyond the
            // picture are skipped.
            for (int y = place.top(); y <= place.bottom(); y += 2)
                for (int x = place.left(); x <= place.right(); x += 2)
                    if (image.rect().contains(x, y))
                        colours.insert(image.pixel(x, y));
            // The margin takes in some background, so a piece painted in one flat colour can
            // already give two colours. A third one shows that something is drawn on it.
            QVERIFY2(colours.size() > 2, piece);
            places.append(place);
        }
        // One pixel near the corner stands for the whole background, so the area outside the
        // pieces has to be a single flat colour.
        const QRgb background = image.pixel(1, 1);
        // A grid of every third pixel, about 42,700 points for a 480 by 800 picture; the first
        // stray one ends the check with its position.
        for (int y = 0; y < image.height(); y += 3) {
            for (int x = 0; x < image.width(); x += 3) {
                bool inPiece = false;
                for (const QRect &place : places)
                    inPiece = inPiece || place.contains(x, y);
                if (!inPiece && image.pixel(x, y) != background)
                    QFAIL(qPrintable(QStringLiteral("%1: something drawn at %2, %3 outside %4")
                                         .arg(name)
                                         .arg(x)
                                         .arg(y)
                                         .arg(QStringList(pieces.begin(), pieces.end()).join(u' '))));
            }
        }
    }

private slots:
    void initTestCase()
    {
        // The starts below open the local settings store: keep it out of the user's home.
        QVERIFY(stores.isValid());
        store::LocalStore::setBaseDirectory(stores.path());
        runtime::Runtime *rt = runtime::Runtime::instance();
        // A phone-like density: layouts authored for 320 show at 5/8.
        rt->setOperatingSystem(QStringLiteral("Android 14"));
        // 200 / 320 = 0.625, so a length authored as 160 shows as 100.
        rt->setScreenDPI(200);
        app = std::make_unique<ZelvaneMobile>();
        m = app->modelLocator();
        engine = std::make_unique<QQmlApplicationEngine>();
        // Initial properties are set before the bindings first run, so the QML has its app from
        // the start. Only a plain pointer is handed over; the unique_ptr keeps the ownership.
        engine->setInitialProperties({{QStringLiteral("app"), QVariant::fromValue<QObject *>(app.get())}});
        engine->load(QUrl(QString::fromLatin1(kMain)));
        // load() returns nothing, and a QML error shows only as a missing root object.
        QCOMPARE(engine->rootObjects().size(), 1);
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        QVERIFY(window);
        // A fixed size keeps the layout and the pictures the same from run to run.
        window->resize(480, 800);
        app->addedToScreen();
        settle();
    }

    // Compares the number of controllers and the whole route list of the seventh one. Names are
    // matched by case and position, so a route added, renamed or moved there fails until this list
    // follows.
    void controllersInOrder()
    {
        const QList<QStringList> routes = app->controllerRoutes();
        QCOMPARE(routes.size(), 8);
        const QStringList expected{"AppInitialized",     "RegisterUser", "Exit",
                                   "StartWebinar",       "status",       "closeStatusChange",
                                   "connectAnotherRoom", "UsersSync",    "success",
                                   "ApplicationError",   "banUser"};
        QCOMPARE(routes.at(6), expected);
    }

    // Each row is one run of statePieces. The linkEntry column stands for both the link field and
    // its button, which appear and vanish together.
    void statePieces_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("logo");
        QTest::addColumn<bool>("linkEntry");
        QTest::addColumn<bool>("activation");
        QTest::addColumn<bool>("status");
        QTest::addColumn<bool>("conference");
        // The empty name must show the same pieces as BaseState: a start with a link and the
        // return from a room both end in it.
        QTest::newRow("empty name") << "" << true << true << false << true << false;
        QTest::newRow("BaseState") << "BaseState" << true << true << false << true << false;
        QTest::newRow("EnterUrlState") << "EnterUrlState" << true << true << false << false << false;
        QTest::newRow("ConnectingState") << "ConnectingState" << false << false << false << true << false;
        QTest::newRow("InaccessibleState")
            << "InaccessibleState" << false << false << false << false << false;
        QTest::newRow("LoginState") << "LoginState" << false << false << false << false << false;
        QTest::newRow("activationState") << "activationState" << true << true << true << true << false;
        QTest::newRow("ConferenceState") << "ConferenceState" << false << false << false << false << true;
    }
    // The link field wears the single-line text skin: the text border picture, drawn.
    void linkFieldWearsTheTextSkin()
    {
        m->setCurrentState(QStringLiteral("EnterUrlState"));
        QCoreApplication::processEvents();
        auto *skin = item("urlText")->property("background").value<QQuickItem *>();
        QVERIFY(skin);
        // The class name is compared by its beginning only, because the QML engine adds a
        // generated suffix to the names of QML types.
        QVERIFY2(
            QString::fromLatin1(skin->metaObject()->className()).startsWith(QLatin1String("TextInputSkin")),
            skin->metaObject()->className());
        QVERIFY(skin->width() > 0 && skin->height() > 0);
        // value(0) gives null for an empty list, so a skin without children fails the next check
        // instead of crashing.
        QQuickItem *border = skin->childItems().value(0);
        QVERIFY(border);
        QTRY_COMPARE(border->property("status").toInt(), 1); // loaded
    }

    void statePieces()
    {
        QFETCH(QString, state);
        QFETCH(bool, logo);
        QFETCH(bool, linkEntry);
        QFETCH(bool, activation);
        QFETCH(bool, status);
        QFETCH(bool, conference);
        // The status text is filled in first, so where the line is hidden the state is the reason
        // and not an empty text.
        m->setStatusText(QStringLiteral("status line"));
        m->setCurrentState(state);
        QCoreApplication::processEvents();
        QCOMPARE(shown("logoImage"), logo);
        QCOMPARE(shown("urlText"), linkEntry);
        QCOMPARE(shown("enterButton"), linkEntry);
        QCOMPARE(shown("activateButton"), activation);
        QCOMPARE(shown("statusLine"), status);
        QCOMPARE(shown("conference"), conference);
        if (status)
            QCOMPARE(item("statusLine")->property("text").toString(), QStringLiteral("status line"));
    }

    // The conference screen keeps following the start screen's unit after it is made.
    void conferenceFollowsUnit()
    {
        // Entering this state is what makes the conference screen available through the start
        // screen's property.
        m->setCurrentState(QStringLiteral("ConferenceState"));
        QCoreApplication::processEvents();
        QObject *start = window->findChild<QObject *>(QStringLiteral("startScreen"));
        QVERIFY(start);
        QObject *conference = start->property("conferenceScreen").value<QObject *>();
        QVERIFY(conference);
        const double unit = start->property("unit").toDouble();
        QCOMPARE(conference->property("unit").toDouble(), unit);
        // A unit copied once at creation would keep the old value here; only a live link follows
        // to the double and back.
        start->setProperty("unit", unit * 2);
        QCOMPARE(conference->property("unit").toDouble(), unit * 2);
        // The window is shared, so the unit must return to its old value before later tests lay
        // out and grab the screen.
        start->setProperty("unit", unit);
        QCOMPARE(conference->property("unit").toDouble(), unit);
    }

    // What each state's picture shows: its pieces and nothing else.
    void statePictures()
    {
        // Let earlier requests finish so no late answer rewrites the status line.
        QTest::qWait(300);
        m->setCurrentState(QStringLiteral("BaseState"));
        m->setStatusText(text("app_l__status_finished"));
        settle();
        grab(QStringLiteral("BaseState"), {"logoImage", "urlText", "enterButton", "statusLine"});

        m->setCurrentState(QStringLiteral("EnterUrlState"));
        // A long link has to stay inside its field, since grab fails on anything drawn outside the
        // listed pieces.
        item("urlText")->setProperty(
            "text", QStringLiteral("http://127.0.0.1:8080/zelvane/webinar.html?room=demo-room&code=…"));
        settle();
        grab(QStringLiteral("EnterUrlState"), {"logoImage", "urlText", "enterButton"});
        // Emptied again so that the next pictures and tests do not start with this link.
        item("urlText")->setProperty("text", QString());

        m->setStatusText(text("app_l__status_not_started"));
        m->setCurrentState(QStringLiteral("activationState"));
        settle();
        grab(QStringLiteral("activationState"),
             {"logoImage", "urlText", "enterButton", "activateButton", "statusLine"});

        m->setCurrentState(QStringLiteral("ConnectingState"));
        m->setStatusText(text("app_l__status_connecting"));
        settle();
        grab(QStringLiteral("ConnectingState"), {"statusLine"});
    }
    // Checks the format rather than the picture: as plain text, the tags appear as typed and the
    // image tag loads nothing.
    void statusTextIsNotMarkup()
    {
        m->setCurrentState(QStringLiteral("BaseState"));
        m->setStatusText(QStringLiteral("<b>bold</b> & <img src=x>"));
        QCoreApplication::processEvents();
        QCOMPARE(item("statusLine")->property("textFormat").toInt(), int(Qt::PlainText));
    }

    // One click disables the button, and it must stay so after leaving the state and returning.
    // The test needs a button nobody has clicked yet, so no earlier test may activate it.
    void activationButtonStaysDisabled()
    {
        m->setCurrentState(QStringLiteral("activationState"));
        QCoreApplication::processEvents();
        QQuickItem *button = item("activateButton");
        QVERIFY(button->isEnabled());
        // mouseClick expects window coordinates, so the centre, 50, 20 for a button of 100 by 40,
        // is mapped from the item to the scene.
        const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
        QTRY_VERIFY(!button->isEnabled());
        QVERIFY(!app->activationEnabled());
        // The start request went out (and, without a portal address, failed).
        QTRY_VERIFY(m->statusText() != text("app_l__status_activation"));
        // The same item is checked after the round trip, so entering the state anew must not
        // enable it.
        m->setCurrentState(QStringLiteral("BaseState"));
        m->setCurrentState(QStringLiteral("activationState"));
        QCoreApplication::processEvents();
        QVERIFY(!button->isEnabled());
    }

    // With no arguments the app has no link to follow and must ask for one, without a status line.
    void firstStartWithoutLink()
    {
        app->onInvoke({});
        QCoreApplication::processEvents();
        QCOMPARE(m->currentState(), QStringLiteral("EnterUrlState"));
        QVERIFY(shown("urlText"));
        QVERIFY(!shown("statusLine"));
    }

    void typedLinkWithoutCodeChangesNothingOnScreen()
    {
        m->setCurrentState(QStringLiteral("EnterUrlState"));
        // Cleared first, so the text found below can only come from this login.
        m->setStatusText(QStringLiteral(""));
        // The link names a room but carries no code. The status is compared right after the call,
        // without running events, so the refusal has to happen inside login itself.
        app->login(QStringLiteral("http://127.0.0.1:1/zelvane/webinar.html?room=r"));
        // The start stops at the missing code; this state has no status line to show it.
        QCOMPARE(m->statusText(), text("app_l__status_not_found"));
        QCOMPARE(m->currentState(), QStringLiteral("EnterUrlState"));
        QCoreApplication::processEvents();
        QVERIFY(!shown("statusLine"));
        QVERIFY(shown("urlText"));
    }

    void startWithLinkShowsStatus()
    {
        // A portal that refuses connections: the start shows the base state and its status.
        app->onInvoke({QStringLiteral("zelvane://?url=http%3A%2F%2F127.0.0.1%3A1&roomId=r&userId=u")});
        QCOMPARE(m->currentState(), QStringLiteral(""));
        QCoreApplication::processEvents();
        QVERIFY(shown("statusLine"));
        QVERIFY(shown("urlText"));
        // The failure arrives later through the event loop, hence the polling; only the beginning
        // is compared, so details may follow it.
        QTRY_VERIFY(m->statusText().startsWith(text("app_l__connect_error")));
    }

    // Last: the whole road from an invitation link to the room, on the demo room.
    void demoRoomReachesConference()
    {
        RoomService rs;
        QVERIFY2(rs.start({}, true), qPrintable(rs.errorString()));
        const QString link = rs.invitationLink(QStringLiteral("demo-room"), QStringLiteral("demo-student"));
        app->onInvoke({link});
        // The start passes through several exchanges with the local service, so it gets 20 seconds
        // instead of the usual 5.
        QTRY_COMPARE_WITH_TIMEOUT(m->currentState(), QStringLiteral("ConferenceState"), 20000);
        QVERIFY(m->appInitialized());
        QTRY_VERIFY(shown("conference"));
        QVERIFY(!shown("urlText"));
        // The conference screen with its three tabs, all built at once.
        QTRY_VERIFY(item("chatView") && item("presentationView") && item("camerasView"));
        grab(QStringLiteral("ConferenceState"), {"conference"});

        // A second link while the room stands only brings the room back.
        const int requests = rs.portalRequests(QStringLiteral("GetServerData")).size();
        // Only the shown state goes back; the connection stays. The other link must then bring
        // back ConferenceState at once, keep demo-room as the user's room and leave the request
        // count as it was.
        m->setCurrentState(QStringLiteral("BaseState"));
        app->onInvoke({rs.invitationLink(QStringLiteral("other-room"), QStringLiteral("other-code"))});
        QCOMPARE(m->currentState(), QStringLiteral("ConferenceState"));
        QCOMPARE(m->user()->roomID, QStringLiteral("demo-room"));
        QCOMPARE(rs.portalRequests(QStringLiteral("GetServerData")).size(), requests);
        // Leaving on a desktop: the connection closes and the start screen comes back.
        ApplicationEvent(ApplicationEvent::EXIT).dispatch();
        QTRY_COMPARE(m->currentState(), QStringLiteral(""));
        QCOMPARE(m->statusText(), text("app_l__status_disconnected"));
        QTRY_VERIFY(shown("urlText"));
    }
};

int main(int argc, char *argv[])
{
    // The platform plugin is chosen when the application object is made, so this has to come
    // first. A value already set wins, which allows a run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The software renderer draws the pictures without a graphics card.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication a(argc, argv);
    // The style must be chosen before any QML that uses the controls is loaded.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    // Made after the application object and so destroyed before it, which the window and engine
    // inside need.
    TestStartupScreens tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_startup_screens.moc"
