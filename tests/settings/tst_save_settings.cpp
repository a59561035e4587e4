// Saving device settings: the model takes the snapshot, the camera and microphone are
// picked by name, the local settings store gets its keys in order and in their forms and
// reaches the disk, and the own published streams restart.
#include "commands/application/SettingsStore.h"
#include "controllers/MainController.h"
#include "events/local/SettingsEvent.h"
#include "events/media/SoundEvent.h"
#include "events/media/UserVideoEvent.h"
#include "framework/Command.h"
#include "framework/Dispatcher.h"
#include "model/DataLocator.h"
#include "store/LocalStore.h"
#include "vo/Settings.h"
#include "vo/User.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// A facility with two cameras of one name and two echo-cancelling microphones.
class FakeDevices : public capture::Devices
{
public:
    FakeDevices()
    {
        const QStringList names{"Front", "Back", "Front"};
        for (int i = 0; i < names.size(); ++i)
            cams.push_back(std::make_unique<capture::Camera>(names.at(i), i));
        for (int i = 0; i < 2; ++i)
            mics.push_back(std::make_unique<capture::Microphone>(QStringLiteral("Mic %1").arg(i), i, true));
    }
    bool cameraSupported() const override { return true; }
    bool microphoneSupported() const override { return true; }
    QStringList cameraNames() const override { return {"Front", "Back", "Front"}; }
    QStringList microphoneNames() const override { return {"Mic 0", "Mic 1"}; }
    capture::Camera *camera(int i) override
    {
        return i >= 0 && i < int(cams.size()) ? cams[i].get() : nullptr;
    }
    capture::Microphone *microphone(int i) override { return enhancedMicrophone(i); }
    capture::Microphone *enhancedMicrophone(int i = -1) override
    {
        if (i < 0)
            i = 0;
        return i < int(mics.size()) ? mics[i].get() : nullptr;
    }

    std::vector<std::unique_ptr<capture::Camera>> cams;
    std::vector<std::unique_ptr<capture::Microphone>> mics;
};

// Stands in for the publishing commands: records what was raised and what the store held.
struct Raised
{
    QString type;
    bool withRecord;
    bool storeWritten;
};
QList<Raised> g_raised;

class ProbeCommand : public Command
{
public:
    void execute(Event &event) override
    {
        bool withRecord = false;
        if (auto *s = dynamic_cast<SoundEvent *>(&event))
            withRecord = !s->soundData.isNull();
        if (auto *v = dynamic_cast<UserVideoEvent *>(&event))
            withRecord = !v->videoData.isNull();
        const auto so = DataLocator::getInstance()->userSettings_so();
        g_raised.append({event.type, withRecord, so && QFile::exists(so->fileName())});
        // The stops end publishing, as the real ones do.
        if (event.type == SoundEvent::STOP_PUBLISHING)
            DataLocator::getInstance()->user()->setTranslatingAudio(false);
        if (event.type == UserVideoEvent::STOP_PUBLISHING)
            DataLocator::getInstance()->user()->setTranslatingVideo(false);
    }
};

SettingsPtr snapshot()
{
    auto s = SettingsPtr::create();
    s->cameraBW = 16384;
    s->ssBW = 65536;
    s->cameraFPS = 15;
    s->ssFPS = 4;
    s->encodeQuality = 8;
    s->camName = QStringLiteral("Front");
    s->micName = QStringLiteral("Mic 1");
    s->defaultCameraMode = QStringLiteral("320 x 240");
    s->camWidth = 320;
    s->camHeight = 240;
    s->style = QStringLiteral("styles/modern.json");
    s->recordAppWidth = 1280;
    s->recordAppHeight = 720;
    s->maxBandwidth = 2048;
    s->micMode = QStringLiteral("headset");
    s->screenCodec = QStringLiteral("flashsv2");
    s->scMaxPublishWidth = 1024;
    s->micEchoPath = 256;
    s->themeFillColor = 0xFFEEDDCCu;
    s->themeTextColor = 0x112233u;
    s->themeControlsPanelBgColor = 0x445566u;
    s->themeControlsPanelButtonsColor = 0x778899u;
    s->useDefaultTheme = true;
    s->resourceParseWidth = 800;
    s->resourceParseHeight = 600;
    return s;
}

void save(const SettingsPtr &s)
{
    SettingsEvent event(SettingsEvent::SAVE, s);
    QVERIFY(event.dispatch());
}

} // namespace

class TestSaveSettings : public QObject
{
    Q_OBJECT

    MainController controller;
    DataLocator *model = DataLocator::getInstance();
    std::unique_ptr<QTemporaryDir> dir;
    FakeDevices devices;
    const QStringList publishingTypes{SoundEvent::STOP_PUBLISHING, SoundEvent::PUBLISH,
                                      UserVideoEvent::STOP_PUBLISHING, UserVideoEvent::PUBLISH_LOCAL};

    store::LocalStorePtr freshStore()
    {
        model->setUserSettings_so({});
        dir = std::make_unique<QTemporaryDir>();
        store::LocalStore::setBaseDirectory(dir->path());
        store::LocalStorePtr so = store::LocalStore::getLocal(SettingsStore::NAME, SettingsStore::PATH);
        model->setUserSettings_so(so);
        return so;
    }

    QJsonObject fileOf(const store::LocalStorePtr &so)
    {
        QFile f(so->fileName());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }

private slots:
    void initTestCase()
    {
        // The publishing commands belong to another controller later; probes stand in here.
        for (const QString &type : publishingTypes) {
            Dispatcher::instance().removeCommand(type);
            Dispatcher::instance().addCommand(type, [] { return std::make_shared<ProbeCommand>(); });
        }
    }

    void init()
    {
        g_raised.clear();
        model->user()->setTranslatingAudio(false);
        model->user()->setTranslatingVideo(false);
        model->setCam(nullptr);
        model->setMic(nullptr);
        capture::Devices::install(&devices);
    }

    void cleanup() { capture::Devices::install(nullptr); }

    void cleanupTestCase()
    {
        for (const QString &type : publishingTypes)
            Dispatcher::instance().removeCommand(type);
        model->setUserSettings_so({});
    }

    void modelTakesTheSnapshot()
    {
        freshStore();
        const QString styleBefore = model->currentStyle();
        const int limitBefore = model->maxBandwidth();
        save(snapshot());
        QCOMPARE(model->cameraBW(), 16384);
        QCOMPARE(model->scBW(), 65536);
        QCOMPARE(model->cameraFPS(), 15.0);
        QCOMPARE(model->scFPS(), 4.0);
        QCOMPARE(model->screenCodec(), QStringLiteral("flashsv2"));
        QCOMPARE(model->scMaxPublishWidth(), 1024);
        QCOMPARE(model->encodeQuality(), 8);
        QCOMPARE(model->camName(), QStringLiteral("Front"));
        QCOMPARE(model->micName(), QStringLiteral("Mic 1"));
        QCOMPARE(model->camWidth(), 320);
        QCOMPARE(model->camHeight(), 240);
        QCOMPARE(model->recordAppWidth(), 1280);
        QCOMPARE(model->recordAppHeight(), 720);
        QCOMPARE(model->defaultCameraMode(), QStringLiteral("320 x 240"));
        QCOMPARE(model->micMode(), QStringLiteral("headset"));
        QCOMPARE(model->micEchoPath(), 256);
        QCOMPARE(model->themeFillColor(), 0xFFEEDDCCu);
        QCOMPARE(model->themeTextColor(), 0x112233u);
        QCOMPARE(model->themeControlsPanelBgColor(), 0x445566u);
        QCOMPARE(model->themeControlsPanelButtonsColor(), 0x778899u);
        QCOMPARE(model->resourceParseWidth(), 800);
        QCOMPARE(model->resourceParseHeight(), 600);
        QCOMPARE(model->useDefaultTheme(), true);
        // The style waits for the next start; the portal's limit is only stored.
        QCOMPARE(model->currentStyle(), styleBefore);
        QCOMPARE(model->maxBandwidth(), limitBefore);
    }

    void storeGetsItsKeysInOrder()
    {
        const store::LocalStorePtr so = freshStore();
        QStringList order;
        QVariantMap seen = so->data();
        connect(so.data(), &store::LocalStore::changed, this, [&] {
            const QVariantMap now = so->data();
            for (auto it = now.cbegin(); it != now.cend(); ++it)
                if (!seen.contains(it.key()))
                    order << it.key();
            seen = now;
        });
        save(snapshot());
        disconnect(so.data(), nullptr, this, nullptr);
        QCOMPARE(order,
                 (QStringList{"version",
                              "cameraBW",
                              "ssBW",
                              "cameraFPS",
                              "screenCodec",
                              "scMaxPublishWidth",
                              "encodeQuality",
                              "camName",
                              "cameraMode",
                              "camWidth",
                              "camHeight",
                              "recordAppWidth",
                              "recordAppHeight",
                              "style",
                              "maxBandwidth",
                              "micEchoPath",
                              "micMode",
                              "themeFillColor",
                              "themeTextColor",
                              "themeControlsPanelBgColor",
                              "themeControlsPanelButtonsColor",
                              "useDefaultTheme",
                              "resourceParseWidth",
                              "resourceParseHeight"}));
    }

    // The forms on disk, read right after the save: the store was flushed.
    void storedFormsOnDisk()
    {
        const store::LocalStorePtr so = freshStore();
        save(snapshot());
        const QJsonObject file = fileOf(so);
        QVERIFY2(!file.isEmpty(), qPrintable(so->fileName()));
        QCOMPARE(file.value("version"), QJsonValue("3.1"));
        // Written as texts
        QCOMPARE(file.value("cameraBW"), QJsonValue("16384"));
        QCOMPARE(file.value("ssBW"), QJsonValue("65536"));
        QCOMPARE(file.value("cameraFPS"), QJsonValue("15"));
        QCOMPARE(file.value("screenCodec"), QJsonValue("flashsv2"));
        QCOMPARE(file.value("encodeQuality"), QJsonValue("8"));
        // Written as their values
        QCOMPARE(file.value("camName"), QJsonValue("Front"));
        QCOMPARE(file.value("cameraMode"), QJsonValue("320 x 240"));
        QCOMPARE(file.value("style"), QJsonValue("styles/modern.json"));
        QCOMPARE(file.value("micMode"), QJsonValue("headset"));
        for (const auto &[key, value] : std::initializer_list<std::pair<const char *, double>>{
                 {"scMaxPublishWidth", 1024},
                 {"camWidth", 320},
                 {"camHeight", 240},
                 {"recordAppWidth", 1280},
                 {"recordAppHeight", 720},
                 {"maxBandwidth", 2048},
                 {"micEchoPath", 256},
                 {"themeFillColor", 4293844428.0},
                 {"themeTextColor", 0x112233},
                 {"themeControlsPanelBgColor", 0x445566},
                 {"themeControlsPanelButtonsColor", 0x778899},
                 {"resourceParseWidth", 800},
                 {"resourceParseHeight", 600}}) {
            QVERIFY2(file.value(key).isDouble(), key);
            QCOMPARE(file.value(key).toDouble(), value);
        }
        QCOMPARE(file.value("useDefaultTheme"), QJsonValue(true));
        // Read at start but not written by saving.
        QVERIFY(!file.contains("ssFPS"));
        QVERIFY(!file.contains("micName"));
        QCOMPARE(file.size(), 24);
    }

    // The next start keeps the saved store and reads the settings back.
    void savedStoreSurvivesTheNextStart()
    {
        const store::LocalStorePtr so = freshStore();
        save(snapshot());
        model->setUserSettings_so({});
        const QString file = so->fileName();
        QVERIFY(QFile::exists(file));

        model->setCameraFPS(5);
        model->setEncodeQuality(6);
        model->setCamWidth(176);
        model->setCameraBW(8192);
        const store::LocalStorePtr reopened = SettingsStore::open(model);
        QVERIFY(reopened->contains("cameraBW"));
        SettingsStore::loadStartSettings(model, reopened);
        QCOMPARE(model->cameraFPS(), 15.0);
        QCOMPARE(model->encodeQuality(), 8);
        model->setMaxBandwidth(2048);
        QVERIFY(SettingsStore::loadBandwidthSettings(model, reopened));
        QCOMPARE(model->camWidth(), 320);
        QCOMPARE(model->cameraBW(), 16384);
        QCOMPARE(model->scBW(), 65536);
        QCOMPARE(model->defaultCameraMode(), QStringLiteral("320 x 240"));
    }

    void savedBeforeAnyStartOpensTheStore()
    {
        freshStore();
        model->setUserSettings_so({});
        save(snapshot());
        const store::LocalStorePtr so = model->userSettings_so();
        QVERIFY(so);
        QCOMPARE(so->name(), SettingsStore::NAME);
        QCOMPARE(fileOf(so).value("cameraBW"), QJsonValue("16384"));
    }

    void cameraAndMicrophoneByName_data()
    {
        QTest::addColumn<QString>("camName");
        QTest::addColumn<QStringList>("mics");
        QTest::addColumn<QString>("micName");
        QTest::addColumn<int>("camIndex"); // -1: unchanged
        QTest::addColumn<int>("micIndex");
        QTest::newRow("last of two equal names")
            << "Front" << QStringList{"Mic 0", "Mic 1"} << "Mic 1" << 2 << 1;
        QTest::newRow("single name") << "Back" << QStringList{"Mic 0", "Mic 1"} << "Mic 0" << 1 << 0;
        QTest::newRow("no such camera or microphone")
            << "Side" << QStringList{"Mic 0"} << "Mic 9" << -1 << -1;
        QTest::newRow("names differ in case") << "front" << QStringList{"Mic 0"} << "mic 0" << -1 << -1;
        QTest::newRow("no microphone list") << "Back" << QStringList{} << "Mic 0" << 1 << -1;
    }

    void cameraAndMicrophoneByName()
    {
        QFETCH(QString, camName);
        QFETCH(QStringList, mics);
        QFETCH(QString, micName);
        QFETCH(int, camIndex);
        QFETCH(int, micIndex);
        freshStore();
        capture::Camera *previousCam = devices.cams[1].get();
        capture::Microphone *previousMic = devices.mics[0].get();
        model->setCam(previousCam);
        model->setMic(previousMic);
        model->setMics(mics);
        auto s = snapshot();
        s->camName = camName;
        s->micName = micName;
        save(s);
        QCOMPARE(model->cam(), camIndex < 0 ? previousCam : devices.cams[camIndex].get());
        QCOMPARE(model->mic(), micIndex < 0 ? previousMic : devices.mics[micIndex].get());
    }

    void facilityWithoutDevicesLeavesTheCamera()
    {
        capture::Devices::install(nullptr);
        freshStore();
        model->setCam(devices.cams[0].get());
        model->setMics({"Mic 0"});
        save(snapshot());
        QCOMPARE(model->cam(), devices.cams[0].get());
        QCOMPARE(model->mic(), nullptr);
    }

    void ownStreamsRestart_data()
    {
        QTest::addColumn<bool>("audio");
        QTest::addColumn<bool>("video");
        QTest::addColumn<QStringList>("raised");
        QTest::newRow("nothing published") << false << false << QStringList{};
        QTest::newRow("microphone") << true << false
                                    << QStringList{SoundEvent::STOP_PUBLISHING, SoundEvent::PUBLISH};
        QTest::newRow("camera") << false << true
                                << QStringList{UserVideoEvent::STOP_PUBLISHING,
                                               UserVideoEvent::PUBLISH_LOCAL};
        QTest::newRow("both, microphone first")
            << true << true
            << QStringList{SoundEvent::STOP_PUBLISHING, SoundEvent::PUBLISH, UserVideoEvent::STOP_PUBLISHING,
                           UserVideoEvent::PUBLISH_LOCAL};
    }

    void ownStreamsRestart()
    {
        QFETCH(bool, audio);
        QFETCH(bool, video);
        QFETCH(QStringList, raised);
        freshStore();
        model->user()->setTranslatingAudio(audio);
        model->user()->setTranslatingVideo(video);
        save(snapshot());
        QStringList types;
        for (const Raised &r : g_raised) {
            types << r.type;
            QVERIFY2(!r.withRecord, qPrintable(r.type));
            // The store is on disk before anything restarts.
            QVERIFY2(r.storeWritten, qPrintable(r.type));
        }
        QCOMPARE(types, raised);
    }
};

QTEST_GUILESS_MAIN(TestSaveSettings)
#include "tst_save_settings.moc"
