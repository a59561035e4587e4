// The quality-switching player against real files served over HTTP on loopback.

#include "HttpFileServer.h"
#include "MediaFiles.h"
#include "Peers.h"
#include "RoomService.h"
#include "RtmpVideoPlayer.h"
#include "RtmpPlayback.h"
#include "classes/Location.h"
#include "model/DataLocator.h"
#include "TestMain.h"

#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>

#include <signal.h>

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

// The controls module is linked statically, and this line makes the linker keep its plugin and
// registers it with Qt; without it, "import Zelvane.Controls" in qualityListPart would not find
// the module.
Q_IMPORT_QML_PLUGIN(Zelvane_ControlsPlugin)

namespace {
// Builds the list in the shape the player takes: one map per quality, so 480 becomes name "480p"
// and value 480. The order of the values is kept, and the tests depend on it: for {320, 480, 720}
// index 0 is the lowest quality, and a step down goes to the index before.
QVariantList qualities(const QList<int> &values)
{
    QVariantList list;
    for (int v : values)
        list << QVariantMap{{QStringLiteral("name"), QStringLiteral("%1p").arg(v)},
                            {QStringLiteral("value"), v}};
    return list;
}
} // namespace

// Qt Test runs the private slots in the order they are declared, and they share one folder of
// videos and one HTTP server, both set up in initTestCase. The server's request log grows over the
// whole run, so a test that counts requests depends on what ran before it. Players are made anew
// in each test.
class TestRtmpVideoPlayer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after m_dir so that it is destroyed first, while the folder it serves still exists.
    // It is null until initTestCase has made the videos, so address() may be called only from then
    // on.
    std::unique_ptr<HttpFileServer> m_server;

    QString address(const QString &path) const { return m_server->baseUrl() + path; }

    // The caller's order: autoPlay, list, quality, source.
    std::unique_ptr<RtmpVideoPlayer> makePlayer(int quality, bool autoPlay = false)
    {
        auto p = std::make_unique<RtmpVideoPlayer>();
        p->setAutoPlay(autoPlay);
        p->setQualityDP(qualities({320, 480, 720}));
        p->setQuality(quality);
        // The source comes last because setting it starts the load: quality and list are then
        // known, and 480 loads "lecture_480p.mp4" straight away. A list that arrives after the
        // source counts as a switch instead, as newListSwitchesAndResumes shows.
        p->setSource(address(QStringLiteral("/media/lecture.mp4")));
        return p;
    }

    // Plays until the position passes `seconds`.
    static bool playTo(RtmpVideoPlayer *p, double seconds)
    {
        p->play();
        // Both conditions must hold at the same moment, since a position past the mark could also
        // belong to a paused or buffering player. On timeout the macro makes this helper return
        // false, so callers wrap the call in QVERIFY to stop the test.
        QTRY_VERIFY_WITH_TIMEOUT_RET(
            p->mediaPlayerState() == QLatin1String("playing") && p->currentTime() >= seconds, 30000);
        return true;
    }

    // ffmpeg publishing a 320x240 test picture at 15 frames a second, for two minutes, live.
    static bool publishTestPicture(QProcess &lecturer, const QString &url)
    {
        lecturer.setProcessChannelMode(QProcess::MergedChannels);
        // "-re" paces the input at its own rate; without it ffmpeg would send the two minutes as
        // fast as it could encode them. "-g 15" at 15 frames a second gives a key frame each
        // second, so a player that joins late soon has a picture to start from.
        lecturer.start("ffmpeg",
                       {"-hide_banner", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                        "testsrc=size=320x240:rate=15", "-c:v", "flv1", "-g", "15", "-t", "120", "-f", "flv",
                        url});
        // True says only that the process runs, not that the stream has reached the server, so
        // callers still wait for the player's state. The caller owns the process and has to end
        // it.
        return lecturer.waitForStarted(5000);
    }

    // nginx serving the test's folder, its media subfolder included, as a vod application.
    bool serveMediaFolder(peers::Nginx &nginx)
    {
        // QTemporaryDir makes its folder for the owner alone, so an nginx worker under another
        // account could not enter it. The flags have one hexadecimal digit each for owner, user,
        // group and others: 7 is read, write and enter, 5 is read and enter. The media subfolder
        // needs the same.
        QFile::setPermissions(m_dir.path(), QFileDevice::Permissions(0x7755));
        QFile::setPermissions(m_dir.path() + "/media", QFileDevice::Permissions(0x7755));
        return nginx.start(m_dir.path());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Makes media/lecture_320p.mp4, _480p and _720p, ten seconds long. There is no 1080 file,
        // and the tests use that as the quality the server lacks. A skip here, in initTestCase,
        // skips all the tests of the class.
        if (!mediafiles::makeSet(m_dir.path(), QStringLiteral("media"), QStringLiteral("lecture"),
                                 {320, 480, 720}, 10))
            QSKIP("ffmpeg cannot make the test videos");
        m_server = std::make_unique<HttpFileServer>(m_dir.path());
        QVERIFY(m_server->port() != 0);
    }

    // The source is split once into folder, base name and extension, and the played address is put
    // together as folder/name_<quality>p.extension. With no quality set the number is 0, so
    // "media/lecture.mp4" gives "media/lecture_0p.mp4". Before a source is set the extension
    // already reads "mp4", while the name is empty.
    void addressRule()
    {
        RtmpVideoPlayer p;
        QCOMPARE(p.fileName(), QString());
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

    void emptyOrUnsplittableSourceIgnored()
    {
        RtmpVideoPlayer p;
        p.setAutoPlay(false);
        p.setSource(QString());
        p.setSource(QVariant());
        QVERIFY(p.source().isNull());
        QCOMPARE(p.mediaPlayer()->source(), QUrl());
        // No base name: nothing is fixed, the next source is split again.
        p.setSource(QStringLiteral("media/noextension"));
        QCOMPARE(p.fileName(), QString());
        QVERIFY(p.source().isNull());
        // This one has an extension but nothing between the slash and the dot, so it is refused
        // just like the one without an extension.
        p.setSource(QStringLiteral("media/.mp4"));
        QCOMPARE(p.fileName(), QString());
        // The folder reaches up to the last slash, not the first: "a/b/talk.flv" gives "a/b",
        // "talk" and "flv". That it is split at all shows that the refused sources above left
        // nothing behind.
        p.setSource(QStringLiteral("a/b/talk.flv"));
        QCOMPARE(p.url(), QStringLiteral("a/b"));
        QCOMPARE(p.fileName(), QStringLiteral("talk"));
        QCOMPARE(p.fileType(), QStringLiteral("flv"));
    }

    void beforeSourceQualityOnlySelects()
    {
        RtmpVideoPlayer p;
        QSignalSpy switching(&p, &RtmpVideoPlayer::switchingChanged);
        p.setQuality(720); // no list yet: nothing to select
        QCOMPARE(p.selectedQualityIndex(), -1);
        // The quality was set before there was a list; when the list arrives, it is searched for
        // that quality, and 720 is found at index 2.
        p.setQualityDP(qualities({320, 480, 720}));
        QCOMPARE(p.selectedQualityIndex(), 2);
        p.setQuality(320);
        QCOMPARE(p.selectedQualityIndex(), 0);
        // Not in the list: the selection stays, the step-down finds nothing.
        p.setQuality(1080);
        QCOMPARE(p.selectedQualityIndex(), 0);
        p.onStreamStatus(RtmpVideoPlayer::kInsufficientBW);
        // quality() and selectedQualityIndex() may disagree: the quality is 1080 here, while the
        // index still points at 320. Code that needs the wanted quality must not derive it from
        // the index.
        QCOMPARE(p.quality(), 1080);
        QCOMPARE(switching.count(), 0);
        QVERIFY(p.source().isNull());
        QCOMPARE(p.mediaPlayer()->source(), QUrl());
    }

    void firstLoadUsesChosenQuality()
    {
        auto p = makePlayer(480);
        QCOMPARE(p->mediaPlayer()->source().toString(), address(QStringLiteral("/media/lecture_480p.mp4")));
        QCOMPARE(p->selectedQualityIndex(), 1);
        // The first load is not a switch, although a quality was chosen before it; switching is
        // for changes after a source is in place.
        QVERIFY(!p->switching());
        QTRY_COMPARE_WITH_TIMEOUT(p->mediaPlayerState(), QStringLiteral("ready"), 30000);
        QVERIFY(!p->playing()); // autoPlay off: loaded and stopped
        QVERIFY(!p->switching());
        // These zero counts cover the whole run so far, not just this player. They hold because no
        // earlier test asks the server for another quality, so this test must stay ahead of those
        // that load 320 or 720.
        QCOMPARE(m_server->requestCount(QStringLiteral("_320p.mp4")), 0);
        QCOMPARE(m_server->requestCount(QStringLiteral("_720p.mp4")), 0);
        QVERIFY(m_server->requestCount(QStringLiteral("/media/lecture_480p.mp4")) > 0);
    }

    void statusTexts()
    {
        auto p = makePlayer(320);
        QStringList texts;
        connect(p.get(), &RtmpVideoPlayer::statusTextChanged, p.get(), [&] { texts << p->statusText(); });
        QVERIFY(playTo(p.get(), 0.5));
        QCOMPARE(p->statusText(), RtmpVideoPlayer::kLoadingText);
        p->pause();
        QTRY_COMPARE_WITH_TIMEOUT(p->mediaPlayerState(), QStringLiteral("paused"), 30000);
        QCOMPARE(p->statusText(), RtmpVideoPlayer::kPausedText);
        p->play();
        QTRY_COMPARE_WITH_TIMEOUT(p->mediaPlayerState(), QStringLiteral("playing"), 30000);
        // Set on "playing" so that a stall after resuming reads "loading", not "pause".
        QCOMPARE(p->statusText(), RtmpVideoPlayer::kLoadingText);
        // The text must also have been announced through its change signal while it was "paused",
        // since a label bound to it updates only on that signal.
        QVERIFY(texts.contains(RtmpVideoPlayer::kPausedText));
    }

    void sameQualityDoesNothing()
    {
        auto p = makePlayer(480);
        QVERIFY(playTo(p.get(), 0.5));
        // The spies are made after playback has begun, so that the signals of the first load do
        // not count.
        QSignalSpy engineSource(p->mediaPlayer(), &QMediaPlayer::sourceChanged);
        QSignalSpy switching(p.get(), &RtmpVideoPlayer::switchingChanged);
        QSignalSpy quality(p.get(), &RtmpVideoPlayer::qualityChanged);
        const int requests = m_server->requests().size();
        p->setQuality(480);
        QCOMPARE(quality.count(), 0);
        QCOMPARE(switching.count(), 0);
        QCOMPARE(engineSource.count(), 0);
        QVERIFY(p->playing());
        // Runs the event loop for a while, so that a reload started late would still show up as a
        // new request in the server's log.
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
        // The flag is read inside the slot because it is cleared soon afterwards. The player
        // announces "playing" first and turns switching off later, and listeners rely on that
        // order to tell a resumed switch from an ordinary start.
        QList<bool> switchingAtPlaying;
        connect(p.get(), &RtmpVideoPlayer::mediaPlayerStateChange, p.get(), [&](const QString &s) {
            if (s == QLatin1String("playing"))
                switchingAtPlaying << p->switching();
        });
        const double before = p->currentTime();
        QSignalSpy switching(p.get(), &RtmpVideoPlayer::switchingChanged);
        p->setQualityDP(qualities({320, 480, 720}));
        QVERIFY(switching.count() >= 1); // on; the same file may reach "playing" at once
        // timeToSwitch() holds the position at which the switch began, which is where playback
        // resumes. The 0.3 seconds allow for playback moving on between the two reads.
        QVERIFY(qAbs(p->timeToSwitch() - before) < 0.3);
        QCOMPARE(p->source().toString(), address(QStringLiteral("/media/lecture_480p.mp4")));
        QTRY_VERIFY_WITH_TIMEOUT(!p->switching(), 30000);
        // value(0) gives false for an empty list, so a "playing" that was not announced fails the
        // check instead of reading past the end.
        QCOMPARE(switchingAtPlaying.value(0), true);
        QVERIFY(p->playing());
        // The position may read lower for a moment after the reload, hence the wait. With a switch
        // at 2.0 seconds the position has to reach 1.8 and still be below 5.0 when it is read.
        QTRY_VERIFY_WITH_TIMEOUT(p->currentTime() >= before - 0.2, 30000);
        QVERIFY2(p->currentTime() < before + 3.0, qPrintable(QString::number(p->currentTime())));
        QCOMPARE(p->selectedQualityIndex(), 1);
    }

    void secondSourceDoesNotResplit()
    {
        auto p = makePlayer(320);
        QTRY_COMPARE_WITH_TIMEOUT(p->mediaPlayerState(), QStringLiteral("ready"), 30000);
        // Folder, name and extension are fixed by the first accepted source. Another address
        // leaves all three alone, the engine keeps the lecture file, and the server is not asked
        // for the new one.
        p->setSource(address(QStringLiteral("/other/talk.flv")));
        QCOMPARE(p->fileName(), QStringLiteral("lecture"));
        QCOMPARE(p->fileType(), QStringLiteral("mp4"));
        QCOMPARE(p->url(), address(QStringLiteral("/media")));
        QCOMPARE(p->mediaPlayer()->source().toString(), address(QStringLiteral("/media/lecture_320p.mp4")));
        QCOMPARE(m_server->requestCount(QStringLiteral("talk.flv")), 0);
    }

    // One code lowers by one step; a code during the switch is ignored; the lowest stays.
    void stepDown()
    {
        auto p = makePlayer(720);
        QVERIFY(playTo(p.get(), 2.0));
        const double before = p->currentTime();
        // Any code may arrive here, but an ordinary one such as the start of play must leave the
        // quality alone.
        p->onStreamStatus(QStringLiteral("NetStream.Play.Start"));
        QCOMPARE(p->quality(), 720);
        p->onStreamStatus(RtmpVideoPlayer::kInsufficientBW);
        QCOMPARE(p->quality(), 480);
        QVERIFY(p->switching());
        QCOMPARE(p->selectedQualityIndex(), 1);
        QCOMPARE(p->mediaPlayer()->source().toString(), address(QStringLiteral("/media/lecture_480p.mp4")));
        // A slow connection may report itself several times in a row. If each report counted, the
        // player would fall from 720 past 480 to 320 before the first lower file had a chance to
        // play.
        p->onStreamStatus(RtmpVideoPlayer::kInsufficientBW); // during the switch
        QCOMPARE(p->quality(), 480);
        QTRY_VERIFY_WITH_TIMEOUT(!p->switching(), 30000);
        QVERIFY(p->playing());
        QTRY_VERIFY_WITH_TIMEOUT(p->currentTime() >= before - 0.2, 30000);
        QVERIFY(p->currentTime() < before + 3.0);

        p->onStreamStatus(RtmpVideoPlayer::kInsufficientBW);
        QCOMPARE(p->quality(), 320);
        // The switch has to be over before the next code, or that code would be ignored for being
        // sent during a switch and not because 320 is the lowest quality.
        QTRY_VERIFY_WITH_TIMEOUT(!p->switching(), 30000);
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
        p->setQuality(1080);
        // 1080 is not in the list, so the selection stays at 480, index 1, while the player does
        // try to load the 1080 file.
        QCOMPARE(p->selectedQualityIndex(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(p->mediaPlayerState(), QStringLiteral("playbackError"), 30000);
        QCOMPARE(p->statusText(), RtmpVideoPlayer::kErrorText);
        QVERIFY(p->switching());
        p->onStreamStatus(RtmpVideoPlayer::kInsufficientBW);
        // Without the block the step-down would have a failed file to deal with as well; the
        // quality stays at the one that was asked for, so the viewer's next pick decides.
        QCOMPARE(p->quality(), 1080);
        // Picking an offered quality again recovers.
        p->setQuality(320);
        QTRY_VERIFY_WITH_TIMEOUT(!p->switching(), 30000);
        QCOMPARE(p->mediaPlayerState(), QStringLiteral("playing"));
    }

    void missingFileShowsError()
    {
        auto p = std::make_unique<RtmpVideoPlayer>();
        p->setQualityDP(qualities({320, 480}));
        p->setQuality(480);
        // Here the very first load fails, without a call to play() and without a switch, and it
        // must still end in the same state and text as a failed switch.
        p->setSource(address(QStringLiteral("/nowhere/gone.mp4")));
        QTRY_COMPARE_WITH_TIMEOUT(p->mediaPlayerState(), QStringLiteral("playbackError"), 30000);
        QCOMPARE(p->statusText(), RtmpVideoPlayer::kErrorText);
    }

    void endOfMediaEmptiesStatus()
    {
        auto p = makePlayer(320);
        QVERIFY(playTo(p.get(), 0.3));
        QSignalSpy complete(p.get(), &RtmpVideoPlayer::complete);
        // Of the ten seconds about 0.8 are left to play, so the end comes by normal playback. The
        // spy exists before the seek and therefore cannot miss the signal.
        p->seek(p->duration() - 0.8);
        QVERIFY(complete.wait(30000));
        QCOMPARE(p->statusText(), QString());
        QVERIFY(!p->playing());
    }

    // The quality list: it offers the list, follows the selection (also a step-down) and
    // hands only the viewer's picks back.
    void qualityListPart()
    {
        QQmlEngine engine;
        QQmlComponent c(&engine);
        c.setData("import QtQuick\nimport Zelvane.Controls\nRtmpVideoPlayer { width: 480; height: 320 }",
                  QUrl(QStringLiteral("qrc:/test/Player.qml")));
        // Creation is split in two so that list and quality are set before the component is
        // complete, as bindings in a QML file would do. The picture part does not exist until
        // completeCreate(). The caller owns the object, and as it is declared after the engine it
        // is destroyed before it.
        std::unique_ptr<QObject> obj(c.beginCreate(engine.rootContext()));
        QVERIFY2(obj, qPrintable(c.errorString()));
        auto *p = qobject_cast<RtmpVideoPlayer *>(obj.get());
        QVERIFY(p);
        p->setAutoPlay(false);
        p->setQualityDP(qualities({320, 480, 720}));
        p->setQuality(720);
        QVERIFY(!p->videoDisplay());
        c.completeCreate();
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
        // Setting the index from code does not emit "activated", which is the signal that marks a
        // viewer's choice. If the player followed the index itself, its own updates after a
        // step-down would come back as picks.
        list->setProperty("currentIndex", 0);
        QCOMPARE(quality.count(), 0);
        QCOMPARE(p->quality(), 480);
        // The viewer's pick.
        list->setProperty("currentIndex", 2);
        // A real pick changes the index and then emits "activated"; the test does both by hand,
        // because no mouse or keyboard is involved.
        QMetaObject::invokeMethod(list, "activated", Q_ARG(int, 2));
        QCOMPARE(p->quality(), 720);
        QVERIFY(p->switching());
        QCOMPARE(p->mediaPlayer()->source().toString(), address(QStringLiteral("/media/lecture_720p.mp4")));
        QTRY_VERIFY_WITH_TIMEOUT(!p->switching(), 30000);
        // The status label shows the player's text.
        p->pause();
        QTRY_COMPARE_WITH_TIMEOUT(p->statusLabel()->property("text").toString(), RtmpVideoPlayer::kPausedText,
                                  30000);
    }

    void rtmpAddressSplit_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QString>("stream");
        // The first part of the path is the application and belongs to the connection; the rest is
        // the stream. An mp4 gets the "mp4:" prefix and keeps its extension, while an flv loses
        // its extension and has no prefix: "talk_320p.flv" becomes "talk_320p".
        QTest::newRow("mp4") << "rtmp://127.0.0.1:1935/vod/media/lecture_480p.mp4" << true
                             << "rtmp://127.0.0.1:1935/vod"
                             << "mp4:media/lecture_480p.mp4";
        QTest::newRow("flv") << "rtmp://127.0.0.1/live/talk_320p.flv" << true << "rtmp://127.0.0.1/live"
                             << "talk_320p";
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
        // For a refused address only the result is checked; the tests promise nothing about the
        // two output strings then.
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
        connect(p.rtmpPlayback(), &RtmpPlayback::status, &p, [&](const QString &c) { codes << c; });
        QVideoSink sink;
        p.rtmpPlayback()->setVideoSink(&sink);
        QSignalSpy frames(&sink, &QVideoSink::videoFrameChanged);
        p.setAutoPlay(false);
        p.setQualityDP(qualities({320, 480, 720, 1080}));
        p.setQuality(480);
        p.setSource(QStringLiteral("rtmp://127.0.0.1:%1/vod/media/lecture.mp4").arg(nginx.port()));
        QTRY_COMPARE_WITH_TIMEOUT(p.mediaPlayerState(), QStringLiteral("ready"), 20000);
        // "ready" must not come with any sign of playback, so the event loop runs for another
        // second to let early codes or pictures arrive before both are checked.
        QTest::qWait(1000);
        QVERIFY2(codes.isEmpty(), qPrintable(codes.join(',')));
        QCOMPARE(frames.size(), 0);

        QVERIFY(playTo(&p, 1.0));
        QVERIFY(codes.contains(QStringLiteral("NetStream.Play.Start")));
        // The picture size tells which file is playing: the 480 file has 640x480 pictures, the 720
        // file 960x720.
        QCOMPARE(sink.videoFrame().size(), QSize(640, 480));
        QTRY_COMPARE_WITH_TIMEOUT(qRound(p.duration()), 10, 10000);
        QCOMPARE(p.mediaPlayer()->source(), QUrl());

        // The stream's own seek.
        p.seek(6.0);
        QTRY_VERIFY_WITH_TIMEOUT(p.currentTime() >= 6.0 && p.currentTime() < 7.5, 20000);

        // A quality switch resumes within a second of where the switch began.
        p.seek(3.0);
        // Going back from about 6 seconds to between 3 and 4 cannot come about by playing on, so
        // only a working seek meets this.
        QTRY_VERIFY_WITH_TIMEOUT(p.currentTime() >= 3.0 && p.currentTime() < 4.0, 20000);
        p.setQuality(720);
        QVERIFY(p.switching());
        const double from = p.timeToSwitch();
        QVERIFY(from >= 3.0);
        QTRY_VERIFY_WITH_TIMEOUT(!p.switching(), 30000);
        // Pictures of the old file may still be showing when switching ends, so the new size is
        // awaited together with the position. Only then does the comparison with the starting
        // point concern the 720 file.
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
        QSignalSpy complete(&p, &RtmpVideoPlayer::complete);
        p.setAutoPlay(false);
        p.setQualityDP(qualities({320, 480}));
        p.setQuality(480);
        p.setSource(QStringLiteral("rtmp://127.0.0.1:%1/vod/media/lecture.mp4").arg(nginx.port()));
        QVERIFY(playTo(&p, 0.5));
        // The duration arrives with the stream's metadata, after playback has started. The seek
        // below is reckoned from it and would get a negative target if it were still zero.
        QTRY_COMPARE_WITH_TIMEOUT(qRound(p.duration()), 10, 10000);
        p.seek(p.duration() - 1.0);
        QTRY_VERIFY_WITH_TIMEOUT(codes.contains(QStringLiteral("NetStream.Play.Stop")), 30000);
        // The play status comes after the stream's code.
        QTest::qWait(2000);
        QCOMPARE(complete.size(), 1);
        QCOMPARE(p.statusText(), QString());
    }

    // The end of a stream told while the viewer has paused it: nothing ends under the
    // paused picture, and the end comes once the viewer plays on.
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
        QStringList codes;
        connect(&playback, &RtmpPlayback::status, &playback, [&](const QString &c) { codes << c; });
        // The service is told to send the code to the players of "lecture" while ffmpeg goes on
        // publishing, so the end arrives as a message only. The reply counts the players reached,
        // and 1 means it went to this one.
        const QJsonValue told = rs.post("/stream/status",
                                        QJsonObject{{"name", "lecture"}, {"code", "NetStream.Play.Stop"}});
        QCOMPARE(told.toObject().value("players").toInt(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(codes.contains(QStringLiteral("NetStream.Play.Stop")), 20000);
        QCOMPARE(ended.size(), 0);
        playback.play();
        // The held-back end is emitted within play() itself, which is why nothing is waited for
        // here. The state is Playing all the same, and listeners of ended() have to expect that.
        QCOMPARE(ended.size(), 1);
        QCOMPARE(playback.state(), RtmpPlayback::State::Playing);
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
        // SIGSTOP freezes ffmpeg but leaves its connection open, so the stream merely falls silent
        // and is not ended. SIGCONT lets it carry on from there.
        const auto signal = [&](int sig) { ::kill(pid_t(lecturer.processId()), sig); };

        RtmpVideoPlayer p;
        QStringList codes, states;
        connect(p.rtmpPlayback(), &RtmpPlayback::status, &p, [&](const QString &c) {
            if (c.startsWith(QLatin1String("NetStream.Buffer.")))
                codes << c;
        });
        connect(&p, &RtmpVideoPlayer::mediaPlayerStateChange, &p, [&](const QString &s) { states << s; });
        QVideoSink sink;
        p.rtmpPlayback()->setVideoSink(&sink);
        p.setAutoPlay(false);
        p.setQualityDP(qualities({320, 480}));
        p.setQuality(480);
        // With quality 480 this becomes "live/lecture_480p.flv", and the split for flv drops the
        // extension, which leaves the stream name "lecture_480p" that ffmpeg publishes.
        p.setSource(QStringLiteral("rtmp://127.0.0.1:%1/live/lecture.flv").arg(nginx.port()));
        p.play();
        QTRY_COMPARE_WITH_TIMEOUT(p.mediaPlayerState(), QStringLiteral("playing"), 30000);
        QCOMPARE(sink.videoFrame().size(), QSize(320, 240));
        QVERIFY(codes.isEmpty());

        signal(SIGSTOP);
        QTRY_COMPARE_WITH_TIMEOUT(p.mediaPlayerState(), QStringLiteral("buffering"), 20000);
        QCOMPARE(codes, QStringList{"NetStream.Buffer.Empty"});
        // A stall counts as playing: the viewer has not stopped anything, so playing() stays true
        // while the state reads "buffering".
        QVERIFY(p.playing());
        QCOMPARE(p.skinState(), QStringLiteral("buffering"));
        QCOMPARE(p.statusText(), RtmpVideoPlayer::kLoadingText);
        const qint64 stalledAt = p.rtmpPlayback()->position();

        signal(SIGCONT);
        QTRY_COMPARE_WITH_TIMEOUT(p.mediaPlayerState(), QStringLiteral("playing"), 20000);
        QCOMPARE(codes, (QStringList{"NetStream.Buffer.Empty", "NetStream.Buffer.Full"}));
        QVERIFY(p.rtmpPlayback()->position() > stalledAt);
        QCOMPARE(states.filter(QStringLiteral("buffering")).size(), 1);

        p.pause();
        QCOMPARE(p.mediaPlayerState(), QStringLiteral("paused"));
        // Three times the stall limit, so a stall check still running under the pause would have
        // gone off by now and added a third code or left the paused state.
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
        auto location = LocationPtr::create();
        location->httpUrl = m_server->baseUrl();
        // The location is shared by the whole program, so it is taken back at the end of the test;
        // otherwise relative sources in later tests would be resolved against this server.
        DataLocator::getInstance()->setLocation(location);
        RtmpVideoPlayer p;
        p.setQualityDP(qualities({320, 480, 720}));
        p.setQuality(320);
        p.setSource(QStringLiteral("media/lecture.mp4"));
        // source() keeps the address as it was given, with the quality added; only the media
        // player gets the full address.
        QCOMPARE(p.source().toString(), QStringLiteral("media/lecture_320p.mp4"));
        QCOMPARE(p.mediaPlayer()->source(), QUrl(address(QStringLiteral("/media/lecture_320p.mp4"))));
        QVERIFY(playTo(&p, 0.5));
        DataLocator::getInstance()->setLocation({});
    }

    void insufficientBandwidthStepsDownTheRtmpFile()
    {
        RtmpVideoPlayer p;
        p.setAutoPlay(false);
        p.setQualityDP(qualities({320, 480, 720}));
        p.setQuality(720);
        // No server has to answer here: the addresses are compared right after each call, without
        // waiting for a connection. The step-down works because the first load is not a switch,
        // even though nothing has played yet.
        p.setSource(QStringLiteral("rtmp://127.0.0.1:1/vod/media/lecture.mp4"));
        QCOMPARE(p.playedAddress().toString(),
                 QStringLiteral("rtmp://127.0.0.1:1/vod/media/lecture_720p.mp4"));
        p.onStreamStatus(RtmpVideoPlayer::kInsufficientBW);
        QCOMPARE(p.quality(), 480);
        QCOMPARE(p.playedAddress().toString(),
                 QStringLiteral("rtmp://127.0.0.1:1/vod/media/lecture_480p.mp4"));
        QCOMPARE(p.mediaPlayer()->source(), QUrl());
    }
};

// The test class is declared in a source file and not in a header, so its moc output has to be
// included here at the end, where the class is already known.
ZV_TEST_MAIN(TestRtmpVideoPlayer)
#include "tst_rtmpvideoplayer.moc"
