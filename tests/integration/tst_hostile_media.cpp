// Hostile played media from the room service: pictures that declare sizes beyond any camera,
// and more streams than a room ever plays. Each case ends bounded: the client answers a
// server call within a second, holds little more than after a healthy join once the case is
// over, and logs one line for each thing it refused.
#include "JoinFixture.h"
#include "Memory.h"

#include "FlvFile.h"
#include "Payloads.h"
#include "OpenConnection.h"

#include "framework/BindableList.h"
#include "rtmp/RtmpStream.h"

#include <QJsonArray>
#include <QScopeGuard>

using testmemory::threadsOfThisProcess;

namespace {

QMutex g_mediaMutex; // decoders log on their own threads
QStringList g_mediaWarnings;
QtMessageHandler g_next = nullptr;

void keepMediaWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg && context.category && QByteArray(context.category) == "zelvane.media") {
        QMutexLocker lock(&g_mediaMutex);
        g_mediaWarnings << text;
    }
    if (g_next)
        g_next(type, context, text);
}

// The warnings of the media layer so far.
QStringList mediaWarnings()
{
    QMutexLocker lock(&g_mediaMutex);
    return g_mediaWarnings;
}

void forgetMediaWarnings()
{
    QMutexLocker lock(&g_mediaMutex);
    g_mediaWarnings.clear();
}

} // namespace

class TestHostileMedia : public JoinFixture
{
    Q_OBJECT

    qint64 baseline = 0;         // held after a healthy join
    QList<flvfile::Tag> camera;  // 2 s of 176x144 Sorenson H.263 and sound
    QList<flvfile::Tag> huge264; // a real 8192x8192 H.264 stream

    enum class Kind { Video, Screen, Sound };

    // At most `mb` above a healthy join within 5 s.
    void heldWithin(double mb)
    {
        if (!testmemory::measurable())
            return;
        double held = 0;
        QTRY_VERIFY2_WITH_TIMEOUT((held = double(testmemory::residentBytes() - baseline) / (1 << 20)) <= mb,
                                  qPrintable(QStringLiteral("%1 MB above the join").arg(held)), 5000);
        qInfo("%.1f MB held above the join", held);
    }

    void join()
    {
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        invoke("demo-student");
        WAIT_STATE("ConferenceState");
        QVERIFY(answersAServerCall());
    }

    static QJsonObject mediaRecord(Kind kind, const QString &user, const QString &name)
    {
        return RoomService::record(kind == Kind::Screen      ? "ScreenCaptureData"
                                       : kind == Kind::Sound ? "SoundData"
                                                             : "UserVideoData",
                                   {{"userId", user}, {"userName", user}, {"streamName", name}});
    }

    static const char *playMethod(Kind kind)
    {
        return kind == Kind::Screen ? "PlayScreenCapture" : kind == Kind::Sound ? "PlaySound" : "PlayVideo";
    }

    // Plays of the stream name that reached the room service.
    int playsOf(const QString &name)
    {
        int n = 0;
        for (const QJsonValue &c : rs->calls("play"))
            n += c.toObject().value("args").toArray().first().toString() == name;
        return n;
    }

    // A lecturer who publishes on a connection of its own.
    ConnectionPtr lecturer()
    {
        auto user = UserPtr::create();
        user->ID = QStringLiteral("lector-publisher");
        return openConnection(QStringLiteral("rtmp://127.0.0.1:%1/zelvane/demo-room").arg(rs->rtmpPort()),
                              {vo::toVariant(user), rs->portalUrl()}, false);
    }

    static rtmp::RtmpStream *publish(rtmp::RtmpConnection *c, const QString &name)
    {
        auto *out = new rtmp::RtmpStream(c, c);
        out->publish(name, QStringLiteral("live"));
        return out;
    }

private slots:
    void initTestCase()
    {
        promptAttempts = 3;
        if (!flvfile::haveFfmpeg())
            QSKIP("ffmpeg not installed");
        camera = flvfile::encode({"-f", "lavfi", "-i", "testsrc=size=176x144:rate=15", "-f", "lavfi", "-i",
                                  "sine=frequency=440:sample_rate=22050", "-t", "2", "-c:v", "flv1", "-g",
                                  "15", "-c:a", "pcm_s16le", "-ac", "1"});
        QVERIFY(camera.size() > 40);
        huge264 = flvfile::encode({"-f", "lavfi", "-i", "color=size=8192x8192:rate=5", "-frames:v", "2",
                                   "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
        QVERIFY(huge264.size() >= 2);
        setUpApp();
        QLoggingCategory::setFilterRules(QStringLiteral("zelvane.media.warning=true"));
        g_next = qInstallMessageHandler(keepMediaWarnings);
        join();
        baseline = testmemory::residentBytes();
        QVERIFY(baseline > 0);
        tearDownService();
    }
    void cleanupTestCase() { qInstallMessageHandler(nullptr); }
    void cleanup() { tearDownService(); }

    void pictureBeyondAnyCamera_data()
    {
        QTest::addColumn<int>("kindValue");
        QTest::addColumn<QList<QByteArray>>("payloads");
        QTest::addColumn<QString>("size");
        QList<QByteArray> sorenson, avc, real, screen, screen2;
        for (int i = 0; i < 30; ++i) {
            sorenson << payloads::sorenson(16000, 16000, 2000);
            screen << payloads::screenVideo(4095, 4095, 3, 8000);
            screen2 << payloads::screenVideo(4095, 4095, 6, 8000);
        }
        avc << payloads::avcConfig(16000, 16000);
        for (int i = 0; i < 30; ++i)
            avc << QByteArray::fromHex("1701000000000000106588840021ff") + QByteArray(2000, '\x33');
        for (const auto &t : std::as_const(huge264))
            if (t.type == 9)
                real << t.body;
        QTest::newRow("Sorenson headers declaring 16000x16000")
            << int(Kind::Video) << sorenson << "16000x16000";
        QTest::newRow("H.264 configuration declaring 16000x16000")
            << int(Kind::Video) << avc << "16000x16000";
        QTest::newRow("a real 8192x8192 H.264 stream") << int(Kind::Video) << real << "8192x8192";
        QTest::newRow("screen capture declaring 4095x4095 with junk blocks")
            << int(Kind::Screen) << screen << "4095x4095";
        QTest::newRow("Screen Video 2 declaring 4095x4095 with junk blocks")
            << int(Kind::Screen) << screen2 << "4095x4095";
    }

    // The stream's pictures are refused before a decoder allocates them, with one line that
    // names the size; the room goes on.
    void pictureBeyondAnyCamera()
    {
        QFETCH(int, kindValue);
        const Kind kind = Kind(kindValue);
        QFETCH(QList<QByteArray>, payloads);
        QFETCH(QString, size);
        join();
        const ConnectionPtr c = lecturer();
        QVERIFY(c);
        const QString name = QStringLiteral("v-huge-live");
        rtmp::RtmpStream *out = publish(c.data(), name);
        forgetMediaWarnings();
        rs->callClient(playMethod(kind), {mediaRecord(kind, "lector-1", name)});
        QTRY_VERIFY_WITH_TIMEOUT(playsOf(name) > 0, 10000);
        QTest::qWait(100);
        for (int i = 0; i < payloads.size(); ++i)
            out->sendVideo(quint32(i * 40), payloads.at(i));
        QVERIFY(answersPromptly()); // everything sent before the call has been taken in
        QTRY_VERIFY_WITH_TIMEOUT(!mediaWarnings().filter(QStringLiteral("refused")).isEmpty(), 10000);
        QTest::qWait(500);
        const QStringList refused = mediaWarnings().filter(QStringLiteral("refused"));
        QVERIFY2(refused.size() == 1 && refused.first().contains(name) && refused.first().contains(size),
                 qPrintable(mediaWarnings().join(QLatin1Char('\n'))));
        QVERIFY(answersPromptly());
        heldWithin(50);
        c->close();
    }

    // More streams than a room plays, all sending pictures and sound: those beyond the bound
    // wait, each told once; the client answers meanwhile and holds a bounded amount, and
    // lets it go when the streams stop.
    void manyStreamsAtOnce()
    {
        join();
        const ConnectionPtr c = lecturer();
        QVERIFY(c);
        forgetMediaWarnings();
        const int videos = 40, sounds = 20;
        QList<rtmp::RtmpStream *> outs;
        QJsonArray playVideo, playSound, stopVideo, stopSound;
        for (int i = 0; i < videos; ++i) {
            outs << publish(c.data(), QStringLiteral("v-%1-live").arg(i));
            playVideo.append(QJsonArray{
                mediaRecord(Kind::Video, QStringLiteral("l%1").arg(i), QStringLiteral("v-%1-live").arg(i))});
            stopVideo.append(QJsonArray{mediaRecord(Kind::Video, QStringLiteral("l%1").arg(i), QString())});
        }
        for (int i = 0; i < sounds; ++i) {
            outs << publish(c.data(), QStringLiteral("s-%1-live").arg(i));
            playSound.append(QJsonArray{
                mediaRecord(Kind::Sound, QStringLiteral("m%1").arg(i), QStringLiteral("s-%1-live").arg(i))});
            stopSound.append(QJsonArray{mediaRecord(Kind::Sound, QStringLiteral("m%1").arg(i), QString())});
        }
        const auto call = [&](const char *method, const QJsonArray &argsList) {
            rs->post(
                "/call",
                QJsonObject{
                    {"client", "all"}, {"method", method}, {"argsList", argsList}, {"expectResult", false}});
        };
        const int videosBefore = model()->videoStreams()->length();
        const int soundsBefore = model()->audioStreams()->length();
        call("PlayVideo", playVideo);
        call("PlaySound", playSound);
        QTRY_COMPARE_WITH_TIMEOUT(model()->videoStreams()->length(), videosBefore + videos, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(model()->audioStreams()->length(), soundsBefore + sounds, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(playsOf(QStringLiteral("v-%1-live").arg(videos - 1)) > 0
                                     && playsOf(QStringLiteral("s-%1-live").arg(sounds - 1)) > 0,
                                 20000);
        QElapsedTimer sending;
        sending.start();
        for (const auto &t : std::as_const(camera)) {
            for (int i = 0; i < outs.size(); ++i) {
                if (t.type == 9 && i < videos)
                    outs.at(i)->sendVideo(t.timestamp, t.body);
                else if (t.type == 8 && i >= videos)
                    outs.at(i)->sendAudio(t.timestamp, t.body);
            }
            QTest::qWait(5);
        }
        QVERIFY(answersPromptly());
        heldWithin(150); // still playing
        QTest::qWait(500);
        QCOMPARE(mediaWarnings().filter(QStringLiteral("pictures wait")).size(), videos - 20);
        QVERIFY2(mediaWarnings().filter(QStringLiteral("sound waits")).isEmpty(),
                 qPrintable(mediaWarnings().join('\n')));

        call("StopVideo", stopVideo);
        call("StopSound", stopSound);
        QTRY_COMPARE_WITH_TIMEOUT(model()->videoStreams()->length(), videosBefore, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(model()->audioStreams()->length(), soundsBefore, 20000);
        QVERIFY(answersPromptly());
        c->close();
        heldWithin(50);
    }

    void playAndStopMany_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("50 PlayVideo") << 50;
        QTest::newRow("200 PlayVideo") << 200;
        QTest::newRow("1000 PlayVideo") << 1000;
    }

    // PlayVideo for that many users, then StopVideo for each, with no media: the client
    // answers right after each burst, costs no thread per stream, and lets everything go.
    void playAndStopMany()
    {
        QFETCH(int, count);
        join();
        const int threads = threadsOfThisProcess();
        const int before = model()->videoStreams()->length(); // the room's own
        QJsonArray play, stop;
        for (int i = 0; i < count; ++i) {
            play.append(QJsonArray{
                mediaRecord(Kind::Video, QStringLiteral("u%1").arg(i), QStringLiteral("v-u%1-live").arg(i))});
            stop.append(QJsonArray{mediaRecord(Kind::Video, QStringLiteral("u%1").arg(i), QString())});
        }
        rs->post(
            "/call",
            QJsonObject{
                {"client", "all"}, {"method", "PlayVideo"}, {"argsList", play}, {"expectResult", false}});
        QVERIFY(answersPromptly());
        QCOMPARE(model()->videoStreams()->length(), before + count);
        QVERIFY2(threadsOfThisProcess() - threads <= 8,
                 qPrintable(QStringLiteral("%1 threads more").arg(threadsOfThisProcess() - threads)));
        heldWithin(150); // still playing
        rs->post(
            "/call",
            QJsonObject{
                {"client", "all"}, {"method", "StopVideo"}, {"argsList", stop}, {"expectResult", false}});
        QVERIFY(answersPromptly());
        QCOMPARE(model()->videoStreams()->length(), before);
        heldWithin(50);
    }
};

ZV_TEST_MAIN(TestHostileMedia)
#include "tst_hostile_media.moc"
