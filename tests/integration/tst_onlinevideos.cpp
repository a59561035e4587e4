// Online videos of a slide whose media server stalls: the room goes on, the client answers
// the server's calls, and holds no more than a bounded amount for the players.
#include "MediaFiles.h"
#include "JoinFixture.h"
#include "Memory.h"
#include "Peers.h"
#include "controls/RtmpVideoPlayer.h"
#include "presentation/OnlineVideo.h"
#include "presentation/PresentationViewBase.h"
#include "presentation/WhiteBoard.h"

#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Zelvane_PresentationPlugin)
Q_IMPORT_QML_PLUGIN(Zelvane_ControlsPlugin)

class TestOnlineVideos : public JoinFixture
{
    Q_OBJECT

    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QObject> root;
    PresentationViewBase *view = nullptr;

    // The server draws `count` online videos of `source` at once.
    void drawVideos(int count, const QString &source)
    {
        QJsonArray calls;
        for (int i = 0; i < count; ++i)
            calls.append(QJsonArray{videoRecord(i, source)});
        rs->post(
            "/call",
            QJsonObject{
                {"client", "all"}, {"method", "DrawShape"}, {"argsList", calls}, {"expectResult", false}});
    }

    // What the client holds above `since`, in MB, once it is at most `bound` (or the time is up).
    static double heldAtMost(qint64 since, double bound, int timeoutMs)
    {
        double held = 0;
        (void)QTest::qWaitFor(
            [&] { return (held = double(testmemory::residentBytes() - since) / (1 << 20)) <= bound; },
            timeoutMs);
        return held;
    }

    int onlineVideoViews() const
    {
        int n = 0;
        for (Shape *shape : view->whiteBoard()->shapeViews())
            n += qobject_cast<OnlineVideo *>(shape) != nullptr;
        return n;
    }

    static QJsonObject videoRecord(int i, const QString &source)
    {
        return RoomService::record("VideoVO",
                                   {{"ID", QStringLiteral("video-%1").arg(i)},
                                    {"source", source},
                                    {"quality", "320p;480p;720p"},
                                    {"playing", true},
                                    {"position", 12.5},
                                    {"x", (i % 10) * 60},
                                    {"y", (i / 10) * 45},
                                    {"width", 56},
                                    {"height", 42}});
    }

private slots:
    void initTestCase()
    {
        promptWaitMs = 20000;
        setUpApp();
        window.resize(800, 600);
        QQmlComponent c(&engine);
        c.setData("import QtQuick\nimport Zelvane.Presentation\nPresentationView { width: 800; height: 600 }",
                  QUrl(QStringLiteral("qrc:/onlinevideos.qml")));
        root.reset(c.create());
        view = qobject_cast<PresentationViewBase *>(root.get());
        QVERIFY2(view, qPrintable(c.errorString()));
        view->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    void cleanup() { tearDownService(); }

    void manyVideosOfAStallingServer_data()
    {
        QTest::addColumn<QString>("stall");
        QTest::addColumn<bool>("manager");
        // "silent": the handshake, then no answer to connect; "deaf": no byte at all.
        QTest::newRow("no connect answer") << "silent" << false;
        QTest::newRow("no handshake") << "deaf" << false;
        QTest::newRow("no connect answer, manager") << "silent" << true;
    }

    // 100 online videos of a media server that stalls: at most the player bound connect, the
    // client answers a call within a second after they are drawn and after they are cleared,
    // and holds at most 50 MB above the join.
    void manyVideosOfAStallingServer()
    {
        QFETCH(QString, stall);
        QFETCH(bool, manager);
        RoomService media;
        QVERIFY2(media.start(), qPrintable(media.errorString()));
        media.setConnectBehaviour(stall, stall);
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        invoke(manager ? "demo-lector" : "demo-student");
        WAIT_STATE("ConferenceState");
        model()->setPresentationStatus(1);
        QTRY_VERIFY(view->whiteBoard());
        QVERIFY(answersPromptly());
        const QString source =
            QStringLiteral("rtmp://127.0.0.1:%1/vod/media/lecture.mp4").arg(media.rtmpPort());
        // The process's first video loads the media modules and compiles the player's skin, once.
        rs->callClient("DrawShape", {videoRecord(-1, source)});
        QTRY_COMPARE_WITH_TIMEOUT(onlineVideoViews(), 1, 20000);
        rs->callClient("ClearDraw");
        QTRY_COMPARE_WITH_TIMEOUT(onlineVideoViews(), 0, 20000);
        QTest::qWait(500);
        const qint64 joined = testmemory::residentBytes();
        media.resetRecords();

        const int videos = 100;
        drawVideos(videos, source);
        QTRY_COMPARE_WITH_TIMEOUT(onlineVideoViews(), videos, 60000);
        QVERIFY(answersPromptly());

        int waiting = 0;
        for (Shape *shape : view->whiteBoard()->shapeViews()) {
            if (auto *video = qobject_cast<OnlineVideo *>(shape))
                waiting += video->videoPlayer()->waitingForEngine();
        }
        QCOMPARE(waiting, videos - RtmpVideoPlayer::kMaxEngines);
        const QString shots = qEnvironmentVariable("ZV_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            window.grabWindow().save(shots
                                     + QStringLiteral("/onlinevideos-%1.png").arg(QTest::currentDataTag()));
        QTest::qWait(500);
        QVERIFY(media.events().size() > 0);
        int accepted = 0;
        for (const QJsonValue &e : media.events())
            accepted += e.toObject().value("event").toString() == QLatin1String("accept");
        QVERIFY2(accepted <= RtmpVideoPlayer::kMaxEngines, qPrintable(QString::number(accepted)));
        if (testmemory::measurable()) {
            double held = 0;
            QTRY_VERIFY2_WITH_TIMEOUT((held = double(testmemory::residentBytes() - joined) / (1 << 20)) <= 50,
                                      qPrintable(QStringLiteral("%1 MB above the join").arg(held)), 5000);
            qInfo("%.1f MB held above the join with %d online videos", held, videos);
        }

        rs->callClient("ClearDraw");
        QTRY_COMPARE_WITH_TIMEOUT(onlineVideoViews(), 0, 20000);
        QVERIFY(answersPromptly());
        QVERIFY(model()->connection() && model()->connection()->connected());
    }

    // 100 online videos of files that play, in a manager's view: the first players play
    // them, the client answers a call within a second while they play and after they are
    // cleared, and holds at most 150 MB above the join while they play, 50 MB after.
    void manyVideosPlaying()
    {
        QTemporaryDir files;
        if (!mediafiles::makeSet(files.path(), QStringLiteral("media"), QStringLiteral("lecture"), {480}, 20))
            QSKIP("ffmpeg cannot make the test video");
        QFile::setPermissions(files.path(), QFileDevice::Permissions(0x7755));
        QFile::setPermissions(files.path() + "/media", QFileDevice::Permissions(0x7755));
        peers::Nginx nginx;
        if (!nginx.start(files.path()))
            QSKIP("nginx with the RTMP module cannot start here");
        QVERIFY2(startService(), qPrintable(rs->errorString()));
        invoke("demo-lector");
        WAIT_STATE("ConferenceState");
        model()->setPresentationStatus(1);
        QTRY_VERIFY(view->whiteBoard());
        QVERIFY(answersPromptly());
        const QString source = QStringLiteral("rtmp://127.0.0.1:%1/vod/media/lecture.mp4").arg(nginx.port());
        rs->callClient("DrawShape", {videoRecord(-1, source)});
        QTRY_COMPARE_WITH_TIMEOUT(onlineVideoViews(), 1, 20000);
        rs->callClient("ClearDraw");
        QTRY_COMPARE_WITH_TIMEOUT(onlineVideoViews(), 0, 20000);
        QTest::qWait(500);
        const qint64 joined = testmemory::residentBytes();

        const int videos = 100;
        drawVideos(videos, source);
        QTRY_COMPARE_WITH_TIMEOUT(onlineVideoViews(), videos, 60000);
        const auto playing = [&] {
            int n = 0;
            for (Shape *shape : view->whiteBoard()->shapeViews()) {
                if (auto *video = qobject_cast<OnlineVideo *>(shape))
                    n += video->videoPlayer()->playing();
            }
            return n;
        };
        QTRY_COMPARE_WITH_TIMEOUT(playing(), RtmpVideoPlayer::kMaxEngines, 30000);
        QVERIFY(answersPromptly());
        if (testmemory::measurable()) {
            const double held = heldAtMost(joined, 150, 5000);
            qInfo("%.1f MB held above the join while %d of %d online videos play", held, playing(), videos);
            QVERIFY2(held <= 150, qPrintable(QStringLiteral("%1 MB above the join").arg(held)));
        }

        rs->callClient("ClearDraw");
        QTRY_COMPARE_WITH_TIMEOUT(onlineVideoViews(), 0, 20000);
        QVERIFY(answersPromptly());
        if (testmemory::measurable()) {
            const double held = heldAtMost(joined, 50, 5000);
            qInfo("%.1f MB held above the join after the videos went", held);
            QVERIFY2(held <= 50, qPrintable(QStringLiteral("%1 MB above the join").arg(held)));
        }
    }
};

ZV_TEST_MAIN(TestOnlineVideos)
#include "tst_onlinevideos.moc"
