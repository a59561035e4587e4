// The lecturers' pictures and sound against real peers: ffmpeg publishes a camera (with
// or without sound) or a screen into nginx-rtmp, the room service tells the client to play
// the stream's name, and the stream's pictures reach a video sink at the published size and
// its sound a counting audio output. The tile's pause and resume stop and restart what is
// shown; the lecturer's stop frees the decoder. A screen capture plays the same way.
// nginx-rtmp gives every stream of a
// connection the same id, so each case plays on a connection of its own.
#include "OpenConnection.h"
#include "adapters/CallbackAdapter.h"
#include "codec/AudioMixer.h"
#include "codec/StreamPlayback.h"
#include "controllers/MainController.h"
#include "events/media/ScreenCaptureEvent.h"
#include "events/media/UserVideoEvent.h"
#include "framework/BindableList.h"
#include "model/DataLocator.h"
#include "vo/Records.h"
#include "vo/ScreenCaptureData.h"

#include "CountingAudioOutput.h"
#include "Peers.h"
#include "RoomService.h"
#include "TestMain.h"

#include <QSignalSpy>
#include <QVideoSink>
#include <QtTest>

namespace {

QMutex g_logMutex; // the sound decoder logs on its own thread
QStringList g_log;

// Qt calls this from whichever thread logs, so the list is appended to under the mutex. Only info
// messages of the zelvane.media category are kept; any other message is dropped and printed
// nowhere while this handler is installed.
void keepMediaLog(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // The category pointer is tested for null first. Wrapping it in a QByteArray makes the
    // comparison one of text, not of addresses.
    if (context.category && QByteArray(context.category) == "zelvane.media" && type == QtInfoMsg) {
        QMutexLocker lock(&g_logMutex);
        g_log << text;
    }
}

// Returns a copy taken under the lock, so a caller can search or count in it while the decoder
// thread goes on logging.
QStringList mediaLog()
{
    QMutexLocker lock(&g_logMutex);
    return g_log;
}

} // namespace

// Two connections are in use at a time. The room connection stays open for the whole run and
// brings the service's play and stop calls; the model's connection leads to nginx, carries the
// media and is replaced by each case. A case publishes with ffmpeg, has the client play the
// stream, then watches a video sink, the shared sound counter and the kept log lines.
class TestPlayedMedia : public QObject
{
    Q_OBJECT

    peers::Nginx nginx;
    RoomService rs;
    MainController controller;
    DataLocator *model = DataLocator::getInstance();
    // Never given to the model: the model holds the nginx connection on which streams are played.
    ConnectionPtr roomConnection;
    // Shared with the output that the mixer owns, so the test can still read the numbers after
    // handing that output over.
    std::shared_ptr<CountingAudioOutput::Counts> counts = std::make_shared<CountingAudioOutput::Counts>();

    ConnectionPtr connect(const QString &url, const QVariantList &args = {})
    {
        return openConnection(url, args);
    }

    // Gives the model a new nginx connection. The new one is opened and put into the model before
    // the old one is closed, so the model does not hold a connection that this method has closed.
    // If opening fails, the model keeps what it had and the result is false.
    bool useNewConnection()
    {
        const ConnectionPtr previous = model->connection();
        const ConnectionPtr c = connect(QStringLiteral("rtmp://127.0.0.1:%1/live").arg(nginx.port()));
        if (!c)
            return false;
        model->setConnection(c);
        // The first case finds no earlier connection in the model.
        if (previous)
            previous->close();
        return true;
    }

    // ffmpeg publishes `input` live as the lecturer's stream `streamName`.
    bool publish(QProcess *lecturer, const QStringList &input, const QString &streamName)
    {
        // ffmpeg's errors go to stderr; merging the channels lets readAll() put them into the
        // failure message.
        lecturer->setProcessChannelMode(QProcess::MergedChannels);
        // The run is bounded in several ways: timeout ends ffmpeg after 60 seconds and kills it 5
        // seconds later if it still lives, and -t 40 ends the stream by itself. With -re the input
        // is read at its natural speed, as from a live camera. A key frame every 15 pictures is
        // one per second at 15 pictures a second, so a player that joins late soon has a picture
        // to start from.
        lecturer->start(
            "timeout",
            QStringList{"-k", "5", "60", "ffmpeg", "-hide_banner", "-loglevel", "error", "-re"} + input
                + QStringList{"-g", "15", "-t", "40", "-rw_timeout", "10000000", "-f", "flv",
                              QStringLiteral("rtmp://127.0.0.1:%1/live/").arg(nginx.port()) + streamName});
        // True means only that the process started. Whether it publishes shows later, which is why
        // the cases also watch the process state while they wait for pictures.
        return lecturer->waitForStarted(5000);
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("nginx").isEmpty()
            || QStandardPaths::findExecutable("ffmpeg").isEmpty())
            QSKIP("nginx or ffmpeg not installed");
        QVERIFY2(nginx.start(), qPrintable(nginx.log()));
        QVERIFY2(rs.start(QJsonObject{{"reactions", false}}), qPrintable(rs.errorString()));
        // The played streams belong to "lector", so none of them counts as this user's own.
        model->user()->ID = QStringLiteral("student");
        auto user = UserPtr::create();
        user->ID = QStringLiteral("student");
        roomConnection = connect(QStringLiteral("rtmp://127.0.0.1:%1/zelvane/room-1").arg(rs.rtmpPort()),
                                 {vo::toVariant(user), rs.portalUrl()});
        QVERIFY(roomConnection);
        // Set before any stream plays, so the sound of every case goes through the counter.
        codec::AudioMixer::instance()->setOutput(std::make_unique<CountingAudioOutput>(counts));
        QLoggingCategory::setFilterRules(QStringLiteral("zelvane.media.info=true"));
        qInstallMessageHandler(keepMediaLog);
    }

    void cleanupTestCase()
    {
        // Qt's default handler comes back first, so messages logged during the teardown are
        // printed again.
        qInstallMessageHandler(nullptr);
        model->videoStreams()->removeAll();
        // The connection is null if no case got as far as opening one.
        if (const ConnectionPtr c = model->connection())
            c->close();
        model->setConnection({});
        codec::AudioMixer::instance()->setOutput(nullptr);
    }

    void playsPicturesAndSound_data()
    {
        QTest::addColumn<QString>("streamName");
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("rate"); // 0: no sound
        const QStringList camera{"-f", "lavfi", "-i", "testsrc=size=%1:rate=15"};
        const QStringList microphone{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=%1"};
        // Fills the placeholder in the fourth item, the lavfi source. The list is taken by value,
        // so the template stays unchanged for the next row: "320x240" turns
        // testsrc=size=%1:rate=15 into testsrc=size=320x240:rate=15.
        auto with = [](QStringList l, const QString &arg) {
            l[3] = l[3].arg(arg);
            return l;
        };
        QTest::newRow("Sorenson H.263 and Nellymoser")
            << "v-lector-320-240-live"
            << (with(camera, "320x240") + with(microphone, "22050")
                + QStringList{"-c:v", "flv1", "-c:a", "nellymoser", "-ar", "22050"})
            << QSize(320, 240) << 22050;
        // The test source delivers RGB, from which libx264 would choose a 4:4:4 format; yuv420p
        // asks for the common one. The zerolatency tuning keeps the encoder from holding pictures
        // back.
        QTest::newRow("H.264 and AAC")
            << "v-lector-640-480-live"
            << (with(camera, "640x480") + with(microphone, "44100")
                + QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-pix_fmt",
                              "yuv420p", "-c:a", "aac", "-ar", "44100"})
            << QSize(640, 480) << 44100;
        // No microphone input is added, and the rate of 0 makes the test skip its sound checks.
        QTest::newRow("Screen Video 2")
            << "screen-lector-live" << (with(camera, "192x128") + QStringList{"-c:v", "flashsv2"})
            << QSize(192, 128) << 0;
    }

    void playsPicturesAndSound()
    {
        QFETCH(QString, streamName);
        QFETCH(QStringList, input);
        QFETCH(QSize, size);
        QFETCH(int, rate);
        QVERIFY(useNewConnection());
        {
            // The lines counted below must come from this row alone. The lock is confined to this
            // block because the message handler takes the same mutex, which is not recursive.
            QMutexLocker lock(&g_logMutex);
            g_log.clear();
        }

        QProcess lecturer;
        QVERIFY(publish(&lecturer, input, streamName));

        const QJsonObject record = RoomService::record(
            "UserVideoData", {{"userId", "lector"}, {"userName", "Lector"}, {"streamName", streamName}});
        rs.callClient("PlayVideo", {record});
        QTRY_VERIFY_WITH_TIMEOUT(model->videoStreams()->length() == 1, 10000);
        const VideoStreamPtr stream = model->videoStreams()->at<VideoStream>(0);
        QCOMPARE(stream->videoData->streamName, streamName);
        codec::StreamPlayback *playback = codec::StreamPlayback::of(stream.data());
        QVERIFY(playback);
        QVideoSink sink;
        playback->addVideoSink(&sink);
        QSignalSpy frames(&sink, &QVideoSink::videoFrameChanged);
        // The counter runs on across the rows, so only the growth from here on is judged.
        const qint64 soundBefore = counts->soundSamples;

        // The wait also ends when ffmpeg exits, so a failed publisher does not cost the full 30
        // seconds. The next check then tells the two outcomes apart and shows what ffmpeg printed.
        QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 10 || lecturer.state() == QProcess::NotRunning, 30000);
        QVERIFY2(frames.size() >= 10, qPrintable(QString::fromLocal8Bit(lecturer.readAll())));
        QCOMPARE(sink.videoFrame().size(), size);
        if (rate) {
            // A second of sound heard.
            QTRY_VERIFY_WITH_TIMEOUT(counts->soundSamples - soundBefore > 48000 * 2, 20000);
            // The line is written on the decoder's thread and may come later than the samples, so
            // it is waited for.
            QTRY_VERIFY(
                mediaLog().contains(QStringLiteral("first audio %1 %2 Hz").arg(streamName).arg(rate)));
        }
        // For the first row this is "first video frame v-lector-320-240-live 320x240".
        const QString firstFrame =
            QStringLiteral("first video frame %1 %2x%3").arg(streamName).arg(size.width()).arg(size.height());
        QCOMPARE(mediaLog().count(firstFrame), 1);

        // The tile's pause: nothing more is shown; its resume: pictures come again.
        UserVideoEvent(UserVideoEvent::PAUSE, stream->videoData).dispatch();
        // Half a second lets pictures already under way arrive before the count is cleared. In the
        // 2 seconds after that a running stream of 15 pictures a second would bring about 30, so a
        // count of 0 means a real stop.
        QTest::qWait(500);
        frames.clear();
        QTest::qWait(2000);
        QCOMPARE(frames.size(), 0);
        UserVideoEvent(UserVideoEvent::RESUME, stream->videoData).dispatch();
        QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 5, 20000);
        QCOMPARE(sink.videoFrame().size(), size);
        // Once per played stream, not per picture nor per resume.
        QCOMPARE(mediaLog().count(firstFrame), 1);

        // The lecturer's stop frees the decoder.
        const QPointer<codec::StreamPlayback> guard(playback);
        rs.callClient("StopVideo", {record});
        QTRY_COMPARE_WITH_TIMEOUT(model->videoStreams()->length(), 0, 10000);
        // Either outcome is accepted: the object is already deleted and the guard is null, or it
        // still exists and has let its decoder go. The raw playback pointer is not used after the
        // stop.
        QVERIFY(!guard || guard->released());
        lecturer.kill();
        lecturer.waitForFinished(10000);
    }

    // A lecturer's screen capture plays as a camera does: its pictures reach whoever shows
    // the stream, the tile's pause and resume stop and restart them, the stop frees the decoder.
    void playsScreenCapture()
    {
        QVERIFY(useNewConnection());
        const QString streamName = QStringLiteral("sc-lector-live");
        QProcess lecturer;
        QVERIFY(publish(&lecturer, {"-f", "lavfi", "-i", "testsrc=size=256x160:rate=15", "-c:v", "flashsv2"},
                        streamName));
        const QJsonObject record = RoomService::record(
            "ScreenCaptureData", {{"userId", "lector"}, {"userName", "Lector"}, {"streamName", streamName}});
        rs.callClient("PlayScreenCapture", {record});
        // A screen capture has a single place in the model instead of a list, so the wait is for
        // that place to be filled.
        QTRY_VERIFY_WITH_TIMEOUT(model->screenCaptureShowStream(), 10000);
        codec::StreamPlayback *playback = codec::StreamPlayback::of(model->screenCaptureShowStream().data());
        QVERIFY(playback);
        QVideoSink sink;
        playback->addVideoSink(&sink);
        QSignalSpy frames(&sink, &QVideoSink::videoFrameChanged);
        QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 5 || lecturer.state() == QProcess::NotRunning, 30000);
        QVERIFY2(frames.size() >= 5, qPrintable(QString::fromLocal8Bit(lecturer.readAll())));
        QCOMPARE(sink.videoFrame().size(), QSize(256, 160));

        // The events carry the record held by the model, as the camera case uses the one held by
        // its stream.
        const ScreenCaptureDataPtr data = model->screenCaptureData();
        QVERIFY(data);
        ScreenCaptureEvent(ScreenCaptureEvent::PAUSE, data).dispatch();
        QTest::qWait(500);
        frames.clear();
        QTest::qWait(2000);
        QCOMPARE(frames.size(), 0);
        ScreenCaptureEvent(ScreenCaptureEvent::RESUME, data).dispatch();
        QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 3, 20000);

        const QPointer<codec::StreamPlayback> guard(playback);
        // Unlike StopVideo, this call names no record.
        rs.callClient("StopScreenCapture", {});
        QTRY_VERIFY_WITH_TIMEOUT(!model->screenCaptureShowStream(), 10000);
        QVERIFY(!guard || guard->released());
        lecturer.kill();
        lecturer.waitForFinished(10000);
    }

    // A dropped connection frees the decoders of its streams; the entry stays.
    void droppedConnectionFreesTheDecoder()
    {
        // The connection is opened here and kept in c, because the case itself has to close it
        // later.
        const ConnectionPtr c = connect(QStringLiteral("rtmp://127.0.0.1:%1/live").arg(nginx.port()));
        QVERIFY(c);
        const ConnectionPtr previous = model->connection();
        model->setConnection(c);
        if (previous)
            previous->close();
        auto r = UserVideoDataPtr::create();
        r->userId = QStringLiteral("lector");
        // Nobody publishes this name. The case needs a stream open on the server, not pictures.
        r->streamName = QStringLiteral("v-lector-gone");
        UserVideoEvent(UserVideoEvent::PLAY, r).dispatch();
        const VideoStreamPtr stream = model->videoStreams()->at<VideoStream>(0);
        // The id stays 0 until the server has assigned one, so the connection is dropped only once
        // the stream exists there.
        QTRY_VERIFY_WITH_TIMEOUT(stream->streamId() != 0, 10000);
        codec::StreamPlayback *playback = codec::StreamPlayback::of(stream.data());
        QVERIFY(playback && !playback->released());
        c->close();
        QTRY_VERIFY_WITH_TIMEOUT(playback->released(), 10000);
        // The drop frees the decoder but does not touch the list; cleanupTestCase removes the
        // entry.
        QCOMPARE(model->videoStreams()->length(), 1);
    }
};

ZV_TEST_MAIN(TestPlayedMedia)
#include "tst_played_media.moc"
