// The conference screen: three tabs built at once and kept alive, nine buttons pressed with
// the mouse on the tab a participant shows, whose presses decide by the own user's flags, the
// toggles' pictures and icon rule, and the names that screen readers find.
#include "ScreenFixture.h"
#include "view/main/ConferenceActions.h"
#include "TestMain.h"
#include "ZelvaneMobile.h"
#include "events/ApplicationEvent.h"
#include "events/media/SoundEvent.h"
#include "events/media/UserVideoEvent.h"
#include "model/DataLocator.h"
#include "store/LocalStore.h"
#include "vo/User.h"

#include <QQmlProperty>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

// Loads the QML root once into a window and checks the conference screen from outside, finding
// items by object name and reading or setting their properties. Button tests set the flags on the
// model's user, emit the button's clicked signal and compare the event types a Capturing object
// recorded. The application, engine, window and model are shared by the tests and built in
// initTestCase, so a test that changes a flag, the current tab or a button's enabled state puts it
// back for the next one. The icon rule is tested apart from the screen, on a ToggleIcon of its
// own.
Q_IMPORT_QML_PLUGIN(Zelvane_ViewPlugin)
Q_IMPORT_QML_PLUGIN(Zelvane_ModelPlugin)
Q_IMPORT_QML_PLUGIN(Zelvane_PresentationPlugin)
Q_IMPORT_QML_PLUGIN(Zelvane_ControlsPlugin)

class TestConference : public QObject
{
    Q_OBJECT

    QTemporaryDir stores;
    // The QML root receives a pointer to this object, so it has to outlive the window.
    std::unique_ptr<ZelvaneMobile> app;
    QQmlEngine engine;
    // Declared after the engine, so even without cleanupTestCase the window would be destroyed
    // before the engine that runs its items.
    std::unique_ptr<ScreenWindow> screen;
    // Borrowed from the application and not owned here.
    DataLocator *model = nullptr;

    QList<QQuickItem *> named(const QString &name) const
    {
        return screen->root->findChildren<QQuickItem *>(name);
    }
    static QStringList tabs() { return {"chatTab", "presentationTab", "camerasTab"}; }
    // The button of one tab.
    QQuickItem *button(const QString &tab, const char *name) const
    {
        QQuickItem *page = screen->find(tab.toLatin1().constData());
        return page ? page->findChild<QQuickItem *>(QString::fromLatin1(name)) : nullptr;
    }
    QPoint centre(QQuickItem *item) const
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    // A press where a participant presses: at the control's centre in the window.
    void press(QQuickItem *control)
    {
        QVERIFY(control);
        QTest::mouseClick(&screen->window, Qt::LeftButton, {}, centre(control));
    }
    // A click at the control's centre delivered at once, as QTest::mouseClick delivers it but
    // without running the event loop after it, where the window may lay its items out again:
    // the place of a control just hidden stays its own, not a neighbour's.
    void clickBeforeLayout(QQuickItem *control)
    {
        QVERIFY(control);
        const QPointF at = centre(control);
        const QPointF global = screen->window.mapToGlobal(at);
        QTest::lastMouseTimestamp += 1;
        qt_handleMouseEvent(&screen->window, at, global, Qt::LeftButton, Qt::LeftButton,
                            QEvent::MouseButtonPress, {}, QTest::lastMouseTimestamp);
        qt_handleMouseEvent(&screen->window, at, global, Qt::NoButton, Qt::LeftButton,
                            QEvent::MouseButtonRelease, {}, QTest::lastMouseTimestamp);
        // No double click with the next one.
        QTest::lastMouseTimestamp += QTest::mouseDoubleClickInterval;
    }
    // Shows a tab as a participant does, by its button in the tab bar.
    void showTab(const QString &tab)
    {
        const int index = int(tabs().indexOf(tab));
        QVERIFY(index >= 0);
        press(screen->find(QByteArray(tab.toLatin1() + "Button").constData()));
        QTRY_COMPARE(screen->find("tabBar")->property("currentIndex").toInt(), index);
        QTRY_VERIFY(screen->find(tab.toLatin1().constData())->isVisible());
    }
    QImage grab(QQuickItem *item)
    {
        QTest::qWait(50);
        const QImage shot = screen->window.grabWindow();
        return shot.copy(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toRect());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(stores.isValid());
        // Must come before the application is built, so that its stores are kept in the temporary
        // directory rather than in the user's own.
        store::LocalStore::setBaseDirectory(stores.path());
        app = std::make_unique<ZelvaneMobile>();
        model = app->modelLocator();
        // A fresh user is in place before the QML loads, and the later tests use model->user()
        // without a null check.
        model->setUser(UserPtr::create());
        const QVariantMap properties{{QStringLiteral("app"), QVariant::fromValue<QObject *>(app.get())}};
        screen = std::make_unique<ScreenWindow>(engine, "App { }", QSize(768, 1280), properties);
        QVERIFY(screen->root);
        QVERIFY(QTest::qWaitForWindowExposed(&screen->window));
    }
    void cleanupTestCase()
    {
        // The window goes first, since its items still refer to the application while they are
        // being destroyed.
        screen.reset();
        app.reset();
    }

    // The three views exist at once, whichever tab is shown, and keep their state.
    void tabsBuiltTogetherAndKept()
    {
        QVERIFY(screen->find("chatView"));
        QVERIFY(screen->find("presentationView"));
        QVERIFY(screen->find("camerasView"));
        auto *tabBar = screen->find("tabBar");
        QVERIFY(tabBar);
        QCOMPARE(tabBar->height(), 120.0);
        QQuickItem *input = screen->find("textInput");
        input->setProperty("text", QStringLiteral("draft"));
        showTab(QStringLiteral("camerasTab"));
        QVERIFY(!screen->find("chatTab")->isVisible());
        showTab(QStringLiteral("chatTab"));
        QCOMPARE(input->property("text").toString(), QStringLiteral("draft"));
        input->setProperty("text", QString());
    }

    // The zoom buttons wear their skins: the zoom pictures, at least 90 x 90, and the whole
    // look at half opacity while the button is disabled.
    void zoomButtonsWearTheirSkins_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("picture");
        QTest::newRow("zoom in") << "enlargeWhiteBoardButton"
                                 << "zoom_in.svg";
        QTest::newRow("zoom out") << "reduceWhiteBoardButton"
                                  << "zoom_out.svg";
    }
    void zoomButtonsWearTheirSkins()
    {
        QFETCH(QString, button);
        QFETCH(QString, picture);
        QQuickItem *host = screen->find(button.toLatin1().constData());
        QVERIFY(host);
        // The skin is the control's background item, and the icon is looked up inside it.
        auto *skin = host->property("background").value<QQuickItem *>();
        QVERIFY(skin);
        auto *icon = skin->findChild<QQuickItem *>(QStringLiteral("iconGroup"));
        QVERIFY(icon);
        QVERIFY(!skin->property("iconSource").toString().isEmpty());
        // Compares the end of the path alone, so the folder and scheme of the picture may change
        // without breaking the test.
        QVERIFY2(icon->property("source").toUrl().path().endsWith(picture),
                 qPrintable(icon->property("source").toString()));
        QCOMPARE(host->property("text").toString(), QString());
        QVERIFY(host->width() >= 90 && host->height() >= 90);
        // The enabled state belongs to the application at this point, so it is remembered and
        // given back after both looks are checked.
        const bool enabled = host->isEnabled();
        host->setEnabled(false);
        // Read straight after the change without waiting, so the opacity has to switch at once and
        // not fade.
        QCOMPARE(skin->opacity(), 0.5);
        host->setEnabled(true);
        QCOMPARE(skin->opacity(), 1.0);
        host->setEnabled(enabled);
    }

    // Each kind of button, on each of the three tabs, raises the event the own user's flag
    // at that moment calls for; the toggle's own state plays no part.
    void buttons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<QString>("type");
        QTest::newRow("camera, off") << "cameraButton" << false << UserVideoEvent::PUBLISH_LOCAL;
        QTest::newRow("camera, on") << "cameraButton" << true << UserVideoEvent::STOP_PUBLISHING;
        QTest::newRow("microphone, off") << "microphoneButton" << false << SoundEvent::PUBLISH;
        QTest::newRow("microphone, on") << "microphoneButton" << true << SoundEvent::STOP_PUBLISHING;
        QTest::newRow("exit") << "exitButton" << false << ApplicationEvent::EXIT;
        QTest::newRow("exit, flags set") << "exitButton" << true << ApplicationEvent::EXIT;
    }
    void buttons()
    {
        QFETCH(QString, button);
        QFETCH(bool, flag);
        QFETCH(QString, type);
        Capturing capture({UserVideoEvent::PUBLISH_LOCAL, UserVideoEvent::STOP_PUBLISHING,
                           SoundEvent::PUBLISH, SoundEvent::STOP_PUBLISHING, ApplicationEvent::EXIT});
        model->user()->setTranslatingVideo(flag);
        model->user()->setTranslatingAudio(flag);
        QCOMPARE(named(button).size(), 3);
        for (const QString &tab : tabs()) {
            showTab(tab);
            QQuickItem *b = this->button(tab, button.toLatin1().constData());
            QVERIFY(b && b->isVisible());
            const QVariant on = b->property("on");
            press(b);
            // A press leaves the toggle's state as it was.
            QCOMPARE(b->property("on"), on);
        }
        QCOMPARE(capture.types(), QStringList({type, type, type}));
        model->user()->setTranslatingVideo(false);
        model->user()->setTranslatingAudio(false);
        showTab(QStringLiteral("chatTab"));
    }

    // A button a participant cannot see cannot be pressed: a hidden one raises nothing, and a
    // tab not shown takes no press of its buttons.
    void hiddenButtonsTakeNoPress_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("camera") << "cameraButton";
        QTest::newRow("microphone") << "microphoneButton";
        QTest::newRow("exit") << "exitButton";
    }
    void hiddenButtonsTakeNoPress()
    {
        QFETCH(QString, button);
        Capturing capture({UserVideoEvent::PUBLISH_LOCAL, SoundEvent::PUBLISH, ApplicationEvent::EXIT});
        showTab(QStringLiteral("chatTab"));
        QQuickItem *shown = this->button(QStringLiteral("chatTab"), button.toLatin1().constData());
        QQuickItem *other = this->button(QStringLiteral("camerasTab"), button.toLatin1().constData());
        QVERIFY(!other->isVisible());
        shown->setVisible(false);
        clickBeforeLayout(shown);
        clickBeforeLayout(other);
        shown->setVisible(true);
        QCOMPARE(capture.types(), QStringList());
        press(shown);
        QCOMPARE(capture.types().size(), 1);
    }

    // Two presses before the flag turns raise the publishing request twice.
    void twoPressesBeforeTheFlag()
    {
        Capturing capture({UserVideoEvent::PUBLISH_LOCAL});
        showTab(QStringLiteral("presentationTab"));
        QQuickItem *camera = button(QStringLiteral("presentationTab"), "cameraButton");
        press(camera);
        press(camera);
        QCOMPARE(capture.types(),
                 QStringList({UserVideoEvent::PUBLISH_LOCAL, UserVideoEvent::PUBLISH_LOCAL}));
        showTab(QStringLiteral("chatTab"));
    }

    // The toggles follow the own user's flags and show the picture of their kind and state.
    void togglesShowTheFlags_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QUrl>("onIcon");
        QTest::addColumn<QUrl>("offIcon");
        QTest::newRow("camera") << "cameraButton" << ConferenceActions::cameraOnIcon()
                                << ConferenceActions::cameraOffIcon();
        QTest::newRow("microphone") << "microphoneButton" << ConferenceActions::microphoneOnIcon()
                                    << ConferenceActions::microphoneOffIcon();
    }
    void togglesShowTheFlags()
    {
        QFETCH(QString, button);
        QFETCH(QUrl, onIcon);
        QFETCH(QUrl, offIcon);
        auto setFlag = [&](bool on) {
            if (button == QLatin1String("cameraButton"))
                model->user()->setTranslatingVideo(on);
            else
                model->user()->setTranslatingAudio(on);
        };
        QQuickItem *shown = this->button(QStringLiteral("chatTab"), button.toLatin1().constData());
        const QImage off = grab(shown);
        setFlag(true);
        for (QQuickItem *b : named(button)) {
            QCOMPARE(b->property("on").toBool(), true);
            QCOMPARE(QQmlProperty::read(b, QStringLiteral("icon.source")).toUrl(), onIcon);
        }
        const QImage on = grab(shown);
        QVERIFY(on != off);
        setFlag(false);
        for (QQuickItem *b : named(button)) {
            QCOMPARE(b->property("on").toBool(), false);
            QCOMPARE(QQmlProperty::read(b, QStringLiteral("icon.source")).toUrl(), offIcon);
        }
        QCOMPARE(grab(shown), off);
    }

    // The icon is the picture for the current state, or empty if that picture is not set. Each
    // setter call signals once, even if the icon stays the same, so redraws equals the number of
    // steps in each row.
    void iconRule_data()
    {
        QTest::addColumn<QStringList>("steps"); // setter=value, in order
        QTest::addColumn<QString>("icon");
        QTest::addColumn<int>("redraws");
        QTest::newRow("nothing set") << QStringList() << "" << 0;
        // The state is still off and has no picture, so the icon stays empty, yet the one call
        // gives one signal.
        QTest::newRow("on picture while off") << QStringList({"on=qrc:/on.svg"}) << "" << 1;
        QTest::newRow("off picture while off")
            << QStringList({"on=qrc:/on.svg", "off=qrc:/off.svg"}) << "qrc:/off.svg" << 2;
        QTest::newRow("then on") << QStringList({"on=qrc:/on.svg", "off=qrc:/off.svg", "state=1"})
                                 << "qrc:/on.svg" << 3;
        QTest::newRow("on before pictures") << QStringList({"state=1"}) << "" << 1;
        // The third step replaces a picture that is not on show: the icon remains off.svg while
        // the count goes from 2 to 3.
        QTest::newRow("on picture replaced while off")
            << QStringList({"on=qrc:/on.svg", "off=qrc:/off.svg", "on=qrc:/new.svg"}) << "qrc:/off.svg" << 3;
        QTest::newRow("new on picture shown")
            << QStringList({"on=qrc:/on.svg", "off=qrc:/off.svg", "on=qrc:/new.svg", "state=1"})
            << "qrc:/new.svg" << 4;
        // Off is already the initial state, so neither call changes anything and both still
        // signal.
        QTest::newRow("same value re-applies") << QStringList({"state=0", "state=0"}) << "" << 2;
    }
    void iconRule()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, icon);
        QFETCH(int, redraws);
        ToggleIcon rule;
        QSignalSpy spy(&rule, &ToggleIcon::iconChanged);
        for (const QString &step : steps) {
            // Takes all text after the first equals sign: "on=qrc:/on.svg" gives "qrc:/on.svg",
            // and "state=1" gives "1".
            const QString value = step.section(u'=', 1);
            if (step.startsWith(QStringLiteral("on=")))
                rule.setButtonOnIcon(QUrl(value));
            else if (step.startsWith(QStringLiteral("off=")))
                rule.setButtonOffIcon(QUrl(value));
            else
                rule.setOn(value == QStringLiteral("1"));
        }
        QCOMPARE(rule.icon(), QUrl(icon));
        QCOMPARE(spy.size(), redraws);
    }

    // Every control a participant can press or type into says what it does.
    void accessibleNames()
    {
        QStringList missing;
        QStringList checked;
        for (QQuickItem *item : screen->root->findChildren<QQuickItem *>()) {
            // Types defined in QML get a generated suffix on their class name, so the test looks
            // for a part of the name.
            const QByteArray cls = item->metaObject()->className();
            const bool interactive = cls.contains("Button") || cls.contains("TextArea");
            // Items without an object name are passed over, which leaves out the unnamed inner
            // parts of controls.
            if (!interactive || item->objectName().isEmpty())
                continue;
            checked.append(item->objectName());
            QVariant accessible;
            // The Accessible attached object is a plain QObject child of its item, so it is found
            // by class name and read through its name property.
            for (QObject *child : item->children()) {
                if (QByteArray(child->metaObject()->className()).contains("Accessible"))
                    accessible = child->property("name");
            }
            if (accessible.toString().isEmpty())
                missing.append(item->objectName());
        }
        // Guards the check below, which would pass on an empty list if the controls were renamed
        // or not found.
        for (const char *name : {"cameraButton", "microphoneButton", "exitButton", "sendButton", "textInput",
                                 "chatTabButton", "presentationTabButton", "camerasTabButton"})
            QVERIFY2(checked.contains(QString::fromLatin1(name)), name);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u' ')));
    }
};

ZV_TEST_MAIN(TestConference)
#include "tst_conference.moc"
