// The own camera, microphone and screen published through the commands to nginx-rtmp, and
// nginx's recordings read back with ffprobe: codec, size, rate, sample rate and the number of
// frames sent. nginx-rtmp serves one published stream per connection, so each stream gets a
// connection of its own.
#include "OpenConnection.h"
#include "adapters/CallbackAdapter.h"
#include "capture/Synthetic.h"
#include "codec/AudioEncoder.h"
#include "codec/FlvAudioDecoder.h"
#include "codec/VideoEncoder.h"
#include "controllers/MainController.h"
#include "events/media/ScreenCaptureEvent.h"
#include "events/media/SoundEvent.h"
#include "events/media/UserVideoEvent.h"
#include "model/DataLocator.h"
#include "vo/Records.h"

#include "Peers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Holds what ffprobe reports about one stream of a recording. Whatever it doesn't report keeps its
// default, so a sound recording leaves width and height at 0.
struct Probe
{
    QString codec;
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    int frames = 0;
    double rate = 0; // frames per second over the packets' time stamps
};

// One ffprobe run supplies both the stream's description and its packet list. -count_frames makes
// ffprobe decode the whole stream, so frames is the number of frames that came out of the decoder,
// not a figure copied from the file's header. A kind other than "audio" selects the first video
// stream.
Probe probe(const QString &file, const QString &kind)
{
    const QString out = peers::run("ffprobe",
                                   {"-v", "error", "-select_streams", kind == "audio" ? "a:0" : "v:0",
                                    "-count_frames", "-show_streams", "-show_packets", "-of", "json", file});
    // Output that isn't JSON becomes an empty object, and each lookup below then yields an empty
    // string or 0. A failed run therefore shows up as a mismatch in the caller's comparisons.
    const QJsonObject doc = QJsonDocument::fromJson(out.toUtf8()).object();
    Probe p;
    const QJsonObject stream = doc.value("streams").toArray().first().toObject();
    p.codec = stream.value("codec_name").toString();
    p.width = stream.value("width").toInt();
    p.height = stream.value("height").toInt();
    // ffprobe writes sample_rate and nb_read_frames as JSON strings but width and height as
    // numbers. toInt() on a string value would give 0, hence the detour through toString().
    p.sampleRate = stream.value("sample_rate").toString().toInt();
    p.frames = stream.value("nb_read_frames").toString().toInt();
    const QJsonArray packets = doc.value("packets").toArray();
    if (packets.size() > 1) {
        const double first = packets.first().toObject().value("pts_time").toString().toDouble();
        const double last = packets.last().toObject().value("pts_time").toString().toDouble();
        // N packets span N - 1 intervals: 41 packets stamped from 0 to 4.0 s give 40 / 4.0 = 10 a
        // second. With fewer than two packets there is no interval, and rate stays 0.
        p.rate = (packets.size() - 1) / (last - first);
    }
    return p;
}

// nginx writes a recording out when its stream is closed: true once the file has stopped growing.
bool settled(const QString &file)
{
    // A file that doesn't exist yet has size 0 and counts as not settled, so callers can poll from
    // the moment they stop publishing. The second size comes from a new QFileInfo because one
    // object may cache what it read. qWait keeps the event loop running, so the closing of the
    // stream can proceed meanwhile.
    const qint64 size = QFileInfo(file).size();
    QTest::qWait(300);
    return size > 0 && size == QFileInfo(file).size();
}

// Upward zero crossings per second of the first channel of OutputFormat sound: the pitch of
// a pure tone.
double pitchOf(const QByteArray &pcm)
{
    const auto *s = reinterpret_cast<const qint16 *>(pcm.constData());
    const qsizetype frames = pcm.size() / codec::OutputFormat::bytesPerFrame;
    int crossings = 0;
    // Samples are interleaved, so stepping by the channel count stays on the first channel. The
    // test is "below zero, then zero or above", which counts a rise through an exact 0 once. Two
    // seconds of a 440 Hz tone give about 880 crossings over 2 * rate frames, which comes out as
    // 440.
    for (qsizetype i = 1; i < frames; ++i)
        if (s[(i - 1) * codec::OutputFormat::channels] < 0 && s[i * codec::OutputFormat::channels] >= 0)
            ++crossings;
    return frames > 0 ? crossings * double(codec::OutputFormat::rate) / double(frames) : 0;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, once for each row where a _data
// slot exists. The model and the devices are shared by all of them, so settings made in one test
// are still there in the next.
class TestPublishingNginx : public QObject
{
    Q_OBJECT

    peers::Nginx nginx;
    MainController controller;
    DataLocator *model = DataLocator::getInstance();
    // Installed by address in initTestCase, so it has to stay alive until cleanupTestCase installs
    // nullptr in its place.
    capture::SyntheticDevices devices;
    // Holds on to each opened connection after the model has moved to the next one, so that
    // streams already publishing keep theirs. They are closed together in cleanupTestCase.
    QList<ConnectionPtr> connections;

    ConnectionPtr open()
    {
        // Each call makes a new connection to the local nginx on the port it was started with. A
        // failed attempt isn't added to the list, and the null pointer goes back to the caller.
        const ConnectionPtr c = openConnection(QStringLiteral("rtmp://127.0.0.1:%1/live").arg(nginx.port()));
        if (c)
            connections << c;
        return c;
    }

    // The own screen published on a connection of its own, as the server asks for it.
    ScreenCaptureDataPtr publishScreen(int width, int height)
    {
        // The new connection goes into the model before the event is dispatched, so that the
        // screen doesn't go out on the connection of an earlier stream.
        model->setConnection(open());
        auto screen = ScreenCaptureDataPtr::create();
        screen->width = width;
        screen->height = height;
        ScreenCaptureEvent(ScreenCaptureEvent::PUBLISH, screen).dispatch();
        // Callers keep this object for its streamName, which isn't set here and which names the
        // recording to read back.
        return screen;
    }

    // Counts what a source hands to its stream while the stream publishes.
    template <class Signal>
    static void countSent(rtmp::MediaSource *source, Signal signal, rtmp::RtmpStream *stream, int *count,
                          QObject *context)
    {
        // Pictures or sound handed over before the server has accepted the stream, or after it has
        // stopped, are not counted, since the total is compared with what nginx recorded. The
        // lambda writes through a bare pointer to the caller's variable; the connection ends when
        // context is destroyed at the end of the test.
        QObject::connect(source, signal, context, [stream, count](quint32, const QByteArray &) {
            if (stream->publishing())
                ++*count;
        });
    }

    // Keeps the time stamps of what a source hands to its stream while the stream publishes.
    template <class Signal>
    static void keepSent(rtmp::MediaSource *source, Signal signal, rtmp::RtmpStream *stream,
                         QList<quint32> *sent, QObject *context)
    {
        // The stamps are in milliseconds, which lets a test wait for a length of media time
        // instead of clock time. The size of the list doubles as the number of pictures sent.
        QObject::connect(source, signal, context, [stream, sent](quint32 ts, const QByteArray &) {
            if (stream->publishing())
                *sent << ts;
        });
    }

    // The video tags of a recording, in order.
    static QList<peers::FlvTag> videoTags(const QString &file)
    {
        QList<peers::FlvTag> tags;
        // Type 9 is video in FLV. Sound and script data tags are passed over, because the result
        // is compared one to one with the pictures sent.
        for (const peers::FlvTag &t : peers::readFlv(file))
            if (t.type == 9)
                tags << t;
        return tags;
    }

private slots:
    void initTestCase()
    {
        // A QSKIP inside initTestCase skips every test of the class, so a machine without these
        // tools reports a skip and not a failure.
        for (const char *tool : {"nginx", "ffprobe"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                QSKIP("nginx or ffprobe not installed");
        QVERIFY2(nginx.start(), qPrintable(nginx.log()));
        capture::Devices::install(&devices);
        model->user()->ID = QStringLiteral("me");
    }

    void cleanupTestCase()
    {
        capture::Devices::install(nullptr);
        for (const ConnectionPtr &c : connections)
            c->close();
        // The model is a singleton that outlives this object, so it must let go of the last
        // connection here.
        model->setConnection({});
    }

    // A microphone set to a codec and rate publishes in them: nginx's recording names them,
    // every sound tag carries the FLV byte of that codec and rate, and the sound decodes to the
    // microphone's 440 Hz tone.
    void microphoneRecordedInItsCodec_data()
    {
        QTest::addColumn<QString>("micCodec");
        QTest::addColumn<int>("kHz");
        QTest::addColumn<QString>("probedCodec");
        QTest::addColumn<int>("sampleRate");
        QTest::addColumn<int>("soundByte");
        // The high four bits of the byte are the FLV sound format and the next two the rate. 0x6E
        // is format 6 (Nellymoser) with rate 3 (44 kHz), 16 bit, mono. The rate bits can't express
        // 8 or 16 kHz, so Nellymoser has formats of its own for them, 5 and 4, seen in 0x52 and
        // 0x42.
        QTest::newRow("Speex") << "Speex" << 16 << "speex" << 16000 << 0xB2;
        QTest::newRow("Nellymoser 5.5 kHz") << "Nellymoser" << 5 << "nellymoser" << 5512 << 0x62;
        QTest::newRow("Nellymoser 8 kHz") << "Nellymoser" << 8 << "nellymoser" << 8000 << 0x52;
        QTest::newRow("Nellymoser 11 kHz") << "Nellymoser" << 11 << "nellymoser" << 11025 << 0x66;
        QTest::newRow("Nellymoser 16 kHz") << "Nellymoser" << 16 << "nellymoser" << 16000 << 0x42;
        QTest::newRow("Nellymoser 22 kHz") << "Nellymoser" << 22 << "nellymoser" << 22050 << 0x6A;
        QTest::newRow("Nellymoser 44 kHz") << "Nellymoser" << 44 << "nellymoser" << 44100 << 0x6E;
    }

    void microphoneRecordedInItsCodec()
    {
        QFETCH(QString, micCodec);
        QFETCH(int, kHz);
        QFETCH(QString, probedCodec);
        QFETCH(int, sampleRate);
        QFETCH(int, soundByte);
        capture::Microphone *mic = devices.microphone(0);
        QVERIFY(mic->setCodec(micCodec));
        mic->setRate(kHz);
        mic->setFramesPerPacket(1);
        // The rate is set in whole kHz but stands for an exact one: 5 means 5512 Hz, 11 means
        // 11025 and 22 means 22050. Checking it here separates a wrong setting from a wrong
        // recording.
        QCOMPARE(mic->sampleRate(), sampleRate);

        const ConnectionPtr connection = open();
        QVERIFY(connection);
        auto *stream = new rtmp::RtmpStream(connection.data());
        QSignalSpy started(stream, &rtmp::RtmpStream::netStatus);
        // Codec and rate are both in the name, so each row gets a recording of its own, such as
        // mic-Nellymoser-8.
        const QString name = QStringLiteral("mic-%1-%2").arg(micCodec).arg(kHz);
        codec::AudioEncoder *encoder = codec::AudioEncoder::of(mic);
        stream->attachAudio(encoder);
        encoder->start();
        stream->publish(name);
        QTRY_VERIFY_WITH_TIMEOUT(stream->publishing(), 15000);
        QList<quint32> sent;
        QObject context;
        QObject::connect(stream->microphone(), &rtmp::MediaSource::audioFrame, &context,
                         [&](quint32 ts, const QByteArray &) { sent << ts; });
        // Waits for two seconds of sound by its time stamps. The size check comes first because
        // first() and last() need a list that isn't empty.
        QTRY_VERIFY_WITH_TIMEOUT(sent.size() > 1 && sent.last() - sent.first() >= 2000, 30000);
        // The source is detached and the encoder stopped before the stream closes, and the packets
        // are counted only after that, so the count is final.
        stream->attachAudio(nullptr);
        encoder->stop();
        stream->close();
        const int packets = int(sent.size());

        const QString file = nginx.dir() + "/rec/" + name + ".flv";
        QTRY_VERIFY_WITH_TIMEOUT(settled(file), 20000);
        const Probe p = probe(file, "audio");
        QCOMPARE(p.codec, probedCodec);
        QCOMPARE(p.sampleRate, sampleRate);
        // Counting began only after publishing() was seen to be true, so the recording may hold
        // packets sent before that. This is why it asks for at least as many frames and not the
        // same number.
        QVERIFY2(p.frames >= packets, qPrintable(QString("%1 of %2").arg(p.frames).arg(packets)));

        // One decoder takes all the tags in order, since these codecs carry state from one packet
        // to the next.
        codec::FlvAudioDecoder decoder;
        QByteArray pcm;
        int tags = 0;
        for (const peers::FlvTag &t : peers::readFlv(file)) {
            if (t.type != 8)
                continue;
            ++tags;
            // Both sides are cast to quint8 because char may be signed: 0xB2 would otherwise read
            // as -78 and not match 178.
            QCOMPARE(quint8(t.body.at(0)), quint8(soundByte));
            const auto result = decoder.decode(t.body, &pcm);
            QVERIFY2(result, qPrintable(result ? QString() : result.error().reason));
        }
        QVERIFY(tags >= packets);
        QCOMPARE(decoder.sourceRate(), sampleRate);
        const double pitch = pitchOf(pcm);
        // Ten per cent either way: a pitch between 396 and 484 Hz passes.
        QVERIFY2(qAbs(pitch - 440) < 44, qPrintable(QString::number(pitch)));
    }

    // The own screen published through the commands keeps to scBW: over the bytes nginx
    // recorded, the rate stays near it while the screen changes more than it lets through,
    // and every recorded picture decodes.
    void screenRecordedAtItsBandwidth_data()
    {
        QTest::addColumn<QString>("screenCodec");
        QTest::addColumn<QString>("probedCodec");
        QTest::addColumn<int>("scBW");
        QTest::newRow("Screen Video 1 at 8192") << "flashsv1"
                                                << "flashsv" << 8192;
        QTest::newRow("Screen Video 2 at 8192") << "flashsv2"
                                                << "flashsv2" << 8192;
    }

    void screenRecordedAtItsBandwidth()
    {
        QFETCH(QString, screenCodec);
        QFETCH(QString, probedCodec);
        QFETCH(int, scBW);
        model->setScreenCodec(screenCodec);
        model->setScBW(scBW);
        model->setScFPS(5);
        const ScreenCaptureDataPtr screen = publishScreen(1024, 768);
        const auto stream = model->screenCapturePublishStream();
        QVERIFY(stream);
        QList<quint32> sent;
        QObject context;
        // Connected before the next wait, and limited to the time the stream publishes, so the
        // number of stamps can be compared exactly with the number of recorded tags.
        keepSent(stream->camera(), &rtmp::MediaSource::videoFrame, stream.data(), &sent, &context);
        QTRY_VERIFY_WITH_TIMEOUT(sent.size() > 1 && sent.last() - sent.first() >= 8000, 60000);
        ScreenCaptureEvent(ScreenCaptureEvent::STOP_PUBLISHING).dispatch();

        const QString file = nginx.dir() + "/rec/" + screen->streamName + ".flv";
        QTRY_VERIFY_WITH_TIMEOUT(settled(file), 20000);
        const QList<peers::FlvTag> tags = videoTags(file);
        QCOMPARE(tags.size(), sent.size());
        qint64 bytes = 0;
        // The last tag is left out because its bytes belong to an interval that has no end in the
        // file. Three tags of 8000 bytes at 0, 1000 and 2000 ms count as 16000 bytes in 2 s, or
        // 8000 a second; including the last would give 12000.
        for (qsizetype i = 0; i + 1 < tags.size(); ++i)
            bytes += tags[i].body.size();
        const double rate = bytes * 1000.0 / (tags.last().timestamp - tags.first().timestamp);
        // For 8192 the rate must lie between 4096 and 12288 bytes a second. The lower bound
        // matters too: it shows that the bandwidth is being used, and not that the screen merely
        // had little to send.
        QVERIFY2(rate <= scBW * 1.5 && rate >= scBW * 0.5, qPrintable(QString::number(rate)));

        const Probe p = probe(file, "video");
        QCOMPARE(p.codec, probedCodec);
        QCOMPARE(p.width, 1024);
        QCOMPARE(p.height, 768);
        // One decoded frame for each recorded tag means no picture was refused by the decoder.
        QCOMPARE(p.frames, int(tags.size()));
    }

    // The own camera holds cameraBW through the commands even when it shows noise, which no
    // quantiser brings under it: in nginx's recording no two seconds carry more than 1.2 times
    // the bandwidth, pictures keep coming, and ffprobe decodes every one.
    void cameraHoldsItsBandwidth()
    {
        auto *camera = static_cast<capture::SyntheticCamera *>(devices.camera(1));
        camera->setPattern(capture::SyntheticCamera::Pattern::Noise);
        model->setCamWidth(176);
        model->setCamHeight(144);
        model->setCameraFPS(5);
        model->setCameraBW(8192);
        model->setConnection(open());
        QVERIFY(model->connection());
        auto answer = UserVideoDataPtr::create();
        // The same figure as cameraBW above, so both limits the stream is given agree with the
        // 8192 checked below.
        answer->allowedBandwidth = 8192;
        UserVideoEvent(UserVideoEvent::PUBLISH, answer).dispatch();
        const VideoStreamPtr stream = model->videoStream();
        QVERIFY(stream);
        QList<quint32> sent;
        QObject context;
        keepSent(stream->camera(), &rtmp::MediaSource::videoFrame, stream.data(), &sent, &context);
        // Ten seconds of pictures give many overlapping two-second windows to look at.
        QTRY_VERIFY_WITH_TIMEOUT(sent.size() > 1 && sent.last() - sent.first() >= 10000, 60000);
        UserVideoEvent(UserVideoEvent::STOP_PUBLISHING).dispatch();
        // The camera belongs to the shared devices, so the pattern is put back for the tests that
        // follow.
        camera->setPattern(capture::SyntheticCamera::Pattern::TestPicture);

        const QString file = nginx.dir() + "/rec/" + answer->streamName + ".flv";
        QTRY_VERIFY_WITH_TIMEOUT(settled(file), 20000);
        const QList<peers::FlvTag> tags = videoTags(file);
        QCOMPARE(tags.size(), sent.size());
        qint64 worst = 0;
        // A window starts at each picture and takes those stamped less than 2000 ms later: with
        // tags at 0, 900, 1800 and 2000 the first window holds three. Windows near the end are cut
        // short and can only carry less, so they never raise the maximum wrongly.
        for (qsizetype i = 0; i < tags.size(); ++i) {
            qint64 bytes = 0;
            for (qsizetype j = i; j < tags.size() && tags[j].timestamp < tags[i].timestamp + 2000; ++j)
                bytes += tags[j].body.size();
            worst = qMax(worst, bytes);
        }
        const double rate = (tags.size() - 1) * 1000.0 / (tags.last().timestamp - tags.first().timestamp);
        qInfo("%.2f of the budget at most in two seconds, %.1f pictures a second", worst / (2.0 * 8192),
              rate);
        // The limit is 1.2 * 2 * 8192, cut to 19660 bytes in any two seconds.
        QVERIFY2(worst <= qint64(1.2 * 2 * 8192), qPrintable(QString::number(worst)));
        // The camera is set to 5 pictures a second. Fewer may arrive while the bandwidth is held,
        // but a stream that all but stops would pass the limit above and has to fail here.
        QVERIFY2(rate >= 2, qPrintable(QString::number(rate)));
        const Probe p = probe(file, "video");
        QCOMPARE(p.codec, QString("flv1"));
        QCOMPARE(p.width, 176);
        QCOMPARE(p.height, 144);
        QCOMPARE(p.frames, int(tags.size()));
    }

    // fps is a double so that a rate such as 7.5 goes through the commands unrounded.
    void recordedAsPublished_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("fps");
        QTest::addColumn<QString>("screenCodec");
        QTest::addColumn<QString>("probedScreenCodec");
        QTest::newRow("320x240 at 10, Screen Video 2") << 320 << 240 << 10.0 << "flashsv2"
                                                       << "flashsv2";
        QTest::newRow("176x144 at 7.5, Screen Video 1") << 176 << 144 << 7.5 << "flashsv1"
                                                        << "flashsv";
    }

    // Camera, microphone and screen publish at the same time, each on its own connection, and all
    // three recordings are checked after the streams have stopped together.
    void recordedAsPublished()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(double, fps);
        QFETCH(QString, screenCodec);
        QFETCH(QString, probedScreenCodec);
        model->setCamWidth(width);
        model->setCamHeight(height);
        model->setCameraFPS(fps);
        model->setCameraBW(16384);
        model->setScreenCodec(screenCodec);
        model->setScFPS(2);
        QObject context;

        // Camera: the server's answer to the bandwidth request.
        model->setConnection(open());
        QVERIFY(model->connection());
        auto answer = UserVideoDataPtr::create();
        answer->allowedBandwidth = 16384;
        UserVideoEvent(UserVideoEvent::PUBLISH, answer).dispatch();
        const VideoStreamPtr camStream = model->videoStream();
        QVERIFY(camStream);
        int cameraFrames = 0;
        countSent(camStream->camera(), &rtmp::MediaSource::videoFrame, camStream.data(), &cameraFrames,
                  &context);
        const QString cameraName = answer->streamName;

        // Microphone.
        model->setConnection(open());
        SoundEvent(SoundEvent::PUBLISH).dispatch();
        const SoundStreamPtr micStream = model->soundStream();
        QVERIFY(micStream);
        int micPackets = 0;
        countSent(micStream->microphone(), &rtmp::MediaSource::audioFrame, micStream.data(), &micPackets,
                  &context);
        // Copied while the sound is being published, since the name is needed after
        // STOP_PUBLISHING to find the file.
        const QString micName = micStream->soundData->streamName;

        // Screen, as the server asks for it.
        const ScreenCaptureDataPtr screen = publishScreen(640, 400);
        const auto screenStream = model->screenCapturePublishStream();
        QVERIFY(screenStream);
        int screenFrames = 0;
        countSent(screenStream->camera(), &rtmp::MediaSource::videoFrame, screenStream.data(), &screenFrames,
                  &context);

        // All three flags must be up before the wait for pictures, so a stream that never starts
        // is reported here and not as a shortage of frames.
        QTRY_VERIFY_WITH_TIMEOUT(model->user()->translatingVideo() && model->user()->translatingAudio()
                                     && model->user()->capturingScreen(),
                                 15000);
        // Four seconds of camera pictures.
        QTRY_VERIFY_WITH_TIMEOUT(cameraFrames >= int(4 * fps) && screenFrames >= 6, 30000);
        UserVideoEvent(UserVideoEvent::STOP_PUBLISHING).dispatch();
        SoundEvent(SoundEvent::STOP_PUBLISHING).dispatch();
        ScreenCaptureEvent(ScreenCaptureEvent::STOP_PUBLISHING).dispatch();
        const QString rec = nginx.dir() + "/rec/";
        QTRY_VERIFY_WITH_TIMEOUT(settled(rec + cameraName + ".flv") && settled(rec + micName + ".flv")
                                     && settled(rec + screen->streamName + ".flv"),
                                 20000);

        const Probe cam = probe(rec + cameraName + ".flv", "video");
        QCOMPARE(cam.codec, QString("flv1"));
        QCOMPARE(cam.width, width);
        QCOMPARE(cam.height, height);
        // Measured over the recorded time stamps, within a tenth: 9 to 11 for 10 pictures a
        // second, 6.75 to 8.25 for 7.5.
        QVERIFY2(qAbs(cam.rate - fps) <= fps * 0.1, qPrintable(QString::number(cam.rate)));
        // Exact equality: each picture counted while publishing was recorded and decodes, and
        // nothing else is in the file.
        QCOMPARE(cam.frames, cameraFrames);

        const Probe mic = probe(rec + micName + ".flv", "audio");
        QCOMPARE(mic.codec, QString("speex"));
        QCOMPARE(mic.sampleRate, 16000);
        // Without this, a microphone that sent nothing would pass the next comparison as 0 against
        // 0.
        QVERIFY(mic.frames > 0);
        QCOMPARE(mic.frames, micPackets);

        const Probe scr = probe(rec + screen->streamName + ".flv", "video");
        QCOMPARE(scr.codec, probedScreenCodec);
        QCOMPARE(scr.width, 640);
        QCOMPARE(scr.height, 400);
        QCOMPARE(scr.frames, screenFrames);
    }
};

// Runs on a QCoreApplication: the tests need an event loop for the network and the timers, but no
// display.
QTEST_GUILESS_MAIN(TestPublishingNginx)
#include "tst_publishing_nginx.moc"
