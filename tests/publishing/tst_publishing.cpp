// The own camera, microphone and screen against the room service: the server's switches and
// answers lead to streams published under the names and modes the publishing rule gives, the
// record status restarts them in order, saving settings restarts them with the new settings,
// and the record publication sends its pictures one at a time.
#include "OpenConnection.h"
#include "adapters/CallbackAdapter.h"
#include "capture/Synthetic.h"
#include "controllers/MainController.h"
#include "controllers/RecordController.h"
#include "events/local/SettingsEvent.h"
#include "events/media/RecordEvent.h"
#include "events/media/ScreenCaptureApplicationEvent.h"
#include "events/media/ScreenCaptureEvent.h"
#include "events/media/SoundEvent.h"
#include "events/media/UserVideoEvent.h"
#include "hostpage/RecordingHostPage.h"
#include "http/HttpService.h"
#include "model/DataLocator.h"
#include "store/LocalStore.h"
#include "utils/Utils.h"
#include "vo/Records.h"
#include "vo/Settings.h"

#include "Memory.h"
#include "RoomService.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Drives the client's publishing code end to end against a local RoomService: a test triggers it
// by a server call or a dispatched event, waits for the flags in the DataLocator singleton, then
// reads back from the service which calls and media arrived. One connection serves all tests, so
// init() restores model, devices, clock and call records, and cleanup() stops the streams before
// the synthetic devices go. The clock is fixed because camera and microphone stream names contain
// the time of day. Waits are polled with timeouts, since each answer makes a trip over the
// network.
void setClock(const QTime &time)
{
    Utils::setClock([time] { return QDateTime(QDate(2026, 12, 26), time); });
}

// A missing call, a missing index or an argument that is not a string all give an empty string, so
// a lookup that found nothing fails the comparison and does not crash.
QString argText(const QJsonValue &call, int i)
{
    return call.toObject().value("args").toArray().at(i).toString();
}

// The warnings logged while it lives.
class WarningLog
{
public:
    // Remembers the handler it replaces so that handle() can pass messages on. The single static
    // pointer allows one log at a time.
    WarningLog()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&WarningLog::handle);
    }
    // Puts the old handler back before clearing the pointer, so a message arriving in between no
    // longer comes here.
    ~WarningLog()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList lines;

private:
    // Static because Qt takes a plain function pointer, so the live log is reached through
    // s_current. Only warnings are collected, but messages of every type go on to the previous
    // handler and stay visible in the test output.
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (type == QtWarningMsg && s_current)
            s_current->lines << text;
        if (s_current && s_current->m_previous)
            s_current->m_previous(type, context, text);
    }
    static inline WarningLog *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
};

// The default recorder differs from the test user's id "me"; the client opens the record store
// only when the recorder is the user itself.
RecordInfoPtr recordInfo(const QString &status, const QString &recorder = QStringLiteral("someone"))
{
    auto info = RecordInfoPtr::create();
    info->status = status;
    info->recorderId = recorder;
    return info;
}

} // namespace

class TestPublishing : public QObject
{
    Q_OBJECT

    RoomService rs;
    // No test calls the controllers by name; they are reached through dispatched events and calls
    // from the server.
    MainController mainController;
    RecordController recordController;
    DataLocator *model = DataLocator::getInstance();
    // Opened once in initTestCase() and put into the model again before each test.
    ConnectionPtr connection;
    QTemporaryDir storeDir;
    // Only a bare pointer is handed to capture::Devices, so the set has to be uninstalled there
    // before it is destroyed.
    std::unique_ptr<capture::SyntheticDevices> devices;

    ConnectionPtr open()
    {
        // The user goes along as a connect argument together with the portal's address. The URL
        // contains the port of the running service, so rs.start() has to come first.
        auto user = UserPtr::create();
        user->ID = QStringLiteral("me");
        return openConnection(QStringLiteral("rtmp://127.0.0.1:%1/zelvane/room-1").arg(rs.rtmpPort()),
                              {vo::toVariant(user), rs.portalUrl()});
    }

    // The stream-related calls of the client, in order, as "method name mode".
    QStringList streamCalls()
    {
        // Leaves out the client's other calls, such as play or deleteStream, so the tests can
        // compare whole sequences without unrelated traffic getting in.
        QStringList out;
        for (const QJsonValue &v : rs.calls()) {
            const QString method = v.toObject().value("method").toString();
            if (method == "publish")
                out << "publish " + argText(v, 0) + ' ' + argText(v, 1);
            else if (method == "closeStream" || method == "createStream"
                     || method == "media.RequestStreamBandwidth")
                out << method;
        }
        return out;
    }

    QJsonObject publishOf(const QString &prefix)
    {
        // The loop runs on after a match, so the latest publish wins, which is the wanted one
        // after a restart. With no match the object is empty. As each call asks the service, a
        // prefix that no stream has, such as "never", makes a plain round trip.
        QJsonObject found;
        for (const QJsonValue &v : rs.calls("publish"))
            if (argText(v, 0).startsWith(prefix))
                found = v.toObject();
        return found;
    }

    // Media messages the server received on a published stream name.
    int mediaCount(const QString &name, const QString &kind)
    {
        // A name or kind the server has not seen yet reads as 0, so this can be polled before the
        // first message arrives.
        return rs.get("/streams")
            .toObject()
            .value("media")
            .toObject()
            .value(name)
            .toObject()
            .value(kind)
            .toInt();
    }

    void publishCamera()
    {
        // The switch makes the client ask for bandwidth, the service answers, and the publish
        // follows that answer; the flag turns true only when the publish has started.
        rs.callClient("EnableVideo");
        QTRY_VERIFY_WITH_TIMEOUT(model->user()->translatingVideo(), 15000);
    }

    void publishMicrophone()
    {
        // Unlike the camera, the microphone asks for no bandwidth and goes straight to creating
        // its stream.
        rs.callClient("EnableSound");
        QTRY_VERIFY_WITH_TIMEOUT(model->user()->translatingAudio(), 15000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(storeDir.isValid());
        // Set before anything opens a store, so the record stores land in the temporary directory
        // and vanish with it.
        store::LocalStore::setBaseDirectory(storeDir.path());
        // With reactions on, the service answers the client's requests by itself, for example a
        // bandwidth request with permission to publish.
        QVERIFY2(rs.start(QJsonObject{{"reactions", true}}), qPrintable(rs.errorString()));
        CallbackAdapter::getInstance();
        connection = open();
        QVERIFY(connection);
    }

    void init()
    {
        // A fresh set for each test, so failures and permissions set on one test's devices do not
        // reach the next.
        devices = std::make_unique<capture::SyntheticDevices>();
        capture::Devices::install(devices.get());
        model->setConnection(connection);
        model->user()->ID = QStringLiteral("me");
        model->user()->username = QStringLiteral("Me");
        auto room = RoomDataPtr::create();
        room->ID = QStringLiteral("room-1");
        model->setRoomData(room);
        model->location()->httpUrl = rs.portalUrl();
        // An empty record info stands for a room whose record status has not arrived yet.
        model->setRecordInfo({});
        // Rate and size become parts of the camera's stream name, so the expected names in the
        // tests depend on these values.
        model->setCameraFPS(5);
        model->setCamWidth(176);
        model->setCamHeight(144);
        model->setScFPS(2);
        // Hour, minute, second and millisecond are written one after another without padding, so
        // 9, 5, 7 and 45 give the 95745 in the expected names.
        setClock(QTime(9, 5, 7, 45));
        // Comes last, so that calls left over from the previous test's cleanup do not count for
        // this one.
        rs.resetRecords();
    }

    void cleanup()
    {
        // The streams are stopped while the model still holds the connection and the devices they
        // use.
        UserVideoEvent(UserVideoEvent::STOP_PUBLISHING).dispatch();
        SoundEvent(SoundEvent::STOP_PUBLISHING).dispatch();
        ScreenCaptureEvent(ScreenCaptureEvent::STOP_PUBLISHING).dispatch();
        // A played stream is not the client's own publication, so it is closed separately.
        if (const auto show = model->screenCaptureShowStream())
            show->close();
        model->setScreenCaptureShowStream({});
        model->setRecord_so({});
        // The model holds bare device pointers; they are cleared before the set that owns the
        // devices is destroyed.
        model->setCam(nullptr);
        model->setMic(nullptr);
        model->setScCam(nullptr);
        capture::Devices::install(nullptr);
        devices.reset();
        // An empty function ends the fixed time.
        Utils::setClock({});
    }

    void cleanupTestCase()
    {
        // The model and this object both hold the connection, so both let go of it, while the room
        // service is still there.
        model->setConnection({});
        connection.reset();
    }

    void cameraByTheServersSwitch_data()
    {
        // In vme-176-144-1024-5-8192-95745-live the parts after the letter and the user id "me"
        // are the size 176 by 144, the bandwidth 1024 the server allowed, 5 frames per second, the
        // camera's own bandwidth 8192 and the time. Only the status "recording" drops "-live" and
        // turns the mode into "append". A rate of 7.5 keeps its fraction.
        QTest::addColumn<QString>("status");
        QTest::addColumn<double>("fps");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mode");
        QTest::newRow("no status yet") << "" << 5.0 << "vme-176-144-1024-5-8192-95745-live"
                                       << "live";
        QTest::newRow("stopped") << "stopped" << 5.0 << "vme-176-144-1024-5-8192-95745-live"
                                 << "live";
        QTest::newRow("recording") << "recording" << 5.0 << "vme-176-144-1024-5-8192-95745"
                                   << "append";
        QTest::newRow("7.5 frames per second") << "" << 7.5 << "vme-176-144-1024-7.5-8192-95745-live"
                                               << "live";
    }

    void cameraByTheServersSwitch()
    {
        QFETCH(QString, status);
        QFETCH(double, fps);
        QFETCH(QString, name);
        QFETCH(QString, mode);
        // The row without a status keeps the empty record info from init() and must behave like
        // "stopped".
        if (!status.isEmpty())
            model->setRecordInfo(recordInfo(status));
        model->setCameraFPS(fps);
        publishCamera();
        QVERIFY(model->user()->videoEnabled());

        // The request tells the server who asks, for which size, and for the camera's bandwidth;
        // the answer's allowance is a separate number and shows up only in the stream name.
        const QJsonObject request = rs.calls("media.RequestStreamBandwidth").first().toObject();
        const QJsonObject record = request.value("args").toArray().first().toObject();
        QCOMPARE(record.value("userId").toString(), QString("me"));
        QCOMPARE(record.value("userName").toString(), QString("Me"));
        QCOMPARE(record.value("width").toDouble(), 176.0);
        QCOMPARE(record.value("height").toDouble(), 144.0);
        QCOMPARE(record.value("requestedBandwidth").toInt(), 8192);

        const QJsonObject publish = publishOf("v");
        QCOMPARE(argText(publish, 0), name);
        QCOMPARE(argText(publish, 1), mode);
        QCOMPARE(model->videoStream()->videoData->streamName, name);
        // Camera "1" of the device list, with the model's settings.
        QCOMPARE(model->cam(), devices->camera(1));
        QCOMPARE(model->camName(), QString("Test camera 1"));
        QCOMPARE(model->cam()->bandwidth(), 8192);
        QCOMPARE(model->cam()->quality(), 0);
        QCOMPARE(model->cam()->fps(), fps);
        // Checks both directions: motion level 0 while recording, and any other level otherwise.
        QCOMPARE(model->cam()->motionLevel() == 0, status == "recording");
        // Pictures reach the server.
        QTRY_VERIFY_WITH_TIMEOUT(mediaCount(name, "video") >= 3, 15000);
    }

    void microphoneByTheServersSwitch_data()
    {
        // In sme-6-95745-live the 6 is the encode quality checked below and 95745 the time.
        // Recording drops "-live", appends, and raises the silence timeout from 2000 to 1000000.
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("silenceTimeout");
        QTest::newRow("not recording") << "none"
                                       << "sme-6-95745-live"
                                       << "live" << 2000;
        QTest::newRow("recording") << "recording"
                                   << "sme-6-95745"
                                   << "append" << 1000000;
    }

    void microphoneByTheServersSwitch()
    {
        QFETCH(QString, status);
        QFETCH(QString, name);
        QFETCH(QString, mode);
        QFETCH(int, silenceTimeout);
        model->setRecordInfo(recordInfo(status));
        publishMicrophone();
        QVERIFY(model->user()->soundEnabled());
        const QJsonObject publish = publishOf("s");
        QCOMPARE(argText(publish, 0), name);
        QCOMPARE(argText(publish, 1), mode);
        capture::Microphone *mic = model->mic();
        // The enhanced microphone of the device set is expected here, not an ordinary one.
        QCOMPARE(mic, devices->enhancedMicrophone());
        QVERIFY(mic->enhanced());
        QCOMPARE(mic->codec(), QString("Speex"));
        QCOMPARE(mic->rate(), 16);
        QCOMPARE(mic->framesPerPacket(), 1);
        QCOMPARE(mic->encodeQuality(), 6);
        QCOMPARE(mic->silenceLevel(), 0);
        QCOMPARE(mic->silenceTimeout(), silenceTimeout);
        QCOMPARE(mic->echoPath(), 128);
        QCOMPARE(mic->mode(), QString("fullDuplex"));
        QTRY_VERIFY_WITH_TIMEOUT(mediaCount(name, "audio") >= 10, 15000);

        // EnableSound again while publishing: the stream is closed, then published anew.
        setClock(QTime(9, 5, 8, 345));
        const quint32 firstId = model->soundStream()->streamId();
        rs.resetRecords();
        rs.callClient("EnableSound");
        // The flag may still be true from the first stream, so the wait also asks for a different
        // stream id.
        QTRY_VERIFY_WITH_TIMEOUT(model->user()->translatingAudio() && model->soundStream()
                                     && model->soundStream()->streamId() != firstId,
                                 15000);
        const QStringList calls = streamCalls();
        QCOMPARE(calls.value(0), QString("closeStream"));
        // Entry 1, the createStream between close and publish, is not checked. The expected name
        // is the first one with its time exchanged: sme-6-95745-live becomes sme-6-958345-live.
        QCOMPARE(calls.value(2), "publish " + QString(name).replace("95745", "958345") + ' ' + mode);
    }

    void serverDisablesSound()
    {
        publishMicrophone();
        rs.callClient("DisableSound");
        // Once the model has dropped the stream, both flags must already be down; the close
        // message reaches the server a little later and is polled for.
        QTRY_VERIFY_WITH_TIMEOUT(!model->soundStream(), 10000);
        QVERIFY(!model->user()->soundEnabled());
        QVERIFY(!model->user()->translatingAudio());
        QTRY_VERIFY_WITH_TIMEOUT(!rs.calls("closeStream").isEmpty(), 10000);
    }

    // The server's switch-off comes before the publish start: the flag drops, the stream stays.
    void disableBeforePublishStart()
    {
        // The answer is dispatched locally instead of coming from the server. Its allowance of 64
        // takes the place of the usual 1024 in the stream name checked at the end.
        auto answer = UserVideoDataPtr::create();
        answer->allowedBandwidth = 64;
        UserVideoEvent(UserVideoEvent::PUBLISH, answer).dispatch();
        const VideoStreamPtr stream = model->videoStream();
        QVERIFY(stream);
        // The stream already exists, but the server's publish start cannot have been handled yet,
        // as no events have been processed since the dispatch. The switch-off below falls into
        // exactly this gap.
        QVERIFY(!model->user()->translatingVideo());
        UserVideoEvent(UserVideoEvent::DISABLE).dispatch();
        QVERIFY(!model->user()->videoEnabled());
        QCOMPARE(model->videoStream(), stream);
        // The start that was under way still completes, although video has been disabled in the
        // meantime.
        QTRY_VERIFY_WITH_TIMEOUT(model->user()->translatingVideo(), 15000);
        QVERIFY(rs.calls("closeStream").isEmpty());
        QCOMPARE(argText(publishOf("v"), 0), QString("vme-176-144-64-5-8192-95745-live"));
    }

    void secondAnswerWhilePublishing()
    {
        publishCamera();
        const quint32 firstId = model->videoStream()->streamId();
        // Together with the new allowance of 512 this gives the second publish a name that differs
        // from the first in two parts.
        setClock(QTime(9, 5, 8, 345));
        rs.resetRecords();
        rs.callClient("PublishVideo", {RoomService::record("UserVideoData", {{"allowedBandwidth", 512}})});
        QTRY_VERIFY_WITH_TIMEOUT(model->user()->translatingVideo() && model->videoStream()
                                     && model->videoStream()->streamId() != firstId,
                                 15000);
        // No bandwidth request appears in the sequence, because this answer comes unasked; the old
        // stream is closed before the new one is created.
        QCOMPARE(
            streamCalls(),
            (QStringList{"closeStream", "createStream", "publish vme-176-144-512-5-8192-958345-live live"}));
    }

    // Camera "1" is missing: the request goes out, the answer publishes nothing.
    void singleCameraDevice()
    {
        // The assignment destroys the set that init() installed, so the new one has to be
        // installed straight after it, before anything asks for a device. With a single camera
        // only index 0 exists, while the client uses index 1.
        devices = std::make_unique<capture::SyntheticDevices>(1);
        capture::Devices::install(devices.get());
        rs.callClient("EnableVideo");
        QVERIFY(!rs.waitForCall("media.RequestStreamBandwidth").isEmpty());
        // The server answered at once; what comes after the answer shows it was handled.
        publishMicrophone();
        QVERIFY(publishOf("v").isEmpty());
        QVERIFY(!model->videoStream());
        QVERIFY(!model->user()->translatingVideo());
    }

    void screenCapture_data()
    {
        // In cme-1024-768-16384-2-live the numbers 1024, 768 and 2 are the width and height the
        // server asked for and the frame rate; 2.5 keeps its fraction. The name contains no time,
        // so capturing again with the same settings repeats it.
        QTest::addColumn<double>("fps");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("roomRecording");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mode");
        QTest::newRow("defaults") << 2.0 << "" << false << "flashsv2"
                                  << "cme-1024-768-16384-2-live"
                                  << "live";
        QTest::newRow("2.5 per second, Screen Video 1") << 2.5 << "stopped" << false << "flashsv1"
                                                        << "cme-1024-768-16384-2.5-live"
                                                        << "live";
        QTest::newRow("recording") << 2.0 << "recording" << true << "flashsv2"
                                   << "cme-1024-768-16384-2"
                                   << "append";
        // Motion follows the room's flag, name and mode the record status.
        QTest::newRow("room flag only") << 2.0 << "stopped" << true << "flashsv2"
                                        << "cme-1024-768-16384-2-live"
                                        << "live";
    }

    void screenCapture()
    {
        QFETCH(double, fps);
        QFETCH(QString, status);
        QFETCH(bool, roomRecording);
        QFETCH(QString, codec);
        QFETCH(QString, name);
        QFETCH(QString, mode);
        model->setScFPS(fps);
        model->setScreenCodec(codec);
        // The room's own flag and the record status are set separately, because the row "room flag
        // only" expects them to work on different things.
        model->roomData()->isRecording = roomRecording;
        if (!status.isEmpty())
            model->setRecordInfo(recordInfo(status));
        rs.callClient("PublishScreenCapture",
                      {RoomService::record("ScreenCaptureData", {{"width", 1024}, {"height", 768}})});
        QTRY_VERIFY_WITH_TIMEOUT(model->user()->capturingScreen(), 15000);
        const QJsonObject publish = publishOf("c");
        QCOMPARE(argText(publish, 0), name);
        QCOMPARE(argText(publish, 1), mode);
        capture::Camera *source = model->scCam();
        QCOMPARE(source, devices->screenSource(""));
        QCOMPARE(source->width(), 1024);
        QCOMPARE(source->height(), 768);
        QCOMPARE(source->fps(), fps);
        // With the room flag on and the status "stopped" the motion level is 0 although the name
        // still ends in "-live".
        QCOMPARE(source->motionLevel() == 0, roomRecording);
        QTRY_VERIFY_WITH_TIMEOUT(mediaCount(name, "video") >= 2, 15000);

        // Paused, the stream stays open and sends nothing; resumed, pictures come again.
        const auto stream = model->screenCapturePublishStream();
        ScreenCaptureEvent(ScreenCaptureEvent::PAUSE_PUBLISH).dispatch();
        // Pausing takes the camera off the stream but leaves the publication open, so resuming
        // needs no new publish and keeps the stream name.
        QVERIFY(!stream->camera());
        QVERIFY(stream->publishing());
        // The source stops only once nothing draws on it any more, which can take a moment, hence
        // the retry.
        QTRY_VERIFY(!source->active());
        ScreenCaptureEvent(ScreenCaptureEvent::RESUME_PUBLISH).dispatch();
        QVERIFY(stream->camera());
        // Counted after resuming, so the two further pictures required below come from the resumed
        // capture and not from before the pause.
        const int before = mediaCount(name, "video");
        QTRY_VERIFY_WITH_TIMEOUT(mediaCount(name, "video") >= before + 2, 15000);

        ScreenCaptureEvent(ScreenCaptureEvent::STOP_PUBLISHING).dispatch();
        QVERIFY(!model->screenCapturePublishStream());
        QVERIFY(!model->user()->capturingScreen());
        // Without a stream the flag drops all the same.
        model->user()->setCapturingScreen(true);
        ScreenCaptureEvent(ScreenCaptureEvent::STOP_PUBLISHING).dispatch();
        QVERIFY(!model->user()->capturingScreen());
    }

    // A device that fails publishes nothing: no publish reaches the server, the stream goes
    // and the flag stays false, and one line names the device and its error.
    void failingDevicePublishesNothing_data()
    {
        // The failure travels as an int and is cast back in the test. Camera and screen differ in
        // what counts as failing: the screen's message covers black as well as empty pictures, the
        // camera's only empty ones.
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("logged");
        QTest::newRow("camera that does not start")
            << "camera" << int(capture::SyntheticFailure::NoStart)
            << "camera \"Test camera 1\" failed, nothing is published: "
                + capture::SyntheticCamera::StartError;
        QTest::newRow("camera with empty pictures")
            << "camera" << int(capture::SyntheticFailure::NullPictures)
            << "camera \"Test camera 1\" failed, nothing is published: gave only empty pictures";
        QTest::newRow("microphone that does not start")
            << "microphone" << int(capture::SyntheticFailure::NoStart)
            << "microphone \"Test microphone\" failed, nothing is published: "
                + capture::SyntheticCamera::StartError;
        QTest::newRow("screen with black pictures")
            << "screen" << int(capture::SyntheticFailure::BlackPictures)
            << "screen \"Test screen\" failed, nothing is published: gave only black or empty pictures";
        QTest::newRow("screen with empty pictures")
            << "screen" << int(capture::SyntheticFailure::NullPictures)
            << "screen \"Test screen\" failed, nothing is published: gave only black or empty pictures";
    }

    void failingDevicePublishesNothing()
    {
        QFETCH(QString, device);
        QFETCH(int, failure);
        QFETCH(QString, logged);
        const auto how = capture::SyntheticFailure(failure);
        WarningLog log;
        if (device == "camera") {
            // The casts hold because init() installed the synthetic set. The failure is set before
            // the server's call, so the device already fails when the client first starts it.
            static_cast<capture::SyntheticCamera *>(devices->camera(1))->setFailure(how);
            rs.callClient("EnableVideo");
        } else if (device == "microphone") {
            static_cast<capture::ToneMicrophone *>(devices->enhancedMicrophone())->setFailure(how);
            rs.callClient("EnableSound");
        } else {
            static_cast<capture::SyntheticCamera *>(devices->screenSource(""))->setFailure(how);
            rs.callClient("PublishScreenCapture",
                          {RoomService::record("ScreenCaptureData", {{"width", 640}, {"height", 480}})});
        }
        // Matches the complete line, so both the device's name and its error have to be right. The
        // next check allows only one such line, so a device failing again and again may not fill
        // the log.
        QTRY_VERIFY_WITH_TIMEOUT(log.lines.contains(logged), 15000);
        QCOMPARE(log.lines.filter("failed, nothing is published").size(), 1);
        QVERIFY(!model->videoStream());
        QVERIFY(!model->soundStream());
        QVERIFY(!model->screenCapturePublishStream());
        // Whatever the client would have sent after the failure has reached the server.
        QTest::qWait(500);
        QStringList publishes;
        for (const QJsonValue &v : rs.calls("publish"))
            publishes << argText(v, 0);
        // The first letter of a stream name tells its source: v for the camera, c for the screen
        // and s for the microphone.
        const QString prefix = device == "camera" ? "v" : device == "screen" ? "c" : "s";
        // For camera and screen only publishes with their own letter count, while for the
        // microphone no publish at all may have arrived.
        if (device != "microphone") {
            QVERIFY2(publishes.filter(QRegularExpression('^' + prefix)).isEmpty(),
                     qPrintable(publishes.join(", ")));
            QVERIFY(!model->user()->translatingVideo());
            QVERIFY(!model->user()->capturingScreen());
        } else {
            QVERIFY2(publishes.isEmpty(), qPrintable(publishes.join(", ")));
            QVERIFY(!model->user()->translatingAudio());
        }
    }

    // A refused permission publishes nothing and leaves the flags false; a granted one, asked
    // for, publishes once the user has answered.
    void permissionAnswers_data()
    {
        // The answer matters only while the permission is undetermined. The denied rows answer yes
        // and still expect nothing published, which shows that a denied permission is not asked
        // for again.
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("permission");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("published");
        for (const QString device : {"camera", "microphone"}) {
            QTest::addRow("%s undetermined, granted", qPrintable(device))
                << device << int(capture::Permission::Undetermined) << true << true;
            QTest::addRow("%s undetermined, refused", qPrintable(device))
                << device << int(capture::Permission::Undetermined) << false << false;
            QTest::addRow("%s denied", qPrintable(device))
                << device << int(capture::Permission::Denied) << true << false;
        }
    }

    void permissionAnswers()
    {
        QFETCH(QString, device);
        QFETCH(int, permission);
        QFETCH(bool, answer);
        QFETCH(bool, published);
        const auto kind = device == "camera" ? capture::Devices::Kind::Camera
                                             : capture::Devices::Kind::Microphone;
        // Set before the server's call, because the permission is looked up in response to it.
        devices->setPermission(kind, capture::Permission(permission), answer);
        rs.callClient(device == "camera" ? "EnableVideo" : "EnableSound");
        // A lambda, so that the waiting macro reads the current flag on each try and not a value
        // taken once.
        const auto flag = [&] {
            return device == "camera" ? model->user()->translatingVideo() : model->user()->translatingAudio();
        };
        if (published) {
            QTRY_VERIFY_WITH_TIMEOUT(flag(), 15000);
        } else {
            // An undetermined permission is asked for exactly once, a denied one never. For a
            // denied one the count of 0 matches at once, so this line alone does not wait for
            // anything and the pauses below are needed.
            QTRY_COMPARE_WITH_TIMEOUT(devices->permissionRequests(kind),
                                      permission == int(capture::Permission::Undetermined) ? 1 : 0, 10000);
            // The answer has come; let what it would have started reach the server.
            if (device == "camera")
                QVERIFY(!rs.waitForCall("media.RequestStreamBandwidth").isEmpty());
            QTest::qWait(500);
            // A round trip to the server, so that what the client sent before has been counted
            // when the calls are read.
            publishOf("never");
            QVERIFY(!flag());
            QVERIFY(!model->videoStream());
            QVERIFY(!model->soundStream());
            QVERIFY(rs.calls("publish").isEmpty());
        }
    }

    // A second request for the own screen closes the first stream on the server before the new
    // one is published, as the camera's and the microphone's are.
    void secondScreenCaptureClosesTheFirst()
    {
        const QJsonArray record{RoomService::record("ScreenCaptureData", {{"width", 1024}, {"height", 768}})};
        rs.callClient("PublishScreenCapture", record);
        QTRY_VERIFY_WITH_TIMEOUT(model->user()->capturingScreen(), 15000);
        // The flag is already true from the first capture, so the wait below compares against this
        // stream to recognise the second.
        const auto first = model->screenCapturePublishStream();
        rs.resetRecords();
        rs.callClient("PublishScreenCapture", record);
        QTRY_VERIFY_WITH_TIMEOUT(
            model->screenCapturePublishStream() != first && model->user()->capturingScreen(), 15000);
        // Both captures have the same name, as it contains no time. The first therefore has to be
        // closed before the second publish, or two streams would claim one name.
        QCOMPARE(streamCalls(),
                 (QStringList{"closeStream", "createStream", "publish cme-1024-768-16384-2-live live"}));
        // streamCalls() leaves deleteStream out, so it is counted separately: the first stream is
        // deleted, the second is not.
        QCOMPARE(rs.calls("deleteStream").size(), 1);
    }

    // The size the server asks the own screen for is bounded before any picture is made: no
    // size at all is refused, a huge one is taken at the largest Screen Video has.
    void hostileScreenCaptureSizes_data()
    {
        // NaN and infinity have no form in JSON, so such sizes are passed through
        // RoomService::dbl().
        QTest::addColumn<QJsonValue>("width");
        QTest::addColumn<QJsonValue>("height");
        QTest::addColumn<int>("side"); // of the capture, 0: refused
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Screen Video stores width and height in 12 bits each, so 4095, or 2 to the 12th minus 1,
        // is the largest side. Finite sizes above it, even 1e308, are cut down to it, while NaN,
        // negative and infinite ones are refused.
        QTest::newRow("100,000 x 100,000") << QJsonValue(100000) << QJsonValue(100000) << 4095;
        QTest::newRow("NaN") << QJsonValue(RoomService::dbl(nan)) << QJsonValue(RoomService::dbl(nan)) << 0;
        QTest::newRow("-640 x -480") << QJsonValue(-640) << QJsonValue(-480) << 0;
        QTest::newRow("1e308") << QJsonValue(RoomService::dbl(1e308)) << QJsonValue(RoomService::dbl(1e308))
                               << 4095;
        QTest::newRow("infinite") << QJsonValue(RoomService::dbl(qInf()))
                                  << QJsonValue(RoomService::dbl(qInf())) << 0;
    }

    void hostileScreenCaptureSizes()
    {
        QFETCH(QJsonValue, width);
        QFETCH(QJsonValue, height);
        QFETCH(int, side);
        // Read before the capture is asked for, so the difference taken later covers all that the
        // capture allocates.
        const qint64 before = testmemory::residentBytes();
        WarningLog log;
        rs.callClient("PublishScreenCapture",
                      {RoomService::record("ScreenCaptureData", {{"width", width}, {"height", height}})});
        // Both outcomes, a size cut down and a size refused, log a line with these words, so this
        // wait serves every row; exactly one such line may come.
        QTRY_VERIFY_WITH_TIMEOUT(!log.lines.filter("screen capture of").isEmpty(), 10000);
        QCOMPARE(log.lines.filter("screen capture of").size(), 1);
        // The client still answers a server call at once.
        QElapsedTimer answered;
        answered.start();
        // Results from earlier rows may still be listed, so the wait looks for the count to grow
        // and not for a first result.
        const auto since = rs.results("onBWCheck").size();
        rs.post(
            "/call",
            QJsonObject{
                {"client", "all"}, {"method", "onBWCheck"}, {"args", QJsonArray{1}}, {"expectResult", true}});
        QTRY_VERIFY_WITH_TIMEOUT(rs.results("onBWCheck").size() > since, 10000);
        // The call is answered on the client's event loop; if that loop were busy making an
        // enormous picture, the answer would take longer than this second.
        QVERIFY2(answered.elapsed() < 1000, qPrintable(QString::number(answered.elapsed())));
        if (side == 0) {
            QVERIFY(!model->screenCapturePublishStream());
            publishOf("never");
            QVERIFY(rs.calls("publish").isEmpty());
            // A refused size must not have reached the capture source either, whether or not the
            // model has one.
            QVERIFY(!model->scCam() || model->scCam()->width() <= 4095);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(model->user()->capturingScreen(), 30000);
            QCOMPARE(model->scCam()->width(), side);
            QCOMPARE(model->scCam()->height(), side);
            QCOMPARE(argText(publishOf("c"), 0), QString("cme-4095-4095-16384-2-live"));
            if (testmemory::measurable()) {
                // A capture of the largest size holds its pictures and nothing like the size asked.
                const double held = double(testmemory::residentBytes() - before) / (1 << 20);
                qInfo("%.1f MB held while capturing", held);
                QVERIFY2(held < 300, qPrintable(QString::number(held)));
            }
            ScreenCaptureEvent(ScreenCaptureEvent::STOP_PUBLISHING).dispatch();
        }
    }

    void playedScreenCapture()
    {
        // The own capture announced: no stream, the flag and the record.
        auto own = ScreenCaptureDataPtr::create();
        own->userId = QStringLiteral("me");
        ScreenCaptureEvent(ScreenCaptureEvent::PLAY, own).dispatch();
        // Set by the announcement alone, and left on for the checks that follow, where it decides
        // what STOP does.
        QVERIFY(model->user()->capturingScreen());
        QCOMPARE(model->screenCaptureData(), own);
        QVERIFY(!model->screenCaptureShowStream());

        auto other = ScreenCaptureDataPtr::create();
        other->userId = QStringLiteral("lector-1");
        other->streamName = QStringLiteral("clector-1-1024-768-16384-2-live");
        // Someone else's capture does open a stream, which plays under the name given in the
        // record.
        ScreenCaptureEvent(ScreenCaptureEvent::PLAY, other).dispatch();
        const auto show = model->screenCaptureShowStream();
        QVERIFY(show);
        QCOMPARE(rs.waitForCall("play").value("args").toArray().first().toString(), other->streamName);
        // While the own capture runs, STOP keeps the held stream.
        ScreenCaptureEvent(ScreenCaptureEvent::STOP).dispatch();
        QCOMPARE(model->screenCaptureShowStream(), show);
        // The record is dropped even though the stream is kept; only after the flag is off does
        // the same event close the stream as well.
        QVERIFY(!model->screenCaptureData());
        model->user()->setCapturingScreen(false);
        ScreenCaptureEvent(ScreenCaptureEvent::STOP).dispatch();
        QVERIFY(!model->screenCaptureShowStream());
        QVERIFY(!rs.waitForCall("closeStream").isEmpty());
    }

    void hostPageCalls_data()
    {
        // Only "rtmp" selects port 8088 without tunnelling; "rtmpt" and an unknown transport both
        // use 8089 with it. The whole-number rate cuts the fraction off, so 2.5 becomes 2.
        QTest::addColumn<QString>("connType");
        QTest::addColumn<double>("fps");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("rtmpt");
        QTest::addColumn<int>("intFps");
        QTest::newRow("rtmpt, 2.5 per second") << "rtmpt" << 2.5 << 8089 << true << 2;
        QTest::newRow("rtmp, 2 per second") << "rtmp" << 2.0 << 8088 << false << 2;
        QTest::newRow("no transport known") << "" << 5.0 << 8089 << true << 5;
    }

    void hostPageCalls()
    {
        QFETCH(QString, connType);
        QFETCH(double, fps);
        QFETCH(int, port);
        QFETCH(bool, rtmpt);
        QFETCH(int, intFps);
        // Stands in for the host page while it lives and lists the functions called on it with
        // their arguments.
        hostpage::RecordingHostPage page;
        model->user()->connType = connType;
        model->location()->rtmpUrl = QStringLiteral("media.example");
        model->location()->rtmpPort = QStringLiteral("8088");
        model->location()->rtmptPort = QStringLiteral("8089");
        model->setScFPS(fps);
        model->setScreenCodec(QStringLiteral("flashsv2"));
        model->setScMaxPublishWidth(1920);
        ScreenCaptureEvent(ScreenCaptureEvent::PUBLISH_LOCAL).dispatch();
        ScreenCaptureApplicationEvent(ScreenCaptureApplicationEvent::TOGGLE_APPLICATION).dispatch();
        QCOMPARE(page.functions(), (QStringList{"RunScreenShare", "ToggleScreenShare"}));
        // RunScreenShare gets the RTMP port as text whatever the transport, and the rate with its
        // fraction. ToggleScreenShare, checked below, gets the port as a number chosen by
        // transport, and the rate cut to a whole number.
        QCOMPARE(page.calls().at(0).args,
                 (QVariantList{"media.example", "8088", "me", "room-1", QVariant(fps)}));
        QCOMPARE(page.calls().at(0).args.at(4).toDouble(), fps);
        QCOMPARE(
            page.calls().at(1).args,
            (QVariantList{"media.example", port, rtmpt, "me", "room-1", intFps, "flashsv2", 1920, false}));
        ScreenCaptureApplicationEvent toggled(ScreenCaptureApplicationEvent::APPLICATION_TOGGLED);
        toggled.enableScreenCapture = true;
        toggled.dispatch();
        QVERIFY(model->screenCaptureProgramRunning());
        // init() does not reset this flag, so the test has to do it for the ones that follow.
        model->setScreenCaptureProgramRunning(false);
    }

    // Recording restarts microphone, then camera; the recorder opens the room's record store.
    void recordStatusRestartsInOrder()
    {
        // Both streams have to run first, since only running ones are closed and started again.
        publishMicrophone();
        publishCamera();
        hostpage::RecordingHostPage page;
        // Set by hand, without a real capture, so that the record status has a running screen
        // share to stop through the host page.
        model->user()->setCapturingScreen(true);
        rs.resetRecords();
        rs.callClient("onRecordStatusChange",
                      {RoomService::record("RecordInfo", {{"status", "recording"}, {"recorderId", "me"}})});
        // The flag may still be true from the old stream, so a new publish of the camera has to
        // have arrived as well.
        QTRY_VERIFY_WITH_TIMEOUT(!publishOf("v").isEmpty() && model->user()->translatingVideo(), 15000);
        // The events in order; the publishes follow their streams' creation.
        QStringList calls = streamCalls();
        // Read as pairs: the microphone closes and creates its stream, then the camera closes and
        // asks for bandwidth. What follows depends on when the server answers, so the publishes
        // below are looked up without regard to their order.
        QCOMPARE(calls.mid(0, 4),
                 (QStringList{"closeStream", "createStream", "closeStream", "media.RequestStreamBandwidth"}));
        QVERIFY2(calls.contains("publish sme-6-95745 append"), qPrintable(calls.join(", ")));
        QVERIFY2(calls.contains("publish vme-176-144-1024-5-8192-95745 append"),
                 qPrintable(calls.join(", ")));
        // The store opens because the recorder's id is the user's own, "me".
        QVERIFY(model->record_so());
        QCOMPARE(model->record_so()->name(), QString("record_so_room-1"));
        QVERIFY(QFile::exists(model->record_so()->fileName()));
        QCOMPARE(page.functions(), QStringList{"screenShareStopOnRecordStatusChange"});
        model->user()->setCapturingScreen(false);

        // Stopped: "-live" and "live" again; another recorder opens no store.
        model->setRecord_so({});
        rs.resetRecords();
        rs.callClient(
            "onRecordStatusChange",
            {RoomService::record("RecordInfo", {{"status", "stopped"}, {"recorderId", "lector-1"}})});
        QTRY_VERIFY_WITH_TIMEOUT(!publishOf("v").isEmpty() && model->user()->translatingVideo(), 15000);
        calls = streamCalls();
        QCOMPARE(calls.mid(0, 4),
                 (QStringList{"closeStream", "createStream", "closeStream", "media.RequestStreamBandwidth"}));
        QVERIFY2(calls.contains("publish sme-6-95745-live live"), qPrintable(calls.join(", ")));
        QVERIFY2(calls.contains("publish vme-176-144-1024-5-8192-95745-live live"),
                 qPrintable(calls.join(", ")));
        QVERIFY(!model->record_so());

        // Published: the status is kept, nothing restarts.
        rs.resetRecords();
        // The recorder is "me" again, yet neither stream restarts, because the status "published"
        // alone is not a reason to.
        RecordEvent(RecordEvent::CHANGE_STATUS, recordInfo("published", "me")).dispatch();
        QCOMPARE(model->recordInfo()->status, QString("published"));
        publishOf("never"); // a round trip to the server
        QCOMPARE(streamCalls(), QStringList());
    }

    // A published stream that goes without being stopped lets its camera go.
    void droppedStreamLetsTheCameraGo()
    {
        publishCamera();
        capture::Camera *camera = model->cam();
        QVERIFY(camera->active());
        // The model drops its stream without the stop event, and the test holds no reference of
        // its own that could keep the stream alive.
        model->setVideoStream({});
        QTRY_VERIFY(!camera->active());
    }

    void savingSettingsRestartsTheCamera()
    {
        publishCamera();
        auto settings = SettingsPtr::create();
        // Bandwidth, rate and size differ from those in init(), so each of them shows in the new
        // stream name.
        settings->cameraBW = 16384;
        settings->cameraFPS = 10;
        settings->camWidth = 320;
        settings->camHeight = 240;
        // From here on the values equal what other tests expect, such as the 6 in the sound stream
        // names and the 1200 by 670 in deleteRecord(), so whatever saving leaves in the model does
        // not upset them.
        settings->encodeQuality = 6;
        settings->ssBW = 16384;
        settings->ssFPS = 2;
        settings->screenCodec = QStringLiteral("flashsv2");
        settings->recordAppWidth = 1200;
        settings->recordAppHeight = 670;
        setClock(QTime(9, 5, 8, 345));
        rs.resetRecords();
        SettingsEvent(SettingsEvent::SAVE, settings).dispatch();
        QTRY_VERIFY_WITH_TIMEOUT(!publishOf("v").isEmpty() && model->user()->translatingVideo(), 15000);
        // Unlike an unasked answer from the server, a change of settings asks for bandwidth again.
        // The name then reads 320 by 240, the allowed 1024, 10 frames per second, bandwidth 16384
        // and the new time 958345.
        QCOMPARE(streamCalls(),
                 (QStringList{"closeStream", "media.RequestStreamBandwidth", "createStream",
                              "publish vme-320-240-1024-10-16384-958345-live live"}));
        QCOMPARE(model->cam()->width(), 320);
        QCOMPARE(model->cam()->fps(), 10.0);
        QCOMPARE(model->cam()->bandwidth(), 16384);
        // init() does not set the camera's bandwidth, and the names expected elsewhere contain
        // 8192.
        model->setCameraBW(8192);
    }

    void publishRecord_data()
    {
        // Each entry is the name of one picture, used both as its key in the main store and as the
        // end of the name of its own store.
        QTest::addColumn<QStringList>("pictures");
        QTest::addColumn<int>("failing"); // index of the request that fails, -1 for none
        QTest::addColumn<QJsonObject>("failure");
        const QJsonObject error{{"$httpStatus", 500}};
        QTest::newRow("empty store") << QStringList() << -1 << error;
        QTest::newRow("three, the second failing") << QStringList{"p1", "p2", "p3"} << 1 << error;
        // A portal that never answers the second: the request runs out of time and counts.
        QTest::newRow("three, the second never answered")
            << QStringList{"p1", "p2", "p3"} << 1 << QJsonObject{{"$delayMs", 3600000}};
    }

    void publishRecord()
    {
        QFETCH(QStringList, pictures);
        QFETCH(int, failing);
        QFETCH(QJsonObject, failure);
        http::HttpService *service = http::HttpService::instance();
        const int idleTimeout = service->idleTimeout();
        // Half a second instead of the usual limit keeps the row with the missing answer short.
        // The service is shared, so the guard restores the old value even if a check fails.
        service->setIdleTimeout(500);
        const auto restore = qScopeGuard([&] { service->setIdleTimeout(idleTimeout); });
        const store::LocalStorePtr main = store::LocalStore::getLocal("record_so_room-1");
        main->clear();
        for (const QString &p : pictures) {
            main->setValue(p, p);
            // The image data lies in a separate store for each picture, named after the main
            // store: "p1" leads to record_so_room-1_p1, with the data under "image".
            store::LocalStore::getLocal("record_so_room-1_" + p)->setValue("image", "data-of-" + p);
        }
        model->setRecord_so(main);
        rs.resetPortalAnswers();
        // Queues one answer for each picture in the order of the requests; only the one at the
        // failing index gets the error or the delay.
        for (int i = 0; i < pictures.size(); ++i)
            rs.setPortalAnswer("SaveImage", i == failing ? failure : QJsonObject{}, true);
        QList<int> values;
        // Ends the connection when this function returns. The model lives on, and without this
        // object it would later write into the list that is gone.
        QObject watch;
        QObject::connect(model, &DataLocator::publicationProgressValueChanged, &watch,
                         [&] { values << model->publicationProgressValue(); });
        RecordEvent(RecordEvent::PUBLISH_RECORD).dispatch();
        QCOMPARE(model->publicationProgressMax(), int(pictures.size()));
        // This call closes the publication. It comes for the empty store too, and also after a
        // picture that failed.
        QVERIFY(!rs.waitForCall("record.PublishMediaFiles", 15000).isEmpty());
        const QJsonArray requests = rs.portalRequests("SaveImage");
        // As many requests as pictures, so a failed one is not sent again and does not stop those
        // after it.
        QCOMPARE(requests.size(), pictures.size());
        for (int i = 0; i < pictures.size(); ++i) {
            const QJsonObject r = requests.at(i).toObject();
            QCOMPARE(r.value("form").toObject().value("filename").toString(), pictures[i]);
            QCOMPARE(r.value("form").toObject().value("file").toString(), "data-of-" + pictures[i]);
            QVERIFY(!r.value("form").toObject().contains("user_id"));
            QCOMPARE(r.value("query").toObject(),
                     (QJsonObject{{"room_id", "room-1"}, {"method", "SaveImage"}}));
        }
        // Progress grows by one for each picture handled, sent or failed: three pictures give 1,
        // 2, 3 even when the second fails, and an empty store gives no values.
        QList<int> expected;
        for (int i = 1; i <= pictures.size(); ++i)
            expected << i;
        QCOMPARE(values, expected);
        main->clear();
        model->setRecord_so({});
        // The model keeps its progress between rows, so it is set back for the next one.
        model->setPublicationProgressValue(0);
    }

    void deleteRecord_data()
    {
        // With the store open in the model, deleting empties both the main store and the
        // picture's; without it, both keep their contents.
        QTest::addColumn<bool>("storeOpen");
        QTest::newRow("no store open") << false;
        QTest::newRow("store open") << true;
    }

    void deleteRecord()
    {
        QFETCH(bool, storeOpen);
        const store::LocalStorePtr main = store::LocalStore::getLocal("record_so_room-1");
        // Key and value differ here on purpose of the lookup: the picture's store is named after
        // the value, "pic1", and not after the key "k1".
        main->setValue("k1", "pic1");
        static_cast<void>(main->flush());
        const store::LocalStorePtr picture = store::LocalStore::getLocal("record_so_room-1_pic1");
        picture->setValue("image", "x");
        static_cast<void>(picture->flush());
        if (storeOpen)
            model->setRecord_so(main);
        auto info = recordInfo("deleted", "me");
        // A width that must not reach the server: the record sent carries 1200 by 670 instead of
        // what the event brought.
        info->width = 5;
        RecordEvent(RecordEvent::CHANGE_STATUS_LOCAL, info).dispatch();
        const QJsonObject call = rs.waitForCall("record.SetRecordStatus");
        const QJsonObject sent = call.value("args").toArray().first().toObject();
        QCOMPARE(sent.value("status").toString(), QString("deleted"));
        QCOMPARE(sent.value("width").toInt(), 1200);
        QCOMPARE(sent.value("height").toInt(), 670);
        // True only when the store was open, so the row without it also proves that nothing is
        // deleted behind the user's back.
        QCOMPARE(main->isEmpty(), storeOpen);
        QCOMPARE(picture->isEmpty(), storeOpen);
        // The model follows the server's notice only.
        QVERIFY(!model->recordInfo());
        // Both stores are files that outlive the test, so they are emptied whichever row ran.
        main->clear();
        picture->clear();
        model->setRecord_so({});
    }
};

// Runs on a QCoreApplication, with no window system; the devices used here are synthetic.
QTEST_GUILESS_MAIN(TestPublishing)
#include "tst_publishing.moc"
