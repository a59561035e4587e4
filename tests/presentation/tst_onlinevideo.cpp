// The online video shape on a shown whiteboard, playing a served file: how each record moves
// the player (start, pause, seek), what a manager's presses on the player report while
// connected to the media server, and that another participant's presses report nothing.

#include "HttpFileServer.h"
#include "MediaFiles.h"
#include "RoomService.h"
#include "controls/RtmpVideoPlayer.h"
#include "ShapeRecords.h"
#include "VideoReports.h"
#include "TestMain.h"
#include "classes/Connection.h"
#include "events/drawing/DrawingEvent.h"
#include "events/drawing/VideoEvent.h"
#include "framework/Command.h"
#include "framework/Dispatcher.h"
#include "model/DataLocator.h"
#include "presentation/WhiteBoard.h"
#include "vo/User.h"

#include <QMediaPlayer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Zelvane_PresentationPlugin)
Q_IMPORT_QML_PLUGIN(Zelvane_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Zelvane_ModelPlugin)

using namespace records;

namespace {

// The file is six seconds long: room for a seek to 3 s and a pause after it.
constexpr int kSeconds = 6;

} // namespace

class TestOnlineVideo : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    QScopedPointer<HttpFileServer> m_files;
    RoomService m_rooms;
    QSharedPointer<Connection> m_connection;
    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<WhiteBoard> m_board;
    BindableList m_list;

    VideoVOPtr record(bool playing, double position) const
    {
        VideoVOPtr r = video(QStringLiteral("v"), QStringLiteral("320p"), playing, position);
        r->source = m_files->baseUrl() + QStringLiteral("/media/lecture.mp4");
        r->x = 20;
        r->y = 20;
        r->width = 480;
        r->height = 320;
        r->ownerId = QStringLiteral("someone");
        return r;
    }
    void setUser(bool manager)
    {
        auto user = UserPtr::create();
        user->ID = QStringLiteral("me");
        user->setIsManager(manager);
        DataLocator::getInstance()->setUser(user);
    }
    // A whiteboard on a shown window with the one video; the first record is applied
    // before the view is shown, as the whiteboard does.
    OnlineVideo *showBoard(const VideoVOPtr &first)
    {
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(640, 480);
        QQmlComponent c(&m_engine);
        c.setData("import QtQuick\nimport Zelvane.Presentation\nWhiteBoard { width: 640; height: 480 }",
                  QUrl(QStringLiteral("qrc:/board.qml")));
        m_board.reset(qobject_cast<WhiteBoard *>(c.create()));
        if (!m_board) {
            qWarning() << c.errors();
            return nullptr;
        }
        m_board->setScale(1);
        m_list.removeAll();
        m_list.addItem(v(first));
        m_board->setShapes(&m_list);
        m_board->setParentItem(m_window->contentItem());
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            return nullptr;
        return qobject_cast<OnlineVideo *>(m_board->shapeViews().value(0));
    }
    // A record from the server, as the shape commands put it in the list.
    void arrives(const VideoVOPtr &r) { m_list.setItemAt(v(r), 0); }
    QPoint centreOf(QObject *part) const
    {
        auto *item = qobject_cast<QQuickItem *>(part);
        return item ? item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint() : QPoint();
    }
    QQuickItem *playPauseButton(OnlineVideo *view) const
    {
        QQuickItem *skin = view->videoPlayer()->skin();
        return skin ? skin->findChild<QQuickItem *>(QStringLiteral("playPauseButton")) : nullptr;
    }
    // Loaded and stopped at its start, ready to play and to seek: the media engine takes a
    // seek only once it knows the file can seek, and on a first start it may load the file
    // twice, so the state must hold for a while.
    static bool loaded(RtmpVideoPlayer *player)
    {
        auto ready = [player] {
            const auto *engine = player->findChild<QMediaPlayer *>();
            return player->videoDisplay() && player->duration() > 0
                && player->mediaPlayerState() == QLatin1String("ready") && engine && engine->isSeekable();
        };
        if (!ready())
            return false;
        QTest::qWait(500);
        return ready();
    }

    // A table of one row as a manager and one as a participant who is not.
    static void asManagerAndParticipant()
    {
        QTest::addColumn<bool>("manager");
        QTest::newRow("manager") << true;
        QTest::newRow("participant") << false;
    }

private slots:
    void initTestCase()
    {
        if (!mediafiles::makeSet(m_tmp.path(), QStringLiteral("media"), QStringLiteral("lecture"), {320},
                                 kSeconds))
            QSKIP("ffmpeg cannot make the test video");
        m_files.reset(new HttpFileServer(m_tmp.path()));
        QVERIFY2(m_rooms.start(), qPrintable(m_rooms.errorString()));
        m_connection.reset(new Connection, &QObject::deleteLater);
        QSignalSpy status(m_connection.data(), &rtmp::RtmpConnection::netStatus);
        auto user = UserPtr::create();
        user->ID = QStringLiteral("me");
        m_connection->connect(QStringLiteral("rtmp://127.0.0.1:%1/zelvane/room-1").arg(m_rooms.rtmpPort()),
                              {vo::toVariant(user), m_rooms.portalUrl()});
        QVERIFY(status.wait(15000));
        QCOMPARE(status.first().first().toString(), QStringLiteral("NetConnection.Connect.Success"));
        DataLocator::getInstance()->setConnection(m_connection);
    }
    void cleanup()
    {
        m_board.reset();
        m_window.reset();
        m_list.removeAll();
        DataLocator::getInstance()->setConnection(m_connection);
        DataLocator::getInstance()->setUser(UserPtr());
    }
    void cleanupTestCase()
    {
        DataLocator::getInstance()->setConnection({});
        if (m_connection)
            m_connection->close();
        m_connection.reset();
        m_rooms.stop();
    }

    // Shown stopped at its start; a record whose playing flag is the view's own only moves
    // the picture to its position, paused or playing.
    void unchangedFlagOnlySeeks_data() { asManagerAndParticipant(); }
    void unchangedFlagOnlySeeks()
    {
        QFETCH(bool, manager);
        setUser(manager);
        VideoReports reports;
        OnlineVideo *view = showBoard(record(false, 0));
        QVERIFY(view);
        RtmpVideoPlayer *player = view->videoPlayer();
        QTRY_VERIFY_WITH_TIMEOUT(loaded(player), 20000);
        QVERIFY(!player->playing());
        QCOMPARE(player->currentTime(), 0.0);

        arrives(record(false, 3));
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(player->currentTime() - 3) < 0.5, 10000);
        QTest::qWait(300);
        QVERIFY(!player->playing());
        QVERIFY(!view->playing());
        QCOMPARE(reports.updates.size(), 0);
    }

    // Someone starts the video: the record that plays starts the player; the next one, still
    // playing, seeks it without a restart; one that pauses pauses it where it is.
    void recordsStartSeekAndPause()
    {
        setUser(false);
        OnlineVideo *view = showBoard(record(false, 0));
        QVERIFY(view);
        RtmpVideoPlayer *player = view->videoPlayer();
        QTRY_VERIFY_WITH_TIMEOUT(loaded(player), 20000);
        arrives(record(true, 0));
        QTRY_COMPARE_WITH_TIMEOUT(player->mediaPlayerState(), QStringLiteral("playing"), 10000);
        arrives(record(true, 4));
        QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() >= 3.9, 10000);
        QVERIFY(player->playing());
        arrives(record(false, 4.5));
        QTRY_COMPARE_WITH_TIMEOUT(player->mediaPlayerState(), QStringLiteral("paused"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(player->currentTime() - 4.5) < 0.3, 10000);
    }

    // A manager who joins while the video plays: the player is ready with the view playing,
    // so it starts, and at its first picture at time 0 it seeks to the record's position.
    void managerJoiningWhileItPlays()
    {
        setUser(true);
        VideoReports reports;
        OnlineVideo *view = showBoard(record(true, 3));
        QVERIFY(view);
        RtmpVideoPlayer *player = view->videoPlayer();
        QTRY_COMPARE_WITH_TIMEOUT(player->mediaPlayerState(), QStringLiteral("playing"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() >= 2.9, 10000);
        // Playing as the record says: nothing to report.
        QCOMPARE(reports.updates.size(), 0);
    }

    // A participant who is not a manager and joins while it plays sees it stopped at its
    // start until a record's flag differs from the view's.
    void participantJoiningWhileItPlays()
    {
        setUser(false);
        OnlineVideo *view = showBoard(record(true, 3));
        QVERIFY(view);
        RtmpVideoPlayer *player = view->videoPlayer();
        QTRY_VERIFY_WITH_TIMEOUT(loaded(player), 20000);
        QTest::qWait(500);
        QVERIFY(!player->playing());
        QCOMPARE(player->currentTime(), 0.0);
    }

    // A manager presses play, then pause, on the player: one "UpdateLocal" each, naming them
    // as owner; the pause, sent back by the server, only seeks.
    void managerPressesPlayThenPause()
    {
        setUser(true);
        VideoReports reports;
        OnlineVideo *view = showBoard(record(false, 0));
        QVERIFY(view);
        RtmpVideoPlayer *player = view->videoPlayer();
        QTRY_VERIFY_WITH_TIMEOUT(loaded(player), 20000);
        QQuickItem *button = playPauseButton(view);
        QVERIFY(button && button->isVisible());

        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centreOf(button));
        QTRY_COMPARE_WITH_TIMEOUT(reports.updates.size(), 1, 10000);
        QVERIFY(reports.updates.at(0)->playing);
        QCOMPARE(reports.updates.at(0)->ownerId, QStringLiteral("me"));
        QCOMPARE(reports.updates.at(0)->ID, QStringLiteral("v"));
        QVERIFY(view->playing());
        QCOMPARE(view->ownerId(), QStringLiteral("me"));
        QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() >= 1, 10000);

        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centreOf(button));
        QTRY_COMPARE_WITH_TIMEOUT(reports.updates.size(), 2, 10000);
        const VideoVOPtr paused = reports.updates.at(1);
        QVERIFY(!paused->playing);
        QCOMPARE(paused->ownerId, QStringLiteral("me"));
        QVERIFY(!view->playing());
        QTest::qWait(300);
        QCOMPARE(reports.updates.size(), 2);

        // The server sends the pause back, a little further on: the player stays paused and
        // moves there; nothing more is reported.
        paused->position += 0.5;
        arrives(paused);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(player->currentTime() - paused->position) < 0.3, 10000);
        QTest::qWait(300);
        QCOMPARE(player->mediaPlayerState(), QStringLiteral("paused"));
        QCOMPARE(reports.updates.size(), 2);
    }

    // A manager taps the scrub bar: one "UpdateLocal" at the bar's value, naming them as
    // owner.
    void managerScrubs()
    {
        setUser(true);
        VideoReports reports;
        OnlineVideo *view = showBoard(record(false, 0));
        QVERIFY(view);
        RtmpVideoPlayer *player = view->videoPlayer();
        QTRY_VERIFY_WITH_TIMEOUT(loaded(player), 20000);
        auto *scrubBar = qobject_cast<QQuickItem *>(player->scrubBar());
        QVERIFY(scrubBar && scrubBar->isVisible());
        QTest::mouseClick(
            m_window.get(), Qt::LeftButton, {},
            scrubBar->mapToScene(QPointF(scrubBar->width() * 0.75, scrubBar->height() / 2)).toPoint());
        QTRY_COMPARE_WITH_TIMEOUT(reports.updates.size(), 1, 10000);
        // Three quarters along the bar, where the tap was.
        const double position = reports.updates.at(0)->position;
        QVERIFY2(qAbs(position - 0.75 * player->duration()) < 0.3, qPrintable(QString::number(position)));
        QCOMPARE(reports.updates.at(0)->ownerId, QStringLiteral("me"));
        QCOMPARE(view->ownerId(), QStringLiteral("me"));
    }

    // While the connection is down, a manager's press changes only their own player.
    void managerNotConnectedReportsNothing()
    {
        setUser(true);
        DataLocator::getInstance()->setConnection({});
        VideoReports reports;
        OnlineVideo *view = showBoard(record(false, 0));
        QVERIFY(view);
        RtmpVideoPlayer *player = view->videoPlayer();
        QTRY_VERIFY_WITH_TIMEOUT(loaded(player), 20000);
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centreOf(playPauseButton(view)));
        QTRY_COMPARE_WITH_TIMEOUT(player->mediaPlayerState(), QStringLiteral("playing"), 10000);
        QTest::qWait(300);
        QCOMPARE(reports.updates.size(), 0);
        QVERIFY(!view->playing());
    }

    // A participant who is not a manager presses the player's own controls: play, pause and
    // the scrub bar change only their own player; nothing is reported.
    void participantsPressesReportNothing()
    {
        setUser(false);
        VideoReports reports;
        // Named as the owner, so that a view that listened would report positions too.
        VideoVOPtr first = record(false, 0);
        first->ownerId = QStringLiteral("me");
        OnlineVideo *view = showBoard(first);
        QVERIFY(view);
        RtmpVideoPlayer *player = view->videoPlayer();
        QTRY_VERIFY_WITH_TIMEOUT(loaded(player), 20000);
        QQuickItem *button = playPauseButton(view);
        QVERIFY(button && button->isVisible());
        QSignalSpy notices(player, &RtmpVideoPlayer::currentTimeChange);
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centreOf(button));
        QTRY_COMPARE_WITH_TIMEOUT(player->mediaPlayerState(), QStringLiteral("playing"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(notices.size() > 12, 10000);
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centreOf(button));
        QTRY_COMPARE_WITH_TIMEOUT(player->mediaPlayerState(), QStringLiteral("paused"), 10000);
        auto *scrubBar = qobject_cast<QQuickItem *>(player->scrubBar());
        QVERIFY(scrubBar && scrubBar->isVisible());
        const double before = player->currentTime();
        QTest::mouseClick(
            m_window.get(), Qt::LeftButton, {},
            scrubBar->mapToScene(QPointF(scrubBar->width() * 0.8, scrubBar->height() / 2)).toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(player->currentTime() - before) > 1, 10000);
        QTest::qWait(300);
        QCOMPARE(reports.updates.size(), 0);
        QCOMPARE(reports.times.size(), 0);
        QVERIFY(!view->reporting());
    }

    // The video ends while the view plays it: it stays at its end, in a manager's view too,
    // whose "ready" would otherwise start it over; a record that plays starts it again.
    void endedVideoStaysEnded_data() { asManagerAndParticipant(); }
    void endedVideoStaysEnded()
    {
        QFETCH(bool, manager);
        setUser(manager);
        VideoReports reports;
        OnlineVideo *view = showBoard(record(false, 0));
        QVERIFY(view);
        RtmpVideoPlayer *player = view->videoPlayer();
        QTRY_VERIFY_WITH_TIMEOUT(loaded(player), 20000);
        arrives(record(true, 0));
        QTRY_COMPARE_WITH_TIMEOUT(player->mediaPlayerState(), QStringLiteral("playing"), 10000);
        QSignalSpy complete(player, &RtmpVideoPlayer::complete);
        arrives(record(true, kSeconds - 1.5));
        QVERIFY(complete.wait(15000));
        QTest::qWait(1500);
        QCOMPARE(player->mediaPlayerState(), QStringLiteral("ready"));
        QVERIFY(!player->playing());
        QVERIFY(!view->playing());
        QCOMPARE(complete.size(), 1);
        QCOMPARE(reports.updates.size(), 0);

        arrives(record(true, 0));
        QTRY_COMPARE_WITH_TIMEOUT(player->mediaPlayerState(), QStringLiteral("playing"), 10000);
        QVERIFY(view->playing());
        QVERIFY(player->currentTime() < kSeconds - 2);
    }
};

ZV_TEST_MAIN(TestOnlineVideo)
#include "tst_onlinevideo.moc"
