// Pictures of the player in its main states, with real video, on an X server of its own
// (Xvfb with software GL: the offscreen platform leaves the video surface blank).
// Pictures go to $ZV_SCREENSHOT_DIR when set, else to a temporary folder.

#include "HttpFileServer.h"
#include "MediaFiles.h"
#include "Peers.h"
#include "controls/RtmpVideoPlayer.h"
#include "Xvfb.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <signal.h>

// Drives a real player through its states and checks each stop by state name, by status text or by
// measuring a grabbed picture. The slots up to playbackError share the window that initTestCase
// makes and need their declared order, since each starts from the state the one before it left.
// The two RTMP slots bring up their own nginx and replace the window through showPlayer. The skip
// for a machine without an X server sits in initTestCase, where QTest then passes over the other
// test slots.
Q_IMPORT_QML_PLUGIN(Zelvane_ControlsPlugin)

using mediafiles::qualities;

namespace {
// Written by the main function at the end of the file before the test object exists, and read in
// initTestCase.
bool g_onX = false;

// How many distinct colours the rectangle holds, counted on a coarse grid.
int colourCount(const QImage &img, const QRect &r)
{
    // The mask keeps the upper four bits of each channel and drops alpha: 0x123456 and 0x1F3F5F
    // both count as 0x103050, so slight shading does not raise the count.
    QSet<QRgb> colours;
    for (int y = r.top(); y < r.bottom(); y += 7)
        for (int x = r.left(); x < r.right(); x += 7)
            colours.insert(img.pixel(x, y) & 0xF0F0F0);
    // An empty rectangle yields no samples and so a count of 0, which fails the picture checks.
    return colours.size();
}
// Mean grey level of the rectangle, on the same grid.
int brightness(const QImage &img, const QRect &r)
{
    // Summed in 64 bits and divided once at the end, so the rounding happens a single time.
    qint64 sum = 0;
    int n = 0;
    for (int y = r.top(); y < r.bottom(); y += 7)
        for (int x = r.left(); x < r.right(); x += 7, ++n)
            sum += qGray(img.pixel(x, y));
    // With no samples the answer is 0 instead of a division by zero.
    return n ? int(sum / n) : 0;
}
} // namespace

class TestPlayerScreens : public QObject
{
    Q_OBJECT

    QTemporaryDir m_media;
    // Removed together with the test object, so pictures outlast the run only when the environment
    // names a folder.
    QTemporaryDir m_tmpOut;
    QString m_out;
    // Declared after m_media, so the server goes before the folder it serves.
    std::unique_ptr<HttpFileServer> m_server;
    QQmlEngine *m_engine = nullptr;
    // Has no parent: showPlayer replaces it and cleanupTestCase deletes it, ahead of the engine,
    // which is a child of this object.
    QQuickWindow *m_window = nullptr;
    // Belongs to the window, so a pointer copied from here dangles after the next showPlayer.
    RtmpVideoPlayer *m_player = nullptr;

    QImage shoot(const QString &name)
    {
        QTest::qWait(400); // a few frames for the video surface
        const QImage img = m_window->grabWindow();
        img.save(m_out + QLatin1Char('/') + name + QStringLiteral(".png"));
        return img;
    }
    // The surface in window coordinates, drawn in by 20 on each side to keep its edges out of the
    // measurement: a 640x360 surface at (40, 30) gives 600x320 at (60, 50). Ask again after a size
    // change, as fullScreen does.
    QRect videoRect() const
    {
        auto *v = qobject_cast<QQuickItem *>(m_player->videoDisplay());
        return v->mapRectToScene(QRectF(0, 0, v->width(), v->height())).toRect().adjusted(20, 20, -20, -20);
    }

    // A new window whose player holds the address at 480 lines, not yet playing.
    bool showPlayer(const QString &address)
    {
        // Takes the old player with it; on the first call the pointer is null and nothing happens.
        delete m_window;
        QQmlComponent c(m_engine);
        c.setData("import QtQuick\nimport Zelvane.Controls\n"
                  "Window { width: 800; height: 520; visible: true; color: \"#e8e8e8\"\n"
                  "  RtmpVideoPlayer { objectName: \"player\"; x: 40; y: 30; width: 640; height: 400\n"
                  "    autoPlay: false } }",
                  QUrl(QStringLiteral("qrc:/test/Screens.qml")));
        // create() hands over an object without a parent. A failed creation gives null, which the
        // cast passes on to the check below.
        m_window = qobject_cast<QQuickWindow *>(c.create());
        if (!m_window) {
            qWarning() << c.errorString();
            return false;
        }
        m_player = m_window->findChild<RtmpVideoPlayer *>(QStringLiteral("player"));
        // The grabs need a window that is really on screen.
        if (!m_player || !QTest::qWaitForWindowExposed(m_window))
            return false;
        m_player->setQualityDP(qualities({320, 480}));
        m_player->setQuality(480);
        m_player->setSource(address);
        return true;
    }

private slots:
    void initTestCase()
    {
        if (!g_onX)
            QSKIP("Xvfb cannot start here");
        QVERIFY(m_media.isValid());
        if (!mediafiles::makeSet(m_media.path(), QStringLiteral("media"), QStringLiteral("lecture"),
                                 {320, 480}, 10))
            QSKIP("ffmpeg cannot make the test videos");
        m_server = std::make_unique<HttpFileServer>(m_media.path());
        m_out = qEnvironmentVariable("ZV_SCREENSHOT_DIR", m_tmpOut.path());
        QDir().mkpath(m_out);

        m_engine = new QQmlEngine(this);
        QVERIFY(showPlayer(m_server->baseUrl() + QStringLiteral("/media/lecture.mp4")));
        // Waiting here lets the playing slot call play() on a loaded medium.
        QTRY_COMPARE_WITH_TIMEOUT(m_player->mediaPlayerState(), QStringLiteral("ready"), 30000);
    }

    void playing()
    {
        m_player->play();
        // The clock must pass 1.5 as well, since the state alone does not show that playback
        // advances.
        QTRY_VERIFY_WITH_TIMEOUT(
            m_player->mediaPlayerState() == QLatin1String("playing") && m_player->currentTime() > 1.5, 30000);
        const QImage img = shoot(QStringLiteral("playing"));
        QCOMPARE(m_player->skinState(), QStringLiteral("playing"));
        // A blank surface gives one colour or a few, so more than 8 requires a real picture.
        QVERIFY2(colourCount(img, videoRect()) > 8, "the video surface shows no picture");
    }

    void paused()
    {
        m_player->pause();
        QTRY_COMPARE_WITH_TIMEOUT(m_player->mediaPlayerState(), QStringLiteral("paused"), 30000);
        shoot(QStringLiteral("paused"));
        QCOMPARE(m_player->statusText(), RtmpVideoPlayer::kPausedText);
    }

    void fullScreen()
    {
        m_player->setFullScreen(true);
        m_player->play();
        QTRY_COMPARE_WITH_TIMEOUT(m_player->skinState(), QStringLiteral("playingAndFullScreen"), 30000);
        const QImage img = shoot(QStringLiteral("playingAndFullScreen"));
        QVERIFY(colourCount(img, videoRect()) > 8);
        m_player->pause();
        QTRY_COMPARE_WITH_TIMEOUT(m_player->skinState(), QStringLiteral("pausedAndFullScreen"), 30000);
        shoot(QStringLiteral("pausedAndFullScreen"));
        m_player->setFullScreen(false);
        // Compared without waiting: the skin state has to follow setFullScreen within the call.
        QCOMPARE(m_player->skinState(), QStringLiteral("paused"));
    }

    void playbackError()
    {
        // 720 is neither in the quality list nor among the generated files, which hold 320 and
        // 480.
        m_player->setQuality(720); // no such file on the server
        QTRY_COMPARE_WITH_TIMEOUT(m_player->mediaPlayerState(), QStringLiteral("playbackError"), 30000);
        shoot(QStringLiteral("playbackError"));
        QCOMPARE(m_player->statusText(), RtmpVideoPlayer::kErrorText);
    }

    // An "rtmp://" file: its pictures come through the codec layer to the same surface.
    void rtmpPlaying()
    {
        // QTemporaryDir opens its folder to the owner alone. These flags add reading and entering
        // for group and others, so an nginx worker under another account can reach the file.
        QFile::setPermissions(m_media.path(), QFileDevice::Permissions(0x7755));
        QFile::setPermissions(m_media.path() + "/media", QFileDevice::Permissions(0x7755));
        peers::Nginx nginx;
        if (!nginx.start(m_media.path()))
            QSKIP("nginx with the RTMP module cannot start here");
        QVERIFY(showPlayer(QStringLiteral("rtmp://127.0.0.1:%1/vod/media/lecture.mp4").arg(nginx.port())));
        m_player->play();
        QTRY_VERIFY_WITH_TIMEOUT(
            m_player->mediaPlayerState() == QLatin1String("playing") && m_player->currentTime() > 1.5, 30000);
        const QImage img = shoot(QStringLiteral("rtmpPlaying"));
        QVERIFY2(colourCount(img, videoRect()) > 8, "the video surface shows no picture");

        // Ended: ready, not playing, with no status text over the last picture.
        QSignalSpy complete(m_player, &RtmpVideoPlayer::complete);
        // The seek target is computed from the duration, so it has to be known first: 10 seconds
        // would give a seek to 9.
        QTRY_VERIFY_WITH_TIMEOUT(m_player->duration() > 5, 10000);
        m_player->seek(m_player->duration() - 1.0);
        QVERIFY(complete.wait(30000));
        QTRY_COMPARE_WITH_TIMEOUT(m_player->skinState(), QStringLiteral("ready"), 10000);
        const QImage ended = shoot(QStringLiteral("rtmpEnded"));
        QVERIFY(!m_player->playing());
        QCOMPARE(m_player->statusText(), QString());
        QVERIFY2(colourCount(ended, videoRect()) > 8, "the last picture is gone");
    }

    // A live stream whose publisher stands still: the overlay covers the picture with the
    // loading text until pictures come again.
    void rtmpBuffering()
    {
        peers::Nginx nginx;
        if (!nginx.start())
            QSKIP("nginx with the RTMP module cannot start here");
        QProcess lecturer;
        // "-re" sends the pattern at playing speed, and a key frame every 15 frames at 15 per
        // second lets a viewer join within about a second. The published name is talk_480p while
        // the player is given talk.flv, so pictures need the player to go from its quality of 480
        // to that name.
        lecturer.start("ffmpeg",
                       {"-hide_banner", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                        "testsrc=size=640x480:rate=15", "-c:v", "flv1", "-g", "15", "-t", "120", "-f", "flv",
                        QStringLiteral("rtmp://127.0.0.1:%1/live/talk_480p").arg(nginx.port())});
        QVERIFY(lecturer.waitForStarted(5000));
        QVERIFY(showPlayer(QStringLiteral("rtmp://127.0.0.1:%1/live/talk.flv").arg(nginx.port())));
        m_player->play();
        QTRY_COMPARE_WITH_TIMEOUT(m_player->mediaPlayerState(), QStringLiteral("playing"), 30000);
        const int playing = brightness(shoot(QStringLiteral("rtmpLive")), videoRect());
        ::kill(pid_t(lecturer.processId()), SIGSTOP);
        // SIGSTOP freezes the publisher with its connection still open, so the stream stalls
        // rather than ends.
        QTRY_COMPARE_WITH_TIMEOUT(m_player->skinState(), QStringLiteral("buffering"), 20000);
        const int buffering = brightness(shoot(QStringLiteral("rtmpBuffering")), videoRect());
        QCOMPARE(m_player->statusText(), RtmpVideoPlayer::kLoadingText);
        // With a playing level of 120 the covered picture must fall below 90; the check after
        // resuming uses the same limit from the other side.
        QVERIFY2(buffering < playing * 3 / 4,
                 qPrintable(QStringLiteral("the overlay does not cover the picture: %1 and %2")
                                .arg(playing)
                                .arg(buffering)));
        ::kill(pid_t(lecturer.processId()), SIGCONT);
        QTRY_COMPARE_WITH_TIMEOUT(m_player->skinState(), QStringLiteral("playing"), 20000);
        QVERIFY(brightness(shoot(QStringLiteral("rtmpLiveAgain")), videoRect()) > playing * 3 / 4);
        // SIGKILL and the wait end ffmpeg before nginx, declared earlier, is destroyed.
        lecturer.kill();
        lecturer.waitForFinished();
    }

    void cleanupTestCase()
    {
        delete m_window;
        m_window = nullptr;
    }
};

// In the main function this makes, the X server is declared ahead of the application object, so it
// outlives the windows.
ZV_TEST_MAIN_ON_XVFB(TestPlayerScreens, g_onX)

#include "tst_playerscreens.moc"
