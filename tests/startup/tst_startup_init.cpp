// The start command: ids and the guest rule, branding, the portal address, the local
// settings store (version rule, conversions, micEchoPath 0, theme rule, bandwidth rule).
#include "Capture.h"
#include "Lang.h"
#include "commands/application/InitCommand.h"
#include "commands/application/SettingsStore.h"
#include "hostpage/RecordingHostPage.h"
#include "store/LocalStore.h"

#include <QTemporaryDir>
#include <QtTest>

class TestStartupInit : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    DataLocator *m = nullptr;

    static QString notFound() { return Lang::getConstant(QStringLiteral("app_l__status_not_found")); }

    // The model is never reset between starts: every case starts from known values.
    void resetModel()
    {
        m->setStatusText(QStringLiteral("before"));
        m->setExtConnect(false);
        m->setCaptureCameraImages(false);
        m->setCam(nullptr);
        m->setSplashImageSource(QStringLiteral("images/splash.png"));
        m->setLogoImageSource(QStringLiteral("images/logo_dravisk.png"));
        m->setThemeFillColorDefault(0x5D7CA9);
        m->setThemeTextColorDefault(0xFFFFFF);
        m->setThemeControlsPanelBgColorDefault(0x5D7CA9);
        m->setThemeControlsPanelButtonsColorDefault(0xFFFFFF);
        m->setThemeFillColor(0);
        m->setThemeTextColor(0);
        m->setThemeControlsPanelBgColor(0);
        m->setThemeControlsPanelButtonsColor(0);
        m->setUseDefaultTheme(true);
        m->setCameraFPS(5);
        m->setScFPS(2);
        m->setEncodeQuality(6);
        m->setCamName(QStringLiteral(""));
        m->setScMaxPublishWidth(1920);
        m->setMicEchoPath(128);
        m->setMicMode(QStringLiteral("speakerMute"));
        m->setCurrentStyle(QStringLiteral("styles/standard.json"));
        m->setCameraBW(8192);
        m->setDefaultCameraMode(QStringLiteral("176 x 144"));
        m->setCamWidth(176);
        m->setCamHeight(144);
        m->setScBW(16384);
        m->setMaxBandwidth(2048);
        m->location()->httpUrl = QStringLiteral("");
        m->location()->serverURL = QString();
        m->location()->rtmpPort = QStringLiteral("8088");
        m->user()->lectorID = QStringLiteral("");
        capturedEvents().clear();
    }

    static store::LocalStorePtr settings()
    {
        return store::LocalStore::getLocal(QStringLiteral("zvSettings_so"));
    }

    // A store as the saving command of this version leaves it, plus the given keys.
    static void storeWith(const QVariantMap &keys, bool withVersion = true)
    {
        const store::LocalStorePtr so = settings();
        so->clear();
        if (withVersion)
            so->setValue(QStringLiteral("version"), QStringLiteral("3.1"));
        for (auto it = keys.begin(); it != keys.end(); ++it)
            so->setValue(it.key(), it.value());
        QVERIFY(so->flush());
    }

    static void start(const QString &userId = QStringLiteral("code-1"), bool isGuest = false,
                      const std::function<void(ApplicationEvent &)> &fill = {})
    {
        ApplicationEvent e(ApplicationEvent::INITIALIZED);
        e.url = QStringLiteral("http://127.0.0.1:8080");
        e.roomId = QStringLiteral("room-7");
        e.userId = userId;
        e.isGuest = isGuest;
        if (fill)
            fill(e);
        e.dispatch();
    }

    bool connectionStarted() const
    {
        const QList<Captured> s = captured(StatusEvent::STATUS);
        return s.size() == 1 && s.first().message == StatusEvent::INIT;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        store::LocalStore::setBaseDirectory(m_dir.path());
        m = DataLocator::getInstance();
        QVERIFY(Dispatcher::instance().addCommand<InitCommand>(ApplicationEvent::INITIALIZED));
        QVERIFY(captureType(StatusEvent::STATUS));
    }

    void init()
    {
        resetModel();
        storeWith({});
    }

    void guestRule_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<bool>("isGuest");
        QTest::addColumn<bool>("guestAfter");
        QTest::addColumn<bool>("starts");
        QTest::newRow("guest without code") << "" << true << true << true;
        QTest::newRow("code beats guest flag") << "code-9" << true << false << true;
        QTest::newRow("personal code") << "code-9" << false << false << true;
        QTest::newRow("neither code nor guest") << "" << false << false << false;
    }
    void guestRule()
    {
        QFETCH(QString, userId);
        QFETCH(bool, isGuest);
        QFETCH(bool, guestAfter);
        QFETCH(bool, starts);
        start(userId, isGuest);
        QCOMPARE(m->user()->ID, userId);
        QCOMPARE(m->user()->roomID, QStringLiteral("room-7"));
        QCOMPARE(m->user()->isGuest, guestAfter);
        QCOMPARE(connectionStarted(), starts);
        if (starts) {
            QCOMPARE(m->statusText(), QStringLiteral("before"));
            QCOMPARE(m->location()->httpUrl, QStringLiteral("http://127.0.0.1:8080"));
            QVERIFY(m->user()->hasCamera);
            QVERIFY(m->user()->hasSound);
            QVERIFY(!m->user()->hasSSDriver);
        } else {
            // Nothing after the status text: no portal address, no store, no connection.
            QCOMPARE(m->statusText(), notFound());
            QCOMPARE(m->location()->httpUrl, QStringLiteral(""));
        }
    }

    void nullUserIdIsNoCode()
    {
        start(QString(), false);
        QCOMPARE(m->user()->ID, QStringLiteral(""));
        QCOMPARE(m->statusText(), notFound());
        QVERIFY(!connectionStarted());
    }

    void portalAddress_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("serverURL");
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("httpPort");
        QTest::addColumn<QString>("portalUrl");
        QTest::newRow("port and path") << "https://portal.example:8443/webinars/x"
                                       << "portal.example:8443"
                                       << "https"
                                       << "8443"
                                       << "https://portal.example:8443";
        QTest::newRow("no port") << "http://portal.example"
                                 << "portal.example"
                                 << "http"
                                 << "80"
                                 << "http://portal.example";
        QTest::newRow("path, no port") << "http://127.0.0.1/sub/dir"
                                       << "127.0.0.1"
                                       << "http"
                                       << "80"
                                       << "http://127.0.0.1";
        QTest::newRow("ipv6 literal") << "http://[::1]:9000/a"
                                      << "[::1]:9000"
                                      << "http"
                                      << "9000"
                                      << "http://[::1]:9000";
        QTest::newRow("ipv6 without port") << "http://[::1]/a"
                                           << "[::1]"
                                           << "http"
                                           << "80"
                                           << "http://[::1]";
    }
    void portalAddress()
    {
        QFETCH(QString, url);
        QFETCH(QString, serverURL);
        QFETCH(QString, protocol);
        QFETCH(QString, httpPort);
        QFETCH(QString, portalUrl);
        start(QStringLiteral("c"), false, [&](ApplicationEvent &e) { e.url = url; });
        QCOMPARE(m->location()->serverURL, serverURL);
        QCOMPARE(m->location()->protocol, protocol);
        QCOMPARE(m->location()->httpPort, httpPort);
        QCOMPARE(m->location()->httpUrl, url);
        QCOMPARE(m->user()->portalUrl, portalUrl);
    }

    void rtmpPortWithoutRtmp()
    {
        start(QStringLiteral("c"), false, [](ApplicationEvent &e) { e.useRtmp = false; });
        QCOMPARE(m->location()->rtmpPort, QStringLiteral("9001"));
        resetModel();
        start(QStringLiteral("c"));
        QCOMPARE(m->location()->rtmpPort, QStringLiteral("8088"));
    }

    void brandingColours_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<uint>("colour");
        QTest::newRow("decimal 255") << "255" << 255u;
        QTest::newRow("hexadecimal") << "0xFF8800" << 0xFF8800u;
        QTest::newRow("upper-case prefix") << "0X10" << 16u;
        QTest::newRow("a word") << "crimson" << 0u;
        QTest::newRow("half a prefix") << "0x" << 0u;
        QTest::newRow("minus one wraps") << "-1" << 0xFFFFFFFFu;
        QTest::newRow("beyond 32 bits wraps") << "4294967297" << 1u;
        QTest::newRow("fraction cut") << "12.9" << 12u;
    }
    void brandingColours()
    {
        QFETCH(QString, text);
        QFETCH(uint, colour);
        start(QStringLiteral("c"), false, [&](ApplicationEvent &e) {
            e.themeFillColorDefault = text;
            e.themeTextColorDefault = text;
            e.themeControlsPanelBgColorDefault = text;
            e.themeControlsPanelButtonsColorDefault = text;
        });
        QCOMPARE(m->themeFillColorDefault(), colour);
        QCOMPARE(m->themeTextColorDefault(), colour);
        QCOMPARE(m->themeControlsPanelBgColorDefault(), colour);
        QCOMPARE(m->themeControlsPanelButtonsColorDefault(), colour);
        // No stored colours: the defaults are in force.
        QCOMPARE(m->themeFillColor(), colour);
        QCOMPARE(m->themeControlsPanelButtonsColor(), colour);
    }

    void brandingNotSupplied()
    {
        // The typed link passes "" for every branding key, an invocation null.
        for (const QString &none : {QString(), QStringLiteral("")}) {
            resetModel();
            start(QStringLiteral("c"), false, [&](ApplicationEvent &e) {
                e.splashImageSource = none;
                e.logoImageSource = none;
                e.themeFillColorDefault = none;
                e.themeTextColorDefault = none;
            });
            QCOMPARE(m->splashImageSource(), QStringLiteral("images/splash.png"));
            QCOMPARE(m->logoImageSource(), QStringLiteral("images/logo_dravisk.png"));
            QCOMPARE(m->themeFillColorDefault(), 0x5D7CA9u);
            QCOMPARE(m->themeTextColorDefault(), 0xFFFFFFu);
            QCOMPARE(m->themeFillColor(), 0x5D7CA9u);
        }
        start(QStringLiteral("c"), false, [](ApplicationEvent &e) {
            e.splashImageSource = QStringLiteral("http://127.0.0.1/s.png");
            e.logoImageSource = QStringLiteral("http://127.0.0.1/l.png");
        });
        QCOMPARE(m->splashImageSource(), QStringLiteral("http://127.0.0.1/s.png"));
        QCOMPARE(m->logoImageSource(), QStringLiteral("http://127.0.0.1/l.png"));
    }

    void versionRule_data()
    {
        QTest::addColumn<QVariant>("version");
        QTest::addColumn<bool>("read");
        QTest::newRow("this version") << QVariant(QStringLiteral("3.1")) << true;
        QTest::newRow("older version") << QVariant(QStringLiteral("3.0")) << false;
        QTest::newRow("longer text") << QVariant(QStringLiteral("3.1.0")) << false;
        QTest::newRow("empty text") << QVariant(QStringLiteral("")) << false;
        QTest::newRow("missing") << QVariant() << false;
        QTest::newRow("as a number") << QVariant(3.1) << true;
    }
    void versionRule()
    {
        QFETCH(QVariant, version);
        QFETCH(bool, read);
        storeWith({{QStringLiteral("camName"), QStringLiteral("Stored camera")},
                   {QStringLiteral("micEchoPath"), 256}},
                  false);
        if (version.isValid())
            settings()->setValue(QStringLiteral("version"), version);
        start();
        QCOMPARE(m->userSettings_so(), settings());
        QCOMPARE(m->camName(), read ? QStringLiteral("Stored camera") : QStringLiteral(""));
        QCOMPARE(m->micEchoPath(), read ? 256 : 128);
        // A cleared store keeps nothing of the other version.
        QCOMPARE(settings()->isEmpty(), !read);
    }

    void versionRuleAfterReopen()
    {
        // The rule holds for the file on disk too, not only for the open object.
        storeWith({{QStringLiteral("camName"), QStringLiteral("Disk camera")}}, false);
        settings()->setValue(QStringLiteral("version"), QStringLiteral("2.9"));
        QVERIFY(settings()->flush());
        m->setUserSettings_so({});
        start();
        QCOMPARE(m->camName(), QStringLiteral(""));
        m->setUserSettings_so({});
        QVERIFY(store::LocalStore::getLocal(QStringLiteral("zvSettings_so"))->isEmpty());
    }

    void conversions()
    {
        storeWith({{QStringLiteral("cameraFPS"), QStringLiteral("15")},
                   {QStringLiteral("ssFPS"), 0.5},
                   {QStringLiteral("encodeQuality"), QStringLiteral("7.9")},
                   {QStringLiteral("camName"), QStringLiteral("USB camera")},
                   {QStringLiteral("micName"), QStringLiteral("Headset")},
                   {QStringLiteral("screenCodec"), QStringLiteral("flashsv")},
                   {QStringLiteral("scMaxPublishWidth"), QStringLiteral("wide")},
                   {QStringLiteral("recordAppWidth"), 1300.7},
                   {QStringLiteral("recordAppHeight"), QStringLiteral("700")},
                   {QStringLiteral("micMode"), QStringLiteral("headset")},
                   {QStringLiteral("resourceParseWidth"), 1024},
                   {QStringLiteral("resourceParseHeight"), 768},
                   {QStringLiteral("style"), QStringLiteral("styles/modern.json")}});
        start();
        QCOMPARE(m->cameraFPS(), 15.0);
        QCOMPARE(m->scFPS(), 0.5);
        QCOMPARE(m->encodeQuality(), 7);
        QCOMPARE(m->camName(), QStringLiteral("USB camera"));
        QCOMPARE(m->micName(), QStringLiteral("Headset"));
        QCOMPARE(m->screenCodec(), QStringLiteral("flashsv"));
        QCOMPARE(m->scMaxPublishWidth(), 0);
        QCOMPARE(m->recordAppWidth(), 1300);
        QCOMPARE(m->recordAppHeight(), 700);
        QCOMPARE(m->micMode(), QStringLiteral("headset"));
        QCOMPARE(m->resourceParseWidth(), 1024);
        QCOMPARE(m->resourceParseHeight(), 768);
        QCOMPARE(m->currentStyle(), QStringLiteral("styles/modern.json"));
    }

    void absentKeysKeepValues()
    {
        m->setCameraFPS(12);
        m->setCamName(QStringLiteral("chosen before"));
        start();
        QCOMPARE(m->cameraFPS(), 12.0);
        QCOMPARE(m->camName(), QStringLiteral("chosen before"));
    }

    void unreadableFrameRateKeepsValue()
    {
        // NaN frames per second would reach the camera: a broken number keeps the field.
        storeWith({{QStringLiteral("cameraFPS"), QStringLiteral("fast")}});
        start();
        QCOMPARE(m->cameraFPS(), 5.0);
    }

    void micEchoPath_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("zero is skipped") << QVariant(0) << 128;
        QTest::newRow("zero as text is skipped") << QVariant(QStringLiteral("0")) << 128;
        QTest::newRow("256") << QVariant(256) << 256;
    }
    void micEchoPath()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, expected);
        storeWith({{QStringLiteral("micEchoPath"), stored}});
        start();
        QCOMPARE(m->micEchoPath(), expected);
    }

    void themeRule_data()
    {
        QTest::addColumn<QVariant>("useDefaultTheme");
        QTest::addColumn<bool>("extConnect");
        QTest::addColumn<bool>("storedInForce");
        QTest::newRow("stored colours") << QVariant(false) << false << true;
        QTest::newRow("default theme") << QVariant(true) << false << false;
        QTest::newRow("text false") << QVariant(QStringLiteral("false")) << false << true;
        QTest::newRow("hosting page") << QVariant(false) << true << false;
    }
    void themeRule()
    {
        QFETCH(QVariant, useDefaultTheme);
        QFETCH(bool, extConnect);
        QFETCH(bool, storedInForce);
        storeWith({{QStringLiteral("useDefaultTheme"), useDefaultTheme},
                   {QStringLiteral("themeFillColor"), 0x112233},
                   {QStringLiteral("themeTextColor"), 0x445566},
                   {QStringLiteral("themeControlsPanelBgColor"), 0x778899},
                   {QStringLiteral("themeControlsPanelButtonsColor"), -1}});
        start(QStringLiteral("c"), false, [&](ApplicationEvent &e) { e.extConnect = extConnect; });
        if (storedInForce) {
            QCOMPARE(m->themeFillColor(), 0x112233u);
            QCOMPARE(m->themeTextColor(), 0x445566u);
            QCOMPARE(m->themeControlsPanelBgColor(), 0x778899u);
            QCOMPARE(m->themeControlsPanelButtonsColor(), 0xFFFFFFFFu);
        } else {
            QCOMPARE(m->themeFillColor(), 0x5D7CA9u);
            QCOMPARE(m->themeTextColor(), 0xFFFFFFu);
            QCOMPARE(m->themeControlsPanelBgColor(), 0x5D7CA9u);
            QCOMPARE(m->themeControlsPanelButtonsColor(), 0xFFFFFFu);
        }
    }

    void themeRuleOneColourStored()
    {
        storeWith({{QStringLiteral("useDefaultTheme"), false}, {QStringLiteral("themeTextColor"), 0x010203}});
        start(QStringLiteral("c"), false,
              [](ApplicationEvent &e) { e.themeFillColorDefault = QStringLiteral("255"); });
        QCOMPARE(m->themeTextColor(), 0x010203u);
        // Absent keys keep the colour of the defaults.
        QCOMPARE(m->themeFillColor(), 255u);
        QCOMPARE(m->themeControlsPanelBgColor(), 0x5D7CA9u);
    }

    void cameraPicturesWithoutCamera()
    {
        m->setCaptureCameraImages(true);
        start();
        QVERIFY(captured(StatusEvent::STATUS).isEmpty());
        QCOMPARE(m->location()->httpUrl, QStringLiteral("http://127.0.0.1:8080"));
        m->setCaptureCameraImages(false);
    }

    void hostPageCallback()
    {
        start();
        {
            hostpage::RecordingHostPage page;
            start();
            QVERIFY(page.hasCallback(QStringLiteral("onScreenShareWindowStatus")));
        }
    }

    void bandwidthRule_data()
    {
        QTest::addColumn<QVariant>("storedLimit");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("same limit") << QVariant(2048) << true;
        QTest::newRow("same limit as text") << QVariant(QStringLiteral("2048")) << true;
        QTest::newRow("lower limit") << QVariant(1024) << false;
        QTest::newRow("no limit stored") << QVariant() << false;
    }
    void bandwidthRule()
    {
        QFETCH(QVariant, storedLimit);
        QFETCH(bool, loaded);
        QVariantMap keys{{QStringLiteral("cameraBW"), QStringLiteral("512")},
                         {QStringLiteral("cameraMode"), QStringLiteral("640 x 480")},
                         {QStringLiteral("camWidth"), 640},
                         {QStringLiteral("camHeight"), 480},
                         {QStringLiteral("ssBW"), QStringLiteral("256")}};
        if (storedLimit.isValid())
            keys.insert(QStringLiteral("maxBandwidth"), storedLimit);
        storeWith(keys);
        m->setMaxBandwidth(2048);
        QCOMPARE(SettingsStore::loadBandwidthSettings(m, settings()), loaded);
        QCOMPARE(m->cameraBW(), loaded ? 512 : 8192);
        QCOMPARE(m->defaultCameraMode(), loaded ? QStringLiteral("640 x 480") : QStringLiteral("176 x 144"));
        QCOMPARE(m->camWidth(), loaded ? 640 : 176);
        QCOMPARE(m->camHeight(), loaded ? 480 : 144);
        QCOMPARE(m->scBW(), loaded ? 256 : 16384);
    }

    void bandwidthKeysNotReadAtStart()
    {
        storeWith(
            {{QStringLiteral("maxBandwidth"), 2048}, {QStringLiteral("cameraBW"), QStringLiteral("512")}});
        start();
        QCOMPARE(m->cameraBW(), 8192);
    }
};

QTEST_GUILESS_MAIN(TestStartupInit)
#include "tst_startup_init.moc"
