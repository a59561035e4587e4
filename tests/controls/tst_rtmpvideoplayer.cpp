// The quality-switching player against real files served over HTTP on loopback.

#include "HttpFileServer.h"
#include "MediaFiles.h"
#include "Peers.h"
#include "RoomService.h"
#include "controls/RtmpVideoPlayer.h"
#include "controls/RtmpPlayback.h"
#include "TestMain.h"
#include "codec/AudioMixer.h"
#include "codec/FlvAudioDecoder.h"

#include <QMediaPlayer>
#include <QScopeGuard>
#include <QVideoFrame>
#include <QVideoSink>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>

#include <signal.h>

#include <algorithm>

// Waits like QTRY_VERIFY, in a helper that returns whether it held.
#define QTRY_VERIFY_WITH_TIMEOUT_RET(expr, timeout)                                                          \
    do {                                                                                                     \
        for (QElapsedTimer t_; !t_.isValid() || t_.elapsed() < (timeout);) {                                 \
            if (!t_.isValid())                                                                               \
                t_.start();                                                                                  \
            if (expr)                                                                                        \
                break;                                                                                       \
            QTest::qWait(20);                                                                                \
        }                                                                                                    \
        if (!(expr)) {                                                                                       \
            qWarning("timed out: %s", #expr);                                                                \
            return false;                                                                                    \
        }                                                                                                    \
    } while (false)

// Registers the statically linked QML plugin with the program. Without it the "import
// Zelvane.Controls" in qualityListPart() would not resolve, and no RtmpVideoPlayer could be made
// from QML text.
Q_IMPORT_QML_PLUGIN(Zelvane_ControlsPlugin)

using mediafiles::qualities;

namespace {
// Takes the mix at its real pace and keeps the loudest sample of the last fifth of a second.
class LoudnessOutput : public codec::AudioOutput
{
public:
    // The peak is shared rather than owned, because the mixer takes the output itself by
    // unique_ptr: the test keeps its own handle to read the loudness while this object is out of
    // its reach.
    explicit LoudnessOutput(std::shared_ptr<std::atomic<int>> peak)
        : m_peak(std::move(peak))
    {}
    void start(QIODevice *source) override
    {
        // Made here and not in the constructor, so that the timer belongs to the thread that calls
        // start(). The lambda runs on that same thread, which is why the peak it publishes is
        // atomic.
        m_timer = std::make_unique<QTimer>();
        m_timer->setInterval(20);
        QObject::connect(m_timer.get(), &QTimer::timeout, [this, source] {
            // One tick is 20 ms, a fiftieth of a second, so a fiftieth of a second's bytes keeps
            // the reading at playing speed. Reading more would drain the source faster than real
            // time; reading less would let sound pile up and delay what the peak shows.
            const QByteArray data = source->read(qint64(codec::OutputFormat::rate)
                                                 * codec::OutputFormat::bytesPerFrame / 50);
            const auto *samples = reinterpret_cast<const qint16 *>(data.constData());
            int loudest = 0;
            // Samples are two bytes each and are looked at without regard to channel. They are
            // widened to int first, so that -32768 becomes 32768 instead of overflowing. An empty
            // read leaves the loudness at 0, the same as silence.
            for (qsizetype i = 0; i < data.size() / 2; ++i)
                loudest = qMax(loudest, qAbs(int(samples[i])));
            // Ten slots of 20 ms make a window of 200 ms. A loud sample keeps the peak up until
            // its slot is written over, so after a mute the peak reaches 0 only when ten silent
            // ticks have passed.
            m_recent[m_next++ % 10] = loudest;
            *m_peak = *std::max_element(std::begin(m_recent), std::end(m_recent));
        });
        m_timer->start();
    }
    // Destroying the timer also drops its connection, and with it the lambda's pointer to the
    // source: the source is not read again after stop().
    void stop() override { m_timer.reset(); }

private:
    std::shared_ptr<std::atomic<int>> m_peak;
    std::unique_ptr<QTimer> m_timer;
    // Starts as silence, so the peak is meaningful from the first tick, before all the slots have
    // been written.
    int m_recent[10] = {};
    unsigned m_next = 0;
};

// The media backend's source; none while the backend is not made.
QUrl engineSource(const RtmpVideoPlayer *p) { return p->mediaPlayer() ? p->mediaPlayer()->source() : QUrl(); }

} // namespace

// Drives the player as a user of it would and watches its state, position, addresses, status text
// and the pictures at a video sink. The HTTP tests share one file server and one folder of
// generated videos, both made in initTestCase(); the RTMP tests start their own nginx or room
// service on a local port and, for live streams, publish a test picture with ffmpeg. Most waits
// are polls with a time limit, since loading, seeking and switching finish later than the call
// that starts them. Where the needed tools are missing, a test skips instead of failing.
class TestRtmpVideoPlayer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after m_dir, so it is destroyed first: the server is gone before the folder it
    // serves is removed.
    std::unique_ptr<HttpFileServer> m_server;

    // Needs initTestCase() to have made the server. The path starts with its own slash.
    QString address(const QString &path) const { return m_server->baseUrl() + path; }

    // The caller's order: autoPlay, list, quality, source.
    std::unique_ptr<RtmpVideoPlayer> makePlayer(int quality, bool autoPlay = false)
    {
        // The source comes last because setting it starts the load: the quality must be known by
        // then, so that the first request is already for, say, "/media/lecture_480p.mp4". A list
        // set after the source would count as a switch, as newListSwitchesAndResumes() shows.
        auto p = std::make_unique<RtmpVideoPlayer>();
        p->setAutoPlay(autoPlay);
        p->setQualityDP(qualities({320, 480, 720}));
        p->setQuality(quality);
        p->setSource(address(QStringLiteral("/media/lecture.mp4")));
        return p;
    }

    // Plays until the position passes `seconds`.
    static bool playTo(RtmpVideoPlayer *p, double seconds)
    {
        // The position alone is not enough, since it can already be past the mark while the player
        // is paused or loading; the state must be "playing" at the same moment. A timeout returns
        // false, so callers wrap the call in QVERIFY to stop the test.
        p->play();
        QTRY_VERIFY_WITH_TIMEOUT_RET(
            p->mediaPlayerState() == QLatin1String("playing") && p->currentTime() >= seconds, 30000);
        return true;
    }

    // ffmpeg publishing a test picture (320x240 unless told) at 15 frames a second, live, for
    // two minutes unless other output options are given.
    static bool publishTestPicture(QProcess &lecturer, const QString &url, const QString &size = "320x240",
                                   const QStringList &output = {"-t", "120"})
    {
        // ffmpeg's errors go into the same channel as its output, so one read gives everything it
        // said.
        lecturer.setProcessChannelMode(QProcess::MergedChannels);
        // "-re" holds ffmpeg to real time, which makes the stream live. A key frame every 15
        // pictures is one a second at this rate, so a player that joins late soon gets a picture
        // it can decode. The output options replace the default ones: an empty list publishes
        // without a length until the process is killed.
        lecturer.start("ffmpeg",
                       QStringList{"-hide_banner", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                                   "testsrc=size=" + size + ":rate=15", "-c:v", "flv1", "-g", "15"}
                           + output + QStringList{"-f", "flv", url});
        // True means the process runs, not that the stream is already published. Callers learn the
        // latter from the player's own state.
        return lecturer.waitForStarted(5000);
    }
    static void stopPublisher(QProcess &lecturer)
    {
        // The wait after the kill lets the process be reaped before its QProcess is destroyed, and
        // the stream's connection is closed by then.
        lecturer.kill();
        lecturer.waitForFinished(5000);
    }

    // Pictures keep coming to the sink: `count` more within the time.
    static bool picturesFlow(QVideoSink &sink, int count, int timeoutMs)
    {
        // The spy is made on each call, so pictures shown earlier do not count. That is what makes
        // this prove a running stream and not one last frame left standing in the sink.
        QSignalSpy frames(&sink, &QVideoSink::videoFrameChanged);
        QTRY_VERIFY_WITH_TIMEOUT_RET(frames.size() >= count, timeoutMs);
        return true;
    }

    // nginx serving the test's folder, its media subfolder included, as a vod application.
    bool serveMediaFolder(peers::Nginx &nginx)
    {
        // QTemporaryDir makes its folder for the owner alone. These flags add read and enter
        // rights for group and others, which nginx needs when its workers run as another user.
        // Each folder on the way needs them, so a test that adds a subfolder must open it too, as
        // rtmpVolumeAndMute() does.
        QFile::setPermissions(m_dir.path(), QFileDevice::Permissions(0x7755));
        QFile::setPermissions(m_dir.path() + "/media", QFileDevice::Permissions(0x7755));
        return nginx.start(m_dir.path());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Makes lecture_320p.mp4, lecture_480p.mp4 and lecture_720p.mp4, ten seconds each. The
        // later checks for a duration of 10 and the seeks close to the end rest on that length. A
        // skip here skips the whole class.
        if (!mediafiles::makeSet(m_dir.path(), QStringLiteral("media"), QStringLiteral("lecture"),
                                 {320, 480, 720}, 10))
            QSKIP("ffmpeg cannot make the test videos");
        m_server = std::make_unique<HttpFileServer>(m_dir.path());
        QVERIFY(m_server->port() != 0);
    }

    // The rule by which a source becomes a file address: "media/lecture.mp4" splits into directory
    // "media", name "lecture" and type "mp4", and is joined again with the quality between name
    // and type. No quality was set, so the number is 0 and the result is "media/lecture_0p.mp4".
    void addressRule()
    {
        RtmpVideoPlayer p;
        QCOMPARE(p.fileName(), QString());
        // The type is already "mp4" before there is a source, while the name is empty.
        QCOMPARE(p.fileType(), QStringLiteral("mp4"));
        QVERIFY(p.source().isNull());
        p.setAutoPlay(false);
        p.setSource(QStringLiteral("media/lecture.mp4"));
        QCOMPARE(p.currentUrl(), QStringLiteral("media/lecture_0p.mp4"));
        QCOMPARE(p.source().toString(), QStringLiteral("media/lecture_0p.mp4"));
        QCOMPARE(p.url(), QStringLiteral("media"));
        QCOMPARE(p.fileName(), QStringLiteral("lecture"));
        QCOMPARE(p.fileType(), QStringLiteral("mp4"));
    }

    // The split is kept once a base name has been found. Sources that give none must leave the
    // player open for the next one, or a first wrong value would fix it for good.
    void emptyOrUnsplittableSourceIgnored()
    {
        RtmpVideoPlayer p;
        p.setAutoPlay(false);
        p.setSource(QString());
        // An invalid variant, as QML may pass for an undefined value, is treated like the empty
        // string: neither an address nor a media source comes of it.
        p.setSource(QVariant());
        QVERIFY(p.source().isNull());
        QCOMPARE(engineSource(&p), QUrl());
        // No base name: nothing is fixed, the next source is split again.
        p.setSource(QStringLiteral("media/noextension"));
        QCOMPARE(p.fileName(), QString());
        QVERIFY(p.source().isNull());
        // An empty base name: the directory and the type give the file, and the next source
        // is split again.
        p.setSource(QStringLiteral("media/.mp4"));
        QCOMPARE(p.fileName(), QString());
        QCOMPARE(p.url(), QStringLiteral("media"));
        QCOMPARE(p.source().toString(), QStringLiteral("media/_0p.mp4"));
        // With no portal address set, the relative address reaches the media backend as it is.
        // relativeSourceIsThePortals() covers the other case.
        QCOMPARE(engineSource(&p), QUrl(QStringLiteral("media/_0p.mp4")));
        // All three parts change together, which shows that the directory "media" from the source
        // before was not kept either.
        p.setSource(QStringLiteral("a/b/talk.flv"));
        QCOMPARE(p.url(), QStringLiteral("a/b"));
        QCOMPARE(p.fileName(), QStringLiteral("talk"));
        QCOMPARE(p.fileType(), QStringLiteral("flv"));
    }

    // Quality and list may come in either order, and the selected index is worked out again when
    // either changes. Without a source nothing is loaded and no switch begins.
    void beforeSourceQualityOnlySelects()
    {
        RtmpVideoPlayer p;
        QSignalSpy switching(&p, &RtmpVideoPlayer::switchingChanged);
        p.setQuality(720); // no list yet: nothing to select
        QCOMPARE(p.selectedQualityIndex(), -1);
        // The quality 720 set before the list was remembered: once the list arrives, it is found
        // at index 2.
        p.setQualityDP(qualities({320, 480, 720}));
        QCOMPARE(p.selectedQualityIndex(), 2);
        p.setQuality(320);
        QCOMPARE(p.selectedQualityIndex(), 0);
        // Not in the list: the selection stays, the step-down finds nothing.
        p.setQuality(1080);
        QCOMPARE(p.selectedQualityIndex(), 0);
        p.onStreamStatus(RtmpVideoPlayer::kInsufficientBW);
        // The quality is kept as asked even though the list does not offer it. The step-down looks
        // for the current quality in the list, so 1080 gives it no place to step down from.
        QCOMPARE(p.quality(), 1080);
        QCOMPARE(switching.count(), 0);
        QVERIFY(p.source().isNull());
        QCOMPARE(engineSource(&p), QUrl());
    }

    // The chosen quality must be the first and only file fetched. Loading a default quality first
    // and switching afterwards would end in the same state, so the server's request counts are
    // what tells the two apart.
    void firstLoadUsesChosenQuality()
    {
        auto p = makePlayer(480);
        QCOMPARE(engineSource(p.get()).toString(), address(QStringLiteral("/media/lecture_480p.mp4")));
        QCOMPARE(p->selectedQualityIndex(), 1);
        // A first load is not a switch: there is no position to resume at.
        QVERIFY(!p->switching());
        QTRY_COMPARE_WITH_TIMEOUT(p->mediaPlayerState(), QStringLiteral("ready"), 30000);
        QVERIFY(!p->playing()); // autoPlay off: loaded and stopped
        QVERIFY(!p->switching());
        QCOMPARE(m_server->requestCount(QStringLiteral("_320p.mp4")), 0);
        QCOMPARE(m_server->requestCount(QStringLiteral("_720p.mp4")), 0);
        QVERIFY(m_server->requestCount(QStringLiteral("/media/lecture_480p.mp4")) > 0);
    }

    void statusTexts()
    {
        auto p = makePlayer(320);
        QStringList texts;
        // Connected before playing starts, so that short-lived texts are recorded as well; the
        // checks on statusText() see just the text of the moment.
        connect(p.get(), &RtmpVideoPlayer::statusTextChanged, p.get(), [&] { texts << p->statusText(); });
        QVERIFY(playTo(p.get(), 0.5));
        QCOMPARE(p->statusText(), RtmpVideoPlayer::kLoadingText);
        p->pause();
        // The state follows the pause() call later, and the text changes with the state, so the
        // state is waited for first.
        QTRY_COMPARE_WITH_TIMEOUT(p->mediaPlayerState(), QStringLiteral("paused"), 30000);
        QCOMPARE(p->statusText(), RtmpVideoPlayer::kPausedText);
        p->play();
        QTRY_COMPARE_WITH_TIMEOUT(p->mediaPlayerState(), QStringLiteral("playing"), 30000);
        // Set on "playing" so that a stall after resuming reads "loading", not "pause".
        QCOMPARE(p->statusText(), RtmpVideoPlayer::kLoadingText);
        QVERIFY(texts.contains(RtmpVideoPlayer::kPausedText));
    }

    // Choosing the quality that is already playing must not restart the file. The spies are made
    // once playback runs, so the signals of the first load are not counted.
    void sameQualityDoesNothing()
    {
        auto p = makePlayer(480);
        QVERIFY(playTo(p.get(), 0.5));
        QSignalSpy engineSource(p->mediaPlayer(), &QMediaPlayer::sourceChanged);
        QSignalSpy switching(p.get(), &RtmpVideoPlayer::switchingChanged);
        QSignalSpy quality(p.get(), &RtmpVideoPlayer::qualityChanged);
        const int requests = m_server->requests().size();
        p->setQuality(480);
        QCOMPARE(quality.count(), 0);
        QCOMPARE(switching.count(), 0);
        QCOMPARE(engineSource.count(), 0);
        QVERIFY(p->playing());
        // Requests reach the server later than the call that causes them. The pause gives an
        // unwanted reload time to show up in the count.
        QTest::qWait(300);
        QCOMPARE(m_server->requests().size(), requests);
    }

    // A new list after the source: same file reloaded, same position, left playing,
    // also when paused before; listeners see switching still true at the first "playing".
    void newListSwitchesAndResumes_data()
    {
        QTest::addColumn<bool>("pausedBefore");
        QTest::newRow("playing") << false;
        QTest::newRow("paused") << true;
    }
    void newListSwitchesAndResumes()
    {
        QFETCH(bool, pausedBefore);
        auto p = makePlayer(480);
        QVERIFY(playTo(p.get(), 2.0));
        if (pausedBefore) {
            p->pause();
            QTRY_COMPARE_WITH_TIMEOUT(p->mediaPlayerState(), QStringLiteral("paused"), 30000);
        }
        // Collected inside the handler, because by the time the test could look, switching may
        // already be off again. Listeners that hide the picture during a switch depend on this
        // order.
        QList<bool> switchingAtPlaying;
        connect(p.get(), &RtmpVideoPlayer::mediaPlayerStateChange, p.get(), [&](const QString &s) {
            if (s == QLatin1String("playing"))
                switchingAtPlaying << p->switching();
        });
        // Taken before the list is set. The player reads its own position a little later, hence
        // the tolerance of 0.3 s on timeToSwitch().
        const double before = p->currentTime();
        QSignalSpy switching(p.get(), &RtmpVideoPlayer::switchingChanged);
        // The list holds the same values as before, yet setting it once a source is loaded still
        // counts as a switch and reloads the file.
        p->setQualityDP(qualities({320, 480, 720}));
        QVERIFY(switching.count() >= 1); // on; the same file may reach "playing" at once
        QVERIFY(qAbs(p->timeToSwitch() - before) < 0.3);
        QCOMPARE(p->source().toString(), address(QStringLiteral("/media/lecture_480p.mp4")));
        QTRY_VERIFY_WITH_TIMEOUT(!p->switching(), 30000);
        // value(0) gives false for an empty list, so this also fails when no "playing" was
        // reported at all.
        QCOMPARE(switchingAtPlaying.value(0), true);
        QVERIFY(p->playing());
        // A reloaded file may report its start before the seek takes effect, so the lower bound is
        // waited for. The upper bound then shows that the position was restored and not overshot:
        // a switch at 2.0 s must resume between 1.8 s and 5.0 s.
        QTRY_VERIFY_WITH_TIMEOUT(p->currentTime() >= before - 0.2, 30000);
        QVERIFY2(p->currentTime() < before + 3.0, qPrintable(QString::number(p->currentTime())));
        QCOMPARE(p->selectedQualityIndex(), 1);
    }

    // The first source that gives a base name fixes directory, name and type. A later one leaves
    // the played file as it was, and the server must not see a request for it.
    void secondSourceDoesNotResplit()
    {
        auto p = makePlayer(320);
        QTRY_COMPARE_WITH_TIMEOUT(p->mediaPlayerState(), QStringLiteral("ready"), 30000);
        p->setSource(address(QStringLiteral("/other/talk.flv")));
        QCOMPARE(p->fileName(), QStringLiteral("lecture"));
        QCOMPARE(p->fileType(), QStringLiteral("mp4"));
        QCOMPARE(p->url(), address(QStringLiteral("/media")));
        QCOMPARE(engineSource(p.get()).toString(), address(QStringLiteral("/media/lecture_320p.mp4")));
        QCOMPARE(m_server->requestCount(QStringLiteral("talk.flv")), 0);
    }

    // One code lowers by one step; a code during the switch is ignored; the lowest stays.
    void stepDown()
    {
        auto p = makePlayer(720);
        QVERIFY(playTo(p.get(), 2.0));
        const double before = p->currentTime();
        // An ordinary stream code passes through the same entry point and must leave the quality
        // alone.
        p->onStreamStatus(QStringLiteral("NetStream.Play.Start"));
        QCOMPARE(p->quality(), 720);
        p->onStreamStatus(RtmpVideoPlayer::kInsufficientBW);
        QCOMPARE(p->quality(), 480);
        QVERIFY(p->switching());
        QCOMPARE(p->selectedQualityIndex(), 1);
        // The new address is set within the call, so it can be checked without waiting; the
        // loading and the resume follow later.
        QCOMPARE(engineSource(p.get()).toString(), address(QStringLiteral("/media/lecture_480p.mp4")));
        // A slow connection can send the code several times. If each one counted, a burst would
        // fall from 720 to 320 before the file at 480 had a chance to play.
        p->onStreamStatus(RtmpVideoPlayer::kInsufficientBW); // during the switch
        QCOMPARE(p->quality(), 480);
        QTRY_VERIFY_WITH_TIMEOUT(!p->switching(), 30000);
        QVERIFY(p->playing());
        QTRY_VERIFY_WITH_TIMEOUT(p->currentTime() >= before - 0.2, 30000);
        QVERIFY(p->currentTime() < before + 3.0);

        // With the switch finished the code counts again, and the next step goes from 480 to 320.
        p->onStreamStatus(RtmpVideoPlayer::kInsufficientBW);
        QCOMPARE(p->quality(), 320);
        QTRY_VERIFY_WITH_TIMEOUT(!p->switching(), 30000);
        // Made after the last real switch has ended, so any count above zero comes from the code
        // sent at the lowest quality.
        QSignalSpy switching(p.get(), &RtmpVideoPlayer::switchingChanged);
        p->onStreamStatus(RtmpVideoPlayer::kInsufficientBW); // lowest: nothing
        QCOMPARE(p->quality(), 320);
        QCOMPARE(p->selectedQualityIndex(), 0);
        QCOMPARE(switching.count(), 0);
        QVERIFY(p->playing());
    }

    // A switch into a missing file ends in the error state; switching stays on, so the
    // step-down stays off until the next "playing".
    void switchIntoMissingFile()
    {
        auto p = makePlayer(480);
        QVERIFY(playTo(p.get(), 0.5));
        // setQuality() does not limit itself to the list: the file for 1080 is asked for although
        // it is not offered, and the selected index stays on the last quality that was, 480.
        p->setQuality(1080);
        QCOMPARE(p->selectedQualityIndex(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(p->mediaPlayerState(), QStringLiteral("playbackError"), 30000);
        QCOMPARE(p->statusText(), RtmpVideoPlayer::kErrorText);
        QVERIFY(p->switching());
        // switching is still on after the failed load, so the code is ignored and the quality
        // stays at 1080.
        p->onStreamStatus(RtmpVideoPlayer::kInsufficientBW);
        QCOMPARE(p->quality(), 1080);
        // Picking an offered quality again recovers.
        p->setQuality(320);
        QTRY_VERIFY_WITH_TIMEOUT(!p->switching(), 30000);
        QCOMPARE(p->mediaPlayerState(), QStringLiteral("playing"));
    }

    // The same error without a switch: the very first load fails, as the server's folder has no
    // "nowhere". The state must not stay at loading.
    void missingFileShowsError()
    {
        auto p = std::make_unique<RtmpVideoPlayer>();
        p->setQualityDP(qualities({320, 480}));
        p->setQuality(480);
        p->setSource(address(QStringLiteral("/nowhere/gone.mp4")));
        QTRY_COMPARE_WITH_TIMEOUT(p->mediaPlayerState(), QStringLiteral("playbackError"), 30000);
        QCOMPARE(p->statusText(), RtmpVideoPlayer::kErrorText);
    }

    void endOfMediaEmptiesStatus()
    {
        auto p = makePlayer(320);
        QVERIFY(playTo(p.get(), 0.3));
        // Made before the seek, so the end cannot slip by unseen. The seek leaves 0.8 s to play,
        // which makes the file end by playing out and not by the seek itself.
        QSignalSpy complete(p.get(), &RtmpVideoPlayer::complete);
        p->seek(p->duration() - 0.8);
        QVERIFY(complete.wait(30000));
        QCOMPARE(p->statusText(), QString());
        QVERIFY(!p->playing());
    }

    // The quality list: it offers the list, follows the selection (also a step-down) and
    // hands only the viewer's picks back.
    void qualityListPart()
    {
        // Declared before the object made from it, so that it is destroyed after it: QML objects
        // must not outlive their engine.
        QQmlEngine engine;
        QQmlComponent c(&engine);
        c.setData("import QtQuick\nimport Zelvane.Controls\nRtmpVideoPlayer { width: 480; height: 320 }",
                  QUrl(QStringLiteral("qrc:/test/Player.qml")));
        // beginCreate() stops before the component is completed. That lets the test set list and
        // quality from C++ first, as QML bindings would, and see that the parts are built only on
        // completion.
        std::unique_ptr<QObject> obj(c.beginCreate(engine.rootContext()));
        QVERIFY2(obj, qPrintable(c.errorString()));
        auto *p = qobject_cast<RtmpVideoPlayer *>(obj.get());
        QVERIFY(p);
        p->setAutoPlay(false);
        p->setQualityDP(qualities({320, 480, 720}));
        p->setQuality(720);
        QVERIFY(!p->videoDisplay());
        c.completeCreate();
        // Completion builds the visible parts. They must take up what was set earlier: three
        // entries, with index 2 selected for 720.
        QVERIFY(p->videoDisplay());
        QObject *list = p->qualityList();
        QVERIFY(list);
        QVERIFY(p->statusLabel());
        QCOMPARE(list->property("count").toInt(), 3);
        QCOMPARE(list->property("currentIndex").toInt(), 2);
        QCOMPARE(list->property("displayText").toString(), QStringLiteral("720p"));
        p->setSource(address(QStringLiteral("/media/lecture.mp4")));
        QVERIFY(playTo(p, 1.0));
        p->onStreamStatus(RtmpVideoPlayer::kInsufficientBW);
        QCOMPARE(list->property("currentIndex").toInt(), 1);
        QCOMPARE(list->property("displayText").toString(), QStringLiteral("480p"));
        QTRY_VERIFY_WITH_TIMEOUT(!p->switching(), 30000);

        // Index changes made by code are not picks.
        QSignalSpy quality(p, &RtmpVideoPlayer::qualityChanged);
        // The player moves the index itself when it steps down. If each index change counted as a
        // pick, its own update would come back to it as a new choice.
        list->setProperty("currentIndex", 0);
        QCOMPARE(quality.count(), 0);
        QCOMPARE(p->quality(), 480);
        // The viewer's pick.
        list->setProperty("currentIndex", 2);
        // Invoking the signal stands in for the viewer. It is "activated" that carries the pick,
        // as the index change to 0 above left the quality at 480.
        QMetaObject::invokeMethod(list, "activated", Q_ARG(int, 2));
        QCOMPARE(p->quality(), 720);
        QVERIFY(p->switching());
        QCOMPARE(engineSource(p).toString(), address(QStringLiteral("/media/lecture_720p.mp4")));
        QTRY_VERIFY_WITH_TIMEOUT(!p->switching(), 30000);
        // The status label shows the player's text.
        p->pause();
        QTRY_COMPARE_WITH_TIMEOUT(p->statusLabel()->property("text").toString(), RtmpVideoPlayer::kPausedText,
                                  30000);
    }

    // The first path segment is the application and belongs to the connection; the rest names the
    // stream. An mp4 file keeps its extension and gets the prefix "mp4:", while an flv file loses
    // its extension, so "talk_320p.flv" is asked for as "talk_320p".
    void rtmpAddressSplit_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QString>("stream");
        QTest::newRow("mp4") << "rtmp://127.0.0.1:1935/vod/media/lecture_480p.mp4" << true
                             << "rtmp://127.0.0.1:1935/vod"
                             << "mp4:media/lecture_480p.mp4";
        QTest::newRow("flv") << "rtmp://127.0.0.1/live/talk_320p.flv" << true << "rtmp://127.0.0.1/live"
                             << "talk_320p";
        // An application without a stream name cannot be played, and neither can an address
        // without a host. Both are refused, and their expected texts are not compared.
        QTest::newRow("no name") << "rtmp://127.0.0.1/live" << false << ""
                                 << "";
        QTest::newRow("no host") << "rtmp:///live/x.flv" << false << ""
                                 << "";
    }
    void rtmpAddressSplit()
    {
        QFETCH(QString, address);
        QFETCH(bool, ok);
        QString conn, stream;
        QCOMPARE(RtmpPlayback::splitAddress(QUrl(address), &conn, &stream), ok);
        if (ok) {
            QTEST(conn, "connection");
            QTEST(stream, "stream");
        }
    }

    // An "rtmp://" file of an application's subfolder plays through the project's RTMP client
    // on one connection: nothing before play(), pictures of the file, the stream's own codes,
    // its metadata's duration, its seek, and quality switches that resume at the position.
    void rtmpFilePlaysSeeksAndSwitches()
    {
        peers::Nginx nginx;
        if (!serveMediaFolder(nginx))
            QSKIP("nginx with the RTMP module cannot start here");
        RtmpVideoPlayer p;
        QStringList codes;
        // Connected before the source is set, so that a code sent too early, before play(), would
        // be caught by the check for an empty list.
        connect(p.rtmpPlayback(), &RtmpPlayback::status, &p, [&](const QString &c) { codes << c; });
        QVideoSink sink;
        p.rtmpPlayback()->setVideoSink(&sink);
        QSignalSpy frames(&sink, &QVideoSink::videoFrameChanged);
        p.setAutoPlay(false);
        // 1080 is offered on purpose although no such file was made; the end of the test needs a
        // quality that the server lacks.
        p.setQualityDP(qualities({320, 480, 720, 1080}));
        p.setQuality(480);
        p.setSource(QStringLiteral("rtmp://127.0.0.1:%1/vod/media/lecture.mp4").arg(nginx.port()));
        QTRY_COMPARE_WITH_TIMEOUT(p.mediaPlayerState(), QStringLiteral("ready"), 20000);
        // "ready" alone does not show that nothing is played. The extra second gives a stream
        // started too early the time to send a code or a picture.
        QTest::qWait(1000);
        QVERIFY2(codes.isEmpty(), qPrintable(codes.join(',')));
        QCOMPARE(frames.size(), 0);

        QVERIFY(playTo(&p, 1.0));
        QVERIFY(codes.contains(QStringLiteral("NetStream.Play.Start")));
        // The picture's size tells which file is shown: the videos are 4:3, so 480 lines are 640
        // wide and 720 lines are 960 wide.
        QCOMPARE(sink.videoFrame().size(), QSize(640, 480));
        QTRY_COMPARE_WITH_TIMEOUT(qRound(p.duration()), 10, 10000);
        // The media backend has no source here: the address is handled by RtmpPlayback alone.
        QCOMPARE(engineSource(&p), QUrl());

        // The stream's own seek.
        p.seek(6.0);
        // The upper bound matters as much as the lower one: simply playing on would also pass 6.0
        // in time, but landing under 7.5 shortly after the call shows that the seek did it.
        QTRY_VERIFY_WITH_TIMEOUT(p.currentTime() >= 6.0 && p.currentTime() < 7.5, 20000);

        // A quality switch resumes within a second of where the switch began.
        p.seek(3.0);
        QTRY_VERIFY_WITH_TIMEOUT(p.currentTime() >= 3.0 && p.currentTime() < 4.0, 20000);
        p.setQuality(720);
        QVERIFY(p.switching());
        const double from = p.timeToSwitch();
        QVERIFY(from >= 3.0);
        QTRY_VERIFY_WITH_TIMEOUT(!p.switching(), 30000);
        // Size and position must hold at the same moment. A last picture of the old file can still
        // be in the sink when switching goes off, and the position may not have reached the resume
        // point yet.
        QTRY_VERIFY_WITH_TIMEOUT(sink.videoFrame().size() == QSize(960, 720) && p.currentTime() >= from,
                                 20000);
        QVERIFY2(qAbs(p.currentTime() - from) < 1.0,
                 qPrintable(QStringLiteral("%1 vs %2").arg(p.currentTime()).arg(from)));
        QCOMPARE(p.playedAddress().toString(),
                 QStringLiteral("rtmp://127.0.0.1:%1/vod/media/lecture_720p.mp4").arg(nginx.port()));

        // A quality the server does not hold: its own "not found" code and the error state.
        codes.clear();
        p.setQuality(1080);
        QTRY_VERIFY_WITH_TIMEOUT(codes.contains(QStringLiteral("NetStream.Play.StreamNotFound")), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(p.mediaPlayerState(), QStringLiteral("playbackError"), 10000);
        QCOMPARE(p.statusText(), RtmpVideoPlayer::kErrorText);

        // Every file of the player came over one connection.
        QCOMPARE(nginx.connectionCount(), 1);
    }

    // The server tells the end of an "rtmp://" file twice, with the stream's
    // "NetStream.Play.Stop" and the play status "NetStream.Play.Complete": the player's
    // media ends once.
    void rtmpFileEndsOnce()
    {
        peers::Nginx nginx;
        if (!serveMediaFolder(nginx))
            QSKIP("nginx with the RTMP module cannot start here");
        RtmpVideoPlayer p;
        QStringList codes;
        connect(p.rtmpPlayback(), &RtmpPlayback::status, &p, [&](const QString &c) { codes << c; });
        // Counts from the start, so a second end would raise it to 2, whichever of the server's
        // two messages it came from.
        QSignalSpy complete(&p, &RtmpVideoPlayer::complete);
        p.setAutoPlay(false);
        p.setQualityDP(qualities({320, 480}));
        p.setQuality(480);
        p.setSource(QStringLiteral("rtmp://127.0.0.1:%1/vod/media/lecture.mp4").arg(nginx.port()));
        QVERIFY(playTo(&p, 0.5));
        // The seek below is worked out from the duration, which comes with the stream's metadata
        // and may arrive after the first pictures.
        QTRY_COMPARE_WITH_TIMEOUT(qRound(p.duration()), 10, 10000);
        p.seek(p.duration() - 1.0);
        QTRY_VERIFY_WITH_TIMEOUT(codes.contains(QStringLiteral("NetStream.Play.Stop")), 30000);
        // The play status comes after the stream's code.
        QTest::qWait(2000);
        QCOMPARE(complete.size(), 1);
        QCOMPARE(p.statusText(), QString());
    }

    // The end of a stream told while the viewer has paused it: nothing ends under the
    // paused picture, and the end comes once the viewer plays on: ready, and played again
    // from the start by the next play.
    void endWhilePausedComesOnPlay()
    {
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
            QSKIP("ffmpeg not installed");
        RoomService rs;
        QVERIFY2(rs.start(QJsonObject{{"reactions", false}}), qPrintable(rs.errorString()));
        QProcess lecturer;
        QVERIFY(publishTestPicture(lecturer,
                                   QStringLiteral("rtmp://127.0.0.1:%1/zelvane/lecture").arg(rs.rtmpPort())));
        RtmpPlayback playback;
        QSignalSpy ended(&playback, &RtmpPlayback::ended);
        playback.load(QUrl(QStringLiteral("rtmp://127.0.0.1:%1/zelvane/lecture").arg(rs.rtmpPort())));
        QTRY_COMPARE_WITH_TIMEOUT(playback.state(), RtmpPlayback::State::Ready, 20000);
        playback.play();
        QTRY_COMPARE_WITH_TIMEOUT(playback.state(), RtmpPlayback::State::Playing, 20000);
        playback.pause();
        QCOMPARE(playback.state(), RtmpPlayback::State::Paused);
        // Collected from the pause on, so the stop code waited for below is the one that the
        // service is about to send.
        QStringList codes;
        connect(&playback, &RtmpPlayback::status, &playback, [&](const QString &c) { codes << c; });
        const QJsonValue told = rs.post("/stream/status",
                                        QJsonObject{{"name", "lecture"}, {"code", "NetStream.Play.Stop"}});
        // One player told: the message went out to this playback. Without this check, a message
        // sent to nobody would show up only as a timeout.
        QCOMPARE(told.toObject().value("players").toInt(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(codes.contains(QStringLiteral("NetStream.Play.Stop")), 20000);
        // The code has reached the playback by now, so the missing end is a decision to hold it
        // back and not a delay.
        QCOMPARE(ended.size(), 0);
        playback.play();
        // Checked without waiting: the held end is told within the play() call itself, and the
        // state is ready when the call returns.
        QCOMPARE(ended.size(), 1);
        QCOMPARE(playback.state(), RtmpPlayback::State::Ready);
        // Ended, the stream plays again from its start.
        playback.play();
        QTRY_COMPARE_WITH_TIMEOUT(playback.state(), RtmpPlayback::State::Playing, 20000);
        // Still one: the held end is used up by the first play() and is not told again when the
        // stream restarts.
        QCOMPARE(ended.size(), 1);
        lecturer.kill();
        lecturer.waitForFinished(5000);
    }

    // A live stream whose publisher stands still: the player buffers, with the stream's
    // "NetStream.Buffer.Empty", and plays again with "NetStream.Buffer.Full" once pictures
    // come back; the status text over the stall is the loading text. Paused by the viewer,
    // it does not buffer.
    void rtmpStallBuffers()
    {
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
            QSKIP("ffmpeg not installed");
        peers::Nginx nginx;
        if (!nginx.start())
            QSKIP("nginx with the RTMP module cannot start here");
        QProcess lecturer;
        QVERIFY(publishTestPicture(
            lecturer, QStringLiteral("rtmp://127.0.0.1:%1/live/lecture_480p").arg(nginx.port())));
        // Stopping the process freezes the publisher without closing its connection. The server
        // goes on holding the stream as published, which is a stall; killing ffmpeg would end the
        // stream instead.
        const auto signal = [&](int sig) { ::kill(pid_t(lecturer.processId()), sig); };

        RtmpVideoPlayer p;
        QStringList codes, states;
        connect(p.rtmpPlayback(), &RtmpPlayback::status, &p, [&](const QString &c) {
            // Other codes are left out, so that the lists compared below show the buffer codes
            // alone, in their order.
            if (c.startsWith(QLatin1String("NetStream.Buffer.")))
                codes << c;
        });
        connect(&p, &RtmpVideoPlayer::mediaPlayerStateChange, &p, [&](const QString &s) { states << s; });
        QVideoSink sink;
        p.rtmpPlayback()->setVideoSink(&sink);
        p.setAutoPlay(false);
        p.setQualityDP(qualities({320, 480}));
        p.setQuality(480);
        p.setSource(QStringLiteral("rtmp://127.0.0.1:%1/live/lecture.flv").arg(nginx.port()));
        // Called right after the source, long before the stream is ready: the wish to play is kept
        // and carried out once loading is done.
        p.play();
        QTRY_COMPARE_WITH_TIMEOUT(p.mediaPlayerState(), QStringLiteral("playing"), 30000);
        QCOMPARE(sink.videoFrame().size(), QSize(320, 240));
        QVERIFY(codes.isEmpty());

        signal(SIGSTOP);
        QTRY_COMPARE_WITH_TIMEOUT(p.mediaPlayerState(), QStringLiteral("buffering"), 20000);
        // One code for the whole stall. It is told when buffering begins and not repeated while it
        // lasts.
        QCOMPARE(codes, QStringList{"NetStream.Buffer.Empty"});
        // Buffering still counts as playing: the viewer has not paused, and playback goes on by
        // itself when pictures return.
        QVERIFY(p.playing());
        QCOMPARE(p.skinState(), QStringLiteral("buffering"));
        QCOMPARE(p.statusText(), RtmpVideoPlayer::kLoadingText);
        const qint64 stalledAt = p.rtmpPlayback()->position();

        signal(SIGCONT);
        QTRY_COMPARE_WITH_TIMEOUT(p.mediaPlayerState(), QStringLiteral("playing"), 20000);
        QCOMPARE(codes, (QStringList{"NetStream.Buffer.Empty", "NetStream.Buffer.Full"}));
        QVERIFY(p.rtmpPlayback()->position() > stalledAt);
        // Counted over the whole run: the stall led to one change into buffering, without flicker
        // between the two states.
        QCOMPARE(states.filter(QStringLiteral("buffering")).size(), 1);

        p.pause();
        QCOMPARE(p.mediaPlayerState(), QStringLiteral("paused"));
        // A paused stream shows no new pictures either, which could look like a stall. Three times
        // the stall limit leaves ample time for a wrong change to buffering or a third code.
        QTest::qWait(3 * RtmpPlayback::kStallMs);
        QCOMPARE(p.mediaPlayerState(), QStringLiteral("paused"));
        QCOMPARE(codes.size(), 2);
        p.play();
        QTRY_COMPARE_WITH_TIMEOUT(p.mediaPlayerState(), QStringLiteral("playing"), 20000);
        lecturer.kill();
        lecturer.waitForFinished();
    }

    // A relative source is a file of the portal, not a host name.
    void relativeSourceIsThePortals()
    {
        RtmpVideoPlayer p;
        // Set before the source, since the address to play is built when the source is set.
        // source() keeps the relative form, while the media backend gets the full address under
        // the portal.
        p.setPortalUrl(m_server->baseUrl());
        p.setQualityDP(qualities({320, 480, 720}));
        p.setQuality(320);
        p.setSource(QStringLiteral("media/lecture.mp4"));
        QCOMPARE(p.source().toString(), QStringLiteral("media/lecture_320p.mp4"));
        QCOMPARE(engineSource(&p), QUrl(address(QStringLiteral("/media/lecture_320p.mp4"))));
        QVERIFY(playTo(&p, 0.5));
    }

    // The step-down is checked on the addresses alone, with no wait for a connection or a picture:
    // the code lowers the quality as soon as a source is loaded, whether or not a server answers.
    void insufficientBandwidthStepsDownTheRtmpFile()
    {
        RtmpVideoPlayer p;
        p.setAutoPlay(false);
        p.setQualityDP(qualities({320, 480, 720}));
        p.setQuality(720);
        p.setSource(QStringLiteral("rtmp://127.0.0.1:1/vod/media/lecture.mp4"));
        QCOMPARE(p.playedAddress().toString(),
                 QStringLiteral("rtmp://127.0.0.1:1/vod/media/lecture_720p.mp4"));
        p.onStreamStatus(RtmpVideoPlayer::kInsufficientBW);
        QCOMPARE(p.quality(), 480);
        QCOMPARE(p.playedAddress().toString(),
                 QStringLiteral("rtmp://127.0.0.1:1/vod/media/lecture_480p.mp4"));
        QCOMPARE(engineSource(&p), QUrl());
    }

    // A file that has ended is ready and not playing, with either engine; pause then play
    // starts it over from its start, and ends it once more only at its end.
    void endedFileIsReadyAndPlaysAgain_data()
    {
        QTest::addColumn<bool>("rtmp");
        QTest::newRow("http") << false;
        QTest::newRow("rtmp vod") << true;
    }
    void endedFileIsReadyAndPlaysAgain()
    {
        QFETCH(bool, rtmp);
        peers::Nginx nginx;
        // The "http" row uses the file server shared by the class and leaves this nginx unstarted,
        // so it runs where nginx is missing.
        if (rtmp && !serveMediaFolder(nginx))
            QSKIP("nginx with the RTMP module cannot start here");
        RtmpVideoPlayer p;
        QSignalSpy complete(&p, &RtmpVideoPlayer::complete);
        p.setAutoPlay(false);
        p.setQualityDP(qualities({320, 480}));
        p.setQuality(320);
        p.setSource(rtmp ? QStringLiteral("rtmp://127.0.0.1:%1/vod/media/lecture.mp4").arg(nginx.port())
                         : address(QStringLiteral("/media/lecture.mp4")));
        QVERIFY(playTo(&p, 0.5));
        QTRY_COMPARE_WITH_TIMEOUT(qRound(p.duration()), 10, 10000);
        p.seek(p.duration() - 1.0);
        QVERIFY(complete.wait(30000));
        QCOMPARE(complete.size(), 1);
        // The end may be told before the state has settled, so the state gets a short wait of its
        // own.
        QTRY_COMPARE_WITH_TIMEOUT(p.mediaPlayerState(), QStringLiteral("ready"), 5000);
        QVERIFY(!p.playing());
        QCOMPARE(p.statusText(), QString());

        // Pausing a file that has ended must not disturb it. If the pause were taken as one of a
        // running file, play() would resume at the end and finish again at once.
        p.pause();
        p.play();
        QTRY_VERIFY_WITH_TIMEOUT(p.mediaPlayerState() == QLatin1String("playing") && p.currentTime() > 0.3,
                                 30000);
        // The file ended near 10 s, so a position below 5 s shows a fresh start. The second of
        // further playing then leaves time for a repeated end to show up in the count.
        QVERIFY2(p.currentTime() < 5.0, qPrintable(QString::number(p.currentTime())));
        QTest::qWait(1000);
        QCOMPARE(complete.size(), 1);
        QVERIFY(p.playing());
    }

    // A quality switch of a live stream shows the other stream's pictures: a live stream is
    // not seeked. A live stream whose publisher claims a length, or sends no metadata, is not
    // known to be live until nginx leaves the switch's seek unanswered: the seek is given up
    // after a bounded wait, and the next switch does not seek.
    void liveQualitySwitchShowsPictures_data()
    {
        QTest::addColumn<QStringList>("publishing");
        QTest::addColumn<bool>("knownLive");
        // The empty list replaces the default "-t 120", so this publisher claims no length and the
        // player can tell from the start that the stream is live. The two rows below take that
        // knowledge away.
        QTest::newRow("live") << QStringList() << true;
        QTest::newRow("claimed length") << QStringList{"-t", "120"} << false;
        QTest::newRow("no metadata") << QStringList{"-t", "120", "-flvflags", "no_metadata"} << false;
    }
    void liveQualitySwitchShowsPictures()
    {
        QFETCH(QStringList, publishing);
        QFETCH(bool, knownLive);
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
            QSKIP("ffmpeg not installed");
        peers::Nginx nginx;
        if (!nginx.start())
            QSKIP("nginx with the RTMP module cannot start here");
        QProcess high, low;
        // The player asks for "lecture.flv" at 480 as the stream "lecture_480p", so each publisher
        // uses the base name with its quality added. Their different picture sizes tell which
        // stream is on screen.
        const QString base = QStringLiteral("rtmp://127.0.0.1:%1/live/lecture_").arg(nginx.port());
        QVERIFY(publishTestPicture(high, base + "480p", "640x480", publishing));
        QVERIFY(publishTestPicture(low, base + "320p", "426x320", publishing));

        RtmpVideoPlayer p;
        QVideoSink sink;
        p.rtmpPlayback()->setVideoSink(&sink);
        p.setAutoPlay(false);
        p.setQualityDP(qualities({320, 480}));
        p.setQuality(480);
        p.setSource(QStringLiteral("rtmp://127.0.0.1:%1/live/lecture.flv").arg(nginx.port()));
        QVERIFY(playTo(&p, 1.0));
        QCOMPARE(sink.videoFrame().size(), QSize(640, 480));
        QCOMPARE(p.rtmpPlayback()->live(), knownLive);

        p.setQuality(320);
        QVERIFY(p.switching());
        QTRY_VERIFY_WITH_TIMEOUT(!p.switching(), 20000);
        // This is where the rows part: a stream not known to be live is sought to the old position
        // after the switch, and with nginx silent that seek is still pending here. A stream known
        // to be live is not sought at all.
        QCOMPARE(p.rtmpPlayback()->seeking(), !knownLive);
        // No new pictures are shown while the seek is pending, so the limit is the longest wait
        // for an answer plus time for the stream itself.
        QTRY_COMPARE_WITH_TIMEOUT(sink.videoFrame().size(), QSize(426, 320),
                                  RtmpPlayback::kSeekWaitMs + 10000);
        QVERIFY(picturesFlow(sink, 10, 10000));
        QCOMPARE(p.mediaPlayerState(), QStringLiteral("playing"));
        QVERIFY(!p.rtmpPlayback()->seeking());
        // The unanswered seek has taught the player that the stream is live, in the rows that did
        // not know it at first. The steps below depend on this being remembered across streams.
        QVERIFY(p.rtmpPlayback()->live());

        // Known to be live now: the way back does not seek, nor does the viewer's seek.
        p.setQuality(480);
        QTRY_VERIFY_WITH_TIMEOUT(!p.switching(), 20000);
        QVERIFY(!p.rtmpPlayback()->seeking());
        QTRY_COMPARE_WITH_TIMEOUT(sink.videoFrame().size(), QSize(640, 480), 10000);
        QVERIFY(picturesFlow(sink, 10, 10000));
        // The viewer's seek is dropped instead of sent, so the pictures go on without the wait
        // that the first switch had.
        p.seek(30.0);
        QVERIFY(!p.rtmpPlayback()->seeking());
        QVERIFY(picturesFlow(sink, 10, 10000));
        stopPublisher(high);
        stopPublisher(low);
    }

    // A seek that the server refuses, or never answers, ends: the stream's pictures are shown
    // again, at once after the refusal and after a bounded wait without an answer.
    void refusedOrUnansweredSeek_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("failed") << "NetStream.Seek.Failed";
        QTest::newRow("invalid time") << "NetStream.Seek.InvalidTime";
        QTest::newRow("no answer") << "";
    }
    void refusedOrUnansweredSeek()
    {
        QFETCH(QString, answer);
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
            QSKIP("ffmpeg not installed");
        RoomService rs;
        QVERIFY2(rs.start(QJsonObject{{"reactions", false}}), qPrintable(rs.errorString()));
        QProcess lecturer;
        // Without metadata the stream is not known to be live, so the player seeks it.
        QVERIFY(publishTestPicture(lecturer,
                                   QStringLiteral("rtmp://127.0.0.1:%1/zelvane/lecture").arg(rs.rtmpPort()),
                                   "320x240", {"-t", "120", "-flvflags", "no_metadata"}));
        RtmpPlayback playback;
        QVideoSink sink;
        playback.setVideoSink(&sink);
        // Uses RtmpPlayback directly, without the player around it, so the seek's end is seen with
        // no quality switch or status text in between.
        playback.load(QUrl(QStringLiteral("rtmp://127.0.0.1:%1/zelvane/lecture").arg(rs.rtmpPort())));
        playback.play();
        QTRY_COMPARE_WITH_TIMEOUT(playback.state(), RtmpPlayback::State::Playing, 20000);
        QVERIFY(!playback.live());

        QList<bool> seekingAtAnswer;
        connect(&playback, &RtmpPlayback::status, &playback, [&](const QString &code) {
            // Read inside the handler, because the order matters: the seek must already be over
            // when listeners hear the refusal, or they would act on a state that is about to
            // change.
            if (code.startsWith(QLatin1String("NetStream.Seek.")))
                seekingAtAnswer << playback.seeking();
        });
        playback.seek(5000);
        QVERIFY(playback.seeking());
        // Made after the seek has begun, so pictures shown before it do not count in the check for
        // none.
        QSignalSpy frames(&sink, &QVideoSink::videoFrameChanged);
        QTest::qWait(500); // the service does not seek: nothing is shown meanwhile
        QCOMPARE(frames.size(), 0);
        if (!answer.isEmpty()) {
            rs.streamStatus("lecture", answer, "error");
            // Exactly one seek code, with seeking already off. A second entry, or a true, would
            // fail the comparison.
            QTRY_COMPARE_WITH_TIMEOUT(seekingAtAnswer, QList<bool>{false}, 10000);
            QVERIFY(picturesFlow(sink, 10, 10000));
        } else {
            // Nothing tells the playback that the seek failed in this row, so it ends by its own
            // time limit. The five extra seconds are slack for the test.
            QTRY_VERIFY_WITH_TIMEOUT(!playback.seeking(), RtmpPlayback::kSeekWaitMs + 5000);
            QVERIFY(picturesFlow(sink, 10, 10000));
        }
        QCOMPARE(playback.state(), RtmpPlayback::State::Playing);
        stopPublisher(lecturer);
    }

    // The server's "NetStream.Play.InsufficientBW" on the played stream steps the quality
    // down: the lower stream is played and shown.
    void serverStepsQualityDown()
    {
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
            QSKIP("ffmpeg not installed");
        RoomService rs;
        QVERIFY2(rs.start(QJsonObject{{"reactions", false}}), qPrintable(rs.errorString()));
        QProcess high, low;
        const QString base = QStringLiteral("rtmp://127.0.0.1:%1/zelvane/lecture_").arg(rs.rtmpPort());
        // 320 is offered but not published: a single code must lead to a single step, from 720 to
        // 480, and a second step would find no stream.
        QVERIFY(publishTestPicture(high, base + "720p", "960x720"));
        QVERIFY(publishTestPicture(low, base + "480p", "640x480"));
        RtmpVideoPlayer p;
        QVideoSink sink;
        p.rtmpPlayback()->setVideoSink(&sink);
        p.setAutoPlay(false);
        p.setQualityDP(qualities({320, 480, 720}));
        p.setQuality(720);
        p.setSource(QStringLiteral("rtmp://127.0.0.1:%1/zelvane/lecture.flv").arg(rs.rtmpPort()));
        QVERIFY(playTo(&p, 1.0));
        QCOMPARE(sink.videoFrame().size(), QSize(960, 720));

        // Sent by the service on the stream being played, so the code takes the real way through
        // the connection instead of the direct call to onStreamStatus() used elsewhere.
        rs.streamStatus("lecture_720p", RtmpVideoPlayer::kInsufficientBW, "warning");
        QTRY_COMPARE_WITH_TIMEOUT(p.quality(), 480, 10000);
        QCOMPARE(p.selectedQualityIndex(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!p.switching(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(sink.videoFrame().size(), QSize(640, 480), 10000);
        QVERIFY(picturesFlow(sink, 10, 10000));
        // The address keeps the ".flv" of the source, even though the stream is asked for without
        // it.
        QCOMPARE(p.playedAddress().toString(),
                 QStringLiteral("rtmp://127.0.0.1:%1/zelvane/lecture_480p.flv").arg(rs.rtmpPort()));
        stopPublisher(high);
        stopPublisher(low);
    }

    // A quality change while a switch is under way: the file of the last choice is played,
    // from where the first switch began.
    void qualityChangeDuringSwitch_data()
    {
        QTest::addColumn<bool>("rtmp");
        QTest::newRow("http") << false;
        QTest::newRow("rtmp vod") << true;
    }
    void qualityChangeDuringSwitch()
    {
        QFETCH(bool, rtmp);
        peers::Nginx nginx;
        if (rtmp && !serveMediaFolder(nginx))
            QSKIP("nginx with the RTMP module cannot start here");
        RtmpVideoPlayer p;
        p.setAutoPlay(false);
        p.setQualityDP(qualities({320, 480, 720}));
        p.setQuality(480);
        p.setSource(rtmp ? QStringLiteral("rtmp://127.0.0.1:%1/vod/media/lecture.mp4").arg(nginx.port())
                         : address(QStringLiteral("/media/lecture.mp4")));
        QVERIFY(playTo(&p, 3.0));
        const double playedTo = p.currentTime();
        p.setQuality(720);
        QVERIFY(p.switching());
        // The position at which the first switch began; both switches must resume here.
        const double from = p.timeToSwitch();
        QVERIFY(qAbs(from - playedTo) < 0.3);
        p.setQuality(320);
        QVERIFY(p.switching());
        // Compared exactly, not within a tolerance. If the second change read the position anew,
        // it would take that of a file that had barely loaded, and the lecture would jump back to
        // its start.
        QCOMPARE(p.timeToSwitch(), from);
        QTRY_VERIFY_WITH_TIMEOUT(!p.switching(), 30000);
        // The file for 720 was asked for in between but must not win: the last choice is the one
        // played.
        QVERIFY(p.playedAddress().toString().endsWith(QLatin1String("/media/lecture_320p.mp4")));
        QTRY_VERIFY_WITH_TIMEOUT(p.currentTime() >= from - 0.2, 20000);
        QVERIFY2(p.currentTime() < from + 3.0, qPrintable(QString::number(p.currentTime())));
        QVERIFY(p.playing());
    }

    // The volume and the mute of an "rtmp://" file with sound: what is heard follows them,
    // also in the file of another quality.
    void rtmpVolumeAndMute()
    {
        const QString dir = m_dir.path() + QStringLiteral("/tone");
        QDir().mkpath(dir);
        // The shared videos are not used here, as this test needs a known tone. Twenty seconds
        // leave room for all the volume steps and the switch before the file ends.
        for (int q : {320, 480}) {
            const QString file = QStringLiteral("%1/tone_%2p.mp4").arg(dir).arg(q);
            int code = -1;
            const QString out = peers::run(
                "ffmpeg",
                {"-v",
                 "error",
                 "-y",
                 "-f",
                 "lavfi",
                 "-i",
                 QStringLiteral("testsrc=size=%1x%2:rate=25").arg(q * 4 / 3).arg(q),
                 "-f",
                 "lavfi",
                 "-i",
                 "sine=frequency=440:sample_rate=44100",
                 "-t",
                 "20",
                 "-c:v",
                 "libx264",
                 "-preset",
                 "ultrafast",
                 "-g",
                 "25",
                 "-pix_fmt",
                 "yuv420p",
                 "-c:a",
                 "aac",
                 "-movflags",
                 "+faststart",
                 file},
                120000, &code);
            if (code != 0)
                QSKIP(qPrintable("ffmpeg cannot make the test video: " + out));
        }
        // serveMediaFolder() opens the top folder and "media" only, so this folder gets its rights
        // here.
        QFile::setPermissions(dir, QFileDevice::Permissions(0x7755));
        peers::Nginx nginx;
        if (!serveMediaFolder(nginx))
            QSKIP("nginx with the RTMP module cannot start here");
        auto peak = std::make_shared<std::atomic<int>>(0);
        // The mixer is one object for the whole process, so the sound of the player can be
        // measured at its output. This has to be in place before the player starts to play.
        codec::AudioMixer::instance()->setOutput(std::make_unique<LoudnessOutput>(peak));
        // Declared before the player, so it runs after the player is destroyed, and also when a
        // check fails half way. Later tests then do not inherit this output.
        const auto restore = qScopeGuard([] { codec::AudioMixer::instance()->setOutput(nullptr); });

        RtmpVideoPlayer p;
        p.setAutoPlay(false);
        p.setQualityDP(qualities({320, 480}));
        p.setQuality(480);
        p.setVolume(0.5);
        p.setSource(QStringLiteral("rtmp://127.0.0.1:%1/vod/tone/tone.mp4").arg(nginx.port()));
        QVERIFY(playTo(&p, 0.5));
        // The full tone peaks near an eighth of the sample range (ffmpeg's sine is at 1/8).
        QTRY_VERIFY_WITH_TIMEOUT(*peak > 1000, 10000);
        const int half = *peak;
        p.setVolume(1.0);
        // From about 2048 the limit is about 3072, which only a real rise towards 4096 passes.
        QTRY_VERIFY_WITH_TIMEOUT(*peak > half * 3 / 2, 5000);
        const int full = *peak;
        // Doubling the volume must double the peak, within a fifth of the full value: with a full
        // peak of 4096, twice the half peak may be off by up to 819.
        QVERIFY2(qAbs(half * 2 - full) < full / 5, qPrintable(QStringLiteral("%1 %2").arg(half).arg(full)));

        p.setMuted(true);
        QTRY_COMPARE_WITH_TIMEOUT(int(*peak), 0, 5000);
        QTest::qWait(500);
        QCOMPARE(int(*peak), 0);
        // Muted through a quality switch: the new stream is silent too.
        p.setQuality(320);
        QTRY_VERIFY_WITH_TIMEOUT(!p.switching(), 20000);
        // Silence proves nothing while the new stream has not started. A full second past the
        // resume point makes sure its sound would have reached the mixer and filled the window.
        QTRY_VERIFY_WITH_TIMEOUT(p.currentTime() > p.timeToSwitch() + 1.0, 20000);
        QCOMPARE(int(*peak), 0);
        p.setMuted(false);
        // The volume of 1.0 survived both the mute and the switch: the peak must return to at
        // least four fifths of the full one.
        QTRY_VERIFY_WITH_TIMEOUT(*peak > full * 4 / 5, 5000);
        p.setVolume(0.25);
        // A quarter of 4096 is 1024, which lies between a sixth (682) and a third (1365). The
        // lower bound keeps a muted or cut-off sound from passing as a quiet one.
        QTRY_VERIFY_WITH_TIMEOUT(*peak < full / 3, 5000);
        QVERIFY(*peak > full / 6);
    }

    // Past kMaxEngines players with a source, a player waits, loading, without a connection;
    // it loads once a player holding an engine goes.
    void playersPastTheCapWait()
    {
        RoomService rs;
        QVERIFY2(rs.start(QJsonObject{{"reactions", false}}), qPrintable(rs.errorString()));
        // With no answer to their connect calls, the players stay loading and keep their engines.
        // The number of calls the service has seen then tells how many players were given one.
        rs.setConnectBehaviour("silent", "silent");
        const QString source = QStringLiteral("rtmp://127.0.0.1:%1/vod/media/lecture.mp4").arg(rs.rtmpPort());
        std::vector<std::unique_ptr<RtmpVideoPlayer>> players;
        // Two more than the cap, so that two players have to wait. All of them are asked to play,
        // including those that cannot load yet.
        for (int i = 0; i < RtmpVideoPlayer::kMaxEngines + 2; ++i) {
            players.push_back(std::make_unique<RtmpVideoPlayer>());
            players.back()->setQualityDP(qualities({320}));
            players.back()->setQuality(320);
            players.back()->setSource(source);
            players.back()->play();
        }
        // Counts all connect calls since the service started, so those of players already
        // destroyed stay in the number.
        const auto connects = [&] { return int(rs.calls("connect").size()); };
        QTRY_COMPARE_WITH_TIMEOUT(connects(), RtmpVideoPlayer::kMaxEngines, 20000);
        for (int i = 0; i < RtmpVideoPlayer::kMaxEngines; ++i)
            QVERIFY(!players.at(i)->waitingForEngine());
        // The plain pointer outlives the erase below: erasing moves the owning pointers along in
        // the vector, while the players themselves stay where they are.
        RtmpVideoPlayer *waiting = players.back().get();
        QVERIFY(waiting->waitingForEngine());
        QCOMPARE(waiting->mediaPlayerState(), QStringLiteral("loading"));
        QCOMPARE(waiting->statusText(), RtmpVideoPlayer::kLoadingText);
        // Waiting means holding nothing: neither a media backend nor an RTMP connection, even
        // though the viewer sees the same loading state as for a slow server.
        QVERIFY(!waiting->mediaPlayer());
        QCOMPARE(waiting->rtmpPlayback()->state(), RtmpPlayback::State::Idle);
        QTest::qWait(300);
        // The count is unchanged after a pause, so the cap holds and was not merely reached first.
        QCOMPARE(connects(), RtmpVideoPlayer::kMaxEngines);

        // Two go: both waiting players connect, in their order, and the one asked to play plays.
        players.erase(players.begin(), players.begin() + 2);
        // The two new calls come on top of the earlier ones, so the total is the cap plus two
        // although no more than the cap are alive.
        QTRY_COMPARE_WITH_TIMEOUT(connects(), RtmpVideoPlayer::kMaxEngines + 2, 20000);
        QVERIFY(!waiting->waitingForEngine());
        // Loading, not Idle as before: the source and the wish to play were kept during the wait
        // and taken up without a further call.
        QCOMPARE(waiting->rtmpPlayback()->state(), RtmpPlayback::State::Loading);
        players.clear();
    }
};

// The test class is declared in a source file and uses Q_OBJECT, so its generated moc code has to
// be included here at the end, after the full class is known.
ZV_TEST_MAIN(TestRtmpVideoPlayer)
#include "tst_rtmpvideoplayer.moc"
