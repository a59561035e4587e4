// The broadcast tab: tile sizes by the area's shape, the order of tiles and cards, cards for
// lecturers without video, the photo flag, the tile's tool tip and its pause button.
#include "ScreenFixture.h"
#include "view/cameras/CamerasArea.h"
#include "TestMain.h"
#include "view/cameras/VideoFrameImage.h"
#include "view/cameras/VideoTile.h"
#include "classes/Location.h"
#include "codec/StreamPlayback.h"
#include "framework/BindableList.h"
#include "model/DataLocator.h"
#include "vo/ScreenCaptureData.h"
#include "vo/User.h"
#include "vo/UserVideoData.h"
#include "vo/VideoStream.h"
#include "vo/graphics/ShapeGeometry.h"

#include "FlvFile.h"

#include <QImage>
#include <QPainter>
#include <QFile>
#include <QVideoFrameFormat>

#include <cstring>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Zelvane_ViewPlugin)
Q_IMPORT_QML_PLUGIN(Zelvane_ModelPlugin)
Q_IMPORT_QML_PLUGIN(Zelvane_PresentationPlugin)
Q_IMPORT_QML_PLUGIN(Zelvane_ControlsPlugin)

namespace {

VideoStreamPtr stream(const QString &userId, double width = 320, double height = 240)
{
    auto record = UserVideoDataPtr::create();
    record->userId = userId;
    record->userName = QStringLiteral("Name ") + userId;
    record->width = width;
    record->height = height;
    auto s = VideoStreamPtr::create(nullptr);
    s->videoData = record;
    return s;
}

UserPtr lector(const QString &id)
{
    auto u = UserPtr::create();
    u->ID = id;
    u->username = QStringLiteral("Лектор ") + id;
    u->position = QStringLiteral("Преподаватель");
    return u;
}

ScreenCaptureDataPtr screenRecord(const QString &userId, double width, double height)
{
    auto record = ScreenCaptureDataPtr::create();
    record->userId = userId;
    record->userName = QStringLiteral("Name ") + userId;
    record->width = width;
    record->height = height;
    return record;
}

// A played stream with its decoder, as the screen-capture command opens it.
QSharedPointer<rtmp::RtmpStream> playedStream()
{
    QSharedPointer<rtmp::RtmpStream> s(new rtmp::RtmpStream(nullptr), &QObject::deleteLater);
    codec::StreamPlayback::attach(s.data(), QStringLiteral("screen"));
    return s;
}

} // namespace

class TestCameras : public QObject
{
    Q_OBJECT

    QQmlEngine engine;
    DataLocator *model = nullptr;
    std::unique_ptr<ScreenWindow> screen;

    CamerasArea *area() const { return screen->find<CamerasArea>("camerasArea"); }
    QStringList shownNames() const
    {
        QStringList names;
        for (QQuickItem *item : area()->shown())
            names.append(item->objectName());
        return names;
    }
    void show(QSize size = QSize(1000, 600))
    {
        screen = std::make_unique<ScreenWindow>(engine, "CamerasView { }", size);
        QVERIFY(screen->root);
        QVERIFY(area());
        QVERIFY(QTest::qWaitForWindowExposed(&screen->window));
    }

private:
    // A plain record's tile, then one of a record with the given size.
    void showBesideAPlainTile(double width, double height)
    {
        model->videoStreams()->addItem(QVariant::fromValue(stream(QStringLiteral("u1"))));
        model->videoStreams()->addItem(QVariant::fromValue(stream(QStringLiteral("u2"), width, height)));
        show();
    }

private slots:
    void initTestCase()
    {
        model = DataLocator::getInstance();
        model->user()->ID = QStringLiteral("me");
        auto location = QSharedPointer<Location>::create();
        location->httpUrl = QStringLiteral("http://127.0.0.1:1");
        model->setLocation(location);
    }
    void init()
    {
        model->videoStreams()->removeAll();
        model->lectors()->removeAll();
        model->setShowLectorsPhoto(true);
        model->setScreenCaptureShowStream({});
        model->setScreenCaptureData({});
    }
    void cleanup() { screen.reset(); }

    void tileSizes_data()
    {
        QTest::addColumn<QSize>("area");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QSizeF>("tile");
        QTest::newRow("1000 x 600") << QSize(1000, 600) << 2 << QSizeF(500, 375);
        QTest::newRow("600 x 1000") << QSize(600, 1000) << 1 << QSizeF(600, 450);
    }
    void tileSizes()
    {
        QFETCH(QSize, area);
        QFETCH(int, columns);
        QFETCH(QSizeF, tile);
        model->videoStreams()->addItem(QVariant::fromValue(stream(QStringLiteral("u1"))));
        show(area);
        QCOMPARE(this->area()->columns(), columns);
        QCOMPARE(this->area()->videos().size(), 1);
        QTRY_COMPARE(this->area()->videos().first()->size(), tile);
        // A stream that starts later settles the same way.
        model->videoStreams()->addItem(QVariant::fromValue(stream(QStringLiteral("u2"), 640, 480)));
        QTRY_COMPARE(this->area()->videos().last()->size(), tile);
    }

    // In a tab too short for a card and a tile, the tile that came last is wholly in sight.
    void lastTileInSightWhenTheContentIsTaller()
    {
        model->lectors()->addItem(QVariant::fromValue(lector(QStringLiteral("L1"))));
        show(QSize(600, 700));
        model->videoStreams()->addItem(QVariant::fromValue(stream(QStringLiteral("u1"))));
        QTRY_COMPARE(shownNames(), QStringList({"lector-iL1", "video-u1"}));
        QQuickItem *tile = area()->videos().first();
        QTRY_COMPARE(tile->size(), QSizeF(600, 450));
        QTRY_VERIFY(area()->implicitHeight() > 700);
        QTRY_COMPARE(tile->mapToItem(screen->root.get(), QPointF(0, tile->height())).y(), 700.0);
        QVERIFY(tile->mapToItem(screen->root.get(), QPointF(0, 0)).y() >= 0);
    }

    // A record whose size gives no shape (nothing set, a zero side) still gets a tile of
    // the camera's shape, and the tiles beside it keep theirs.
    void tileOfARecordWithoutSize_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::newRow("unset") << qQNaN() << qQNaN();
        QTest::newRow("zero height") << 320.0 << 0.0;
        QTest::newRow("zero width") << 0.0 << 240.0;
        QTest::newRow("negative") << -320.0 << 240.0;
    }
    void tileOfARecordWithoutSize()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        showBesideAPlainTile(width, height);
        QTRY_COMPARE(this->area()->videos().first()->size(), QSizeF(500, 375));
        QTRY_COMPARE(this->area()->videos().last()->size(), QSizeF(500, 375));
        for (QQuickItem *tile : this->area()->videos())
            QVERIFY(qIsFinite(tile->x()) && qIsFinite(tile->y()));
    }

    // A record whose size is out of all reach gets a tile of a shape a layout can take: its
    // side ratio bounded, every number finite.
    void tileOfARecordOutOfReach_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::newRow("5e-324 x 480") << 5e-324 << 480.0;
        QTest::newRow("640 x 5e-324") << 640.0 << 5e-324;
        QTest::newRow("1e308 x 1") << 1e308 << 1.0;
        QTest::newRow("1e9 x 1e9") << 1e9 << 1e9;
        QTest::newRow("infinite") << qInf() << 240.0;
    }
    void tileOfARecordOutOfReach()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        showBesideAPlainTile(width, height);
        QTRY_COMPARE(this->area()->videos().first()->size(), QSizeF(500, 375));
        VideoPlayerBase *tile = this->area()->videos().last();
        QTRY_COMPARE(tile->width(), 500.0);
        const double ratio = tile->aspectRatio();
        QVERIFY2(ratio >= shapegeometry::kMinAspectRatio && ratio <= shapegeometry::kMaxAspectRatio,
                 qPrintable(QString::number(ratio)));
        QTRY_COMPARE(tile->height(), 500 / ratio);
        for (QQuickItem *t : this->area()->videos())
            QVERIFY(qIsFinite(t->x()) && qIsFinite(t->y()) && qIsFinite(t->height()));
        QVERIFY(qIsFinite(this->area()->implicitHeight()));
    }

    // Every lecturer without a tile has a card asking the portal for the 288 x 352 photo; a
    // lecturer whose stream starts loses the card in the pass after the tile comes, and a new
    // card comes last when the stream stops.
    void cardsForLecturersWithoutVideo()
    {
        model->lectors()->addItem(QVariant::fromValue(lector(QStringLiteral("L1"))));
        model->lectors()->addItem(QVariant::fromValue(lector(QStringLiteral("L2"))));
        model->videoStreams()->addItem(QVariant::fromValue(stream(QStringLiteral("L2"))));
        show();
        QTRY_COMPARE(shownNames(), QStringList({"video-L2", "lector-iL1"}));
        auto *card = screen->find<LectorPhotoBase>("lector-iL1");
        QVERIFY(card);
        QCOMPARE(card->photoSource(),
                 QStringLiteral("http://127.0.0.1:1/person_icon.html?id=L1&type=288x352"));
        QCOMPARE(card->username(), QStringLiteral("Лектор L1"));
        QCOMPARE(card->position(), QStringLiteral("Преподаватель"));

        model->videoStreams()->addItem(QVariant::fromValue(stream(QStringLiteral("L1"))));
        QTRY_COMPARE(shownNames(), QStringList({"video-L2", "video-L1"}));
        model->videoStreams()->removeItemAt(0);
        QTRY_COMPARE(shownNames(), QStringList({"video-L1", "lector-iL2"}));
    }

    // A stream inserted first in the list still shows after everything already there.
    void insertedFirstShownLast()
    {
        model->videoStreams()->addItem(QVariant::fromValue(stream(QStringLiteral("u1"))));
        model->lectors()->addItem(QVariant::fromValue(lector(QStringLiteral("L1"))));
        show();
        model->videoStreams()->addItemAt(QVariant::fromValue(stream(QStringLiteral("u0"))), 0);
        QTRY_COMPARE(shownNames(), QStringList({"video-u1", "lector-iL1", "video-u0"}));
        QCOMPARE(area()->videos().first()->objectName(), QStringLiteral("video-u0"));
    }

    // Another participant's screen capture: a tile of its own, last, sized as the camera
    // tiles are, showing the pictures of the played stream (Screen Video 2 from ffmpeg); an
    // update of the record resizes the same tile; the tile goes with the stream, and with
    // the record while the own capture holds the stream open.
    void screenCaptureTile_data()
    {
        QTest::addColumn<bool>("streamCloses");
        QTest::newRow("stream closes") << true;
        QTest::newRow("record goes, stream held") << false;
    }
    void screenCaptureTile()
    {
        QFETCH(bool, streamCloses);
        if (!flvfile::haveFfmpeg())
            QSKIP("ffmpeg not installed");
        QString log;
        const QList<flvfile::Tag> tags = flvfile::encode(
            {"-f", "lavfi", "-i", "testsrc=size=256x160:rate=10", "-t", "1", "-c:v", "flashsv2", "-g", "5"},
            &log);
        QVERIFY2(!tags.isEmpty(), qPrintable(log));

        model->videoStreams()->addItem(QVariant::fromValue(stream(QStringLiteral("u1"))));
        show();
        const QSharedPointer<rtmp::RtmpStream> played = playedStream();
        const ScreenCaptureDataPtr record = screenRecord(QStringLiteral("L1"), 1024, 768);
        model->setScreenCaptureShowStream(played);
        model->setScreenCaptureData(record);
        QTRY_COMPARE(shownNames(), QStringList({"video-u1", "screen-L1"}));
        VideoPlayerBase *tile = area()->screenCapture();
        QVERIFY(tile);
        QCOMPARE(tile->mediaData(), MediaDataPtr(record));
        QCOMPARE(tile->stream(), played.data());
        QCOMPARE(tile->toolTip(), QStringLiteral("Name L1"));
        QTRY_COMPARE(tile->size(), QSizeF(500, 375));

        auto *video = tile->findChild<ExtendedVideoBase *>(QStringLiteral("video"));
        QVERIFY(video);
        QSignalSpy frames(video, &ExtendedVideoBase::frameChanged);
        codec::StreamPlayback *playback = codec::StreamPlayback::of(played.data());
        for (const flvfile::Tag &tag : tags) {
            if (tag.type == 9)
                playback->pushVideo(tag.timestamp, tag.body);
        }
        QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 3, 20000);
        QCOMPARE(video->frameSize(), QSize(256, 160));

        model->setScreenCaptureData(screenRecord(QStringLiteral("L1"), 1280, 720));
        QTRY_COMPARE(tile->size(), QSizeF(500, 281.25));
        QCOMPARE(area()->screenCapture(), tile);

        if (streamCloses)
            model->setScreenCaptureShowStream({});
        else
            model->setScreenCaptureData({});
        QTRY_COMPARE(shownNames(), QStringList({"video-u1"}));
        QVERIFY(!area()->screenCapture());
    }

    // The colours a tile draws of a decoded picture: YUV 4:2:0 in its range (BT.601), BGRA
    // as it is, with its alpha.
    void pictureColours_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("fullRange");
        QTest::addColumn<QByteArray>("sample"); // Y, U, V; or B, G, R, A
        QTest::addColumn<QColor>("shown");
        const int yuv = QVideoFrameFormat::Format_YUV420P, bgra = QVideoFrameFormat::Format_BGRA8888;
        QTest::newRow("limited black") << yuv << false << QByteArray("\x10\x80\x80") << QColor(0, 0, 0);
        QTest::newRow("limited white") << yuv << false << QByteArray("\xEB\x80\x80") << QColor(255, 255, 255);
        QTest::newRow("limited red") << yuv << false << QByteArray("\x51\x5A\xF0") << QColor(255, 0, 0);
        QTest::newRow("limited blue") << yuv << false << QByteArray("\x29\xF0\x6E") << QColor(0, 0, 255);
        QTest::newRow("full grey") << yuv << true << QByteArray("\x80\x80\x80") << QColor(128, 128, 128);
        QTest::newRow("full green") << yuv << true << QByteArray("\x96\x2C\x15") << QColor(0, 255, 0);
        QTest::newRow("bgra") << bgra << false << QByteArray("\xC0\x60\x20\x80")
                              << QColor(0x20, 0x60, 0xC0, 0x80);
    }
    void pictureColours()
    {
        QFETCH(int, format);
        QFETCH(bool, fullRange);
        QFETCH(QByteArray, sample);
        QFETCH(QColor, shown);
        QVideoFrameFormat f(QSize(6, 4), QVideoFrameFormat::PixelFormat(format));
        if (fullRange)
            f.setColorRange(QVideoFrameFormat::ColorRange_Full);
        QVideoFrame frame(f);
        QVERIFY(frame.map(QVideoFrame::WriteOnly));
        for (int plane = 0; plane < frame.planeCount(); ++plane) {
            const int rows = plane == 0 ? 4 : 2;
            for (int y = 0; y < rows; ++y) {
                uchar *line = frame.bits(plane) + y * frame.bytesPerLine(plane);
                if (format == QVideoFrameFormat::Format_BGRA8888)
                    for (int x = 0; x < 6; ++x)
                        std::memcpy(line + 4 * x, sample.constData(), 4);
                else
                    std::memset(line, sample.at(plane), size_t(frame.bytesPerLine(plane)));
            }
        }
        frame.unmap();
        const QImage image = videoFrameImage(frame);
        QCOMPARE(image.size(), QSize(6, 4));
        for (const QPoint &at : {QPoint(0, 0), QPoint(5, 3)}) {
            const QColor c = image.pixelColor(at);
            QVERIFY2(qAbs(c.red() - shown.red()) <= 2 && qAbs(c.green() - shown.green()) <= 2
                         && qAbs(c.blue() - shown.blue()) <= 2 && c.alpha() == shown.alpha(),
                     qPrintable(c.name(QColor::HexArgb)));
        }
        QVERIFY(videoFrameImage(QVideoFrame()).isNull());
    }

    // A tile draws the decoded pictures itself, stretched over the tile, in their colours
    // (a YUV stream and a BGRA one), and so starts no media backend of Qt Multimedia: on a
    // first start GStreamer's would scan its plugin registry while the room is joined.
    void tileDrawsThePictures_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::newRow("Sorenson H.263 (YUV 4:2:0)") << QStringLiteral("flv1");
        QTest::newRow("Screen Video 2 (BGRA)") << QStringLiteral("flashsv2");
    }
    void tileDrawsThePictures()
    {
        QFETCH(QString, codec);
        if (!flvfile::haveFfmpeg())
            QSKIP("ffmpeg not installed");
        QString log;
        const QColor colour(0x20, 0x60, 0xC0);
        const QList<flvfile::Tag> tags = flvfile::encode({"-f", "lavfi", "-i",
                                                          "color=c=0x2060C0:size=160x120:rate=10", "-t", "1",
                                                          "-c:v", codec, "-g", "5"},
                                                         &log);
        QVERIFY2(!tags.isEmpty(), qPrintable(log));

        show();
        const QSharedPointer<rtmp::RtmpStream> played = playedStream();
        model->setScreenCaptureShowStream(played);
        model->setScreenCaptureData(screenRecord(QStringLiteral("L1"), 640, 480));
        QTRY_VERIFY(area()->screenCapture());
        auto *video = area()->screenCapture()->findChild<ExtendedVideoBase *>(QStringLiteral("video"));
        QVERIFY(video);
        QTRY_VERIFY(video->width() > 100);
        for (const flvfile::Tag &tag : tags) {
            if (tag.type == 9)
                codec::StreamPlayback::of(played.data())->pushVideo(tag.timestamp, tag.body);
        }
        QTRY_VERIFY_WITH_TIMEOUT(video->frameSize() == QSize(160, 120), 20000);

        // Corners and centre of the tile, inside by a few pixels, wherever the layout puts
        // the tile: the picture covers it all.
        for (const QPointF &within : {QPointF(0.5, 0.5), QPointF(0, 0), QPointF(1, 1)}) {
            QColor shown;
            QPoint at;
            QTRY_VERIFY2_WITH_TIMEOUT(
                [&] {
                    const QRectF r = video->mapRectToScene(video->boundingRect()).adjusted(4, 4, -4, -4);
                    at = QPointF(r.left() + within.x() * r.width(), r.top() + within.y() * r.height())
                             .toPoint();
                    shown = screen->window.grabWindow().pixelColor(at);
                    return qAbs(shown.red() - colour.red()) <= 12
                        && qAbs(shown.green() - colour.green()) <= 12
                        && qAbs(shown.blue() - colour.blue()) <= 12;
                }(),
                qPrintable(QStringLiteral("%1 at %2,%3").arg(shown.name()).arg(at.x()).arg(at.y())), 5000);
        }

        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        QVERIFY2(!mapped.contains("plugins/multimedia/"), "a media backend of Qt Multimedia was loaded");
        QVERIFY(!mapped.contains("libgstreamer-1.0"));
    }

    // While the own screen capture runs, a stream held on from another's shows no tile.
    void ownScreenCaptureHasNoTile()
    {
        show();
        model->setScreenCaptureShowStream(playedStream());
        model->setScreenCaptureData(screenRecord(model->user()->ID, 1024, 768));
        QVERIFY(area()->shown().isEmpty());
        QVERIFY(!area()->screenCapture());
    }

    // The photo flag takes every card away at once and brings them back; two lecturers who
    // leave together lose their cards in one pass.
    void photoFlagAndLeavingLecturers()
    {
        for (const char *id : {"L1", "L2", "L3"})
            model->lectors()->addItem(QVariant::fromValue(lector(QString::fromLatin1(id))));
        show();
        QTRY_COMPARE(shownNames(), QStringList({"lector-iL1", "lector-iL2", "lector-iL3"}));
        model->setShowLectorsPhoto(false);
        QVERIFY(area()->shown().isEmpty());
        model->setShowLectorsPhoto(true);
        QCOMPARE(shownNames(), QStringList({"lector-iL1", "lector-iL2", "lector-iL3"}));
        // One users update: the list is rebuilt without L1 and L3.
        model->lectors()->disableAutoUpdate();
        model->lectors()->removeAll();
        model->lectors()->addItem(QVariant::fromValue(lector(QStringLiteral("L2"))));
        model->lectors()->enableAutoUpdate(BindableList::Release::AsReset);
        QCOMPARE(shownNames(), QStringList({"lector-iL2"}));
    }

    void toolTip_data()
    {
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("tip");
        QTest::newRow("no company") << ""
                                    << "A";
        QTest::newRow("company") << "B"
                                 << "A, B";
    }
    void toolTip()
    {
        QFETCH(QString, company);
        QFETCH(QString, tip);
        VideoPlayerBase player;
        auto record = UserVideoDataPtr::create();
        record->userName = QStringLiteral("A");
        record->userCompany = company;
        record->width = 320;
        record->height = 240;
        player.setMediaData(record);
        QCOMPARE(player.toolTip(), tip);
        QCOMPARE(player.size(), QSizeF(320, 240));
        QCOMPARE(player.aspectRatio(), 320.0 / 240.0);
    }

    // The button's bars and steps for a button of 60 x 40, read from its pixels.
    void controlButtonIcon_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QList<int>>("columnHeights"); // white pixels per column, left to right
        QTest::addColumn<QList<int>>("columnTops");    // first white row of each such column
        QList<int> pauseHeights, pauseTops, playHeights, playTops;
        for (int x = 0; x < 25; ++x) {
            const bool bar = x < 10 || x >= 15;
            if (bar) {
                pauseHeights.append(20);
                pauseTops.append(0);
            }
        }
        for (int i = 0; i < 10; ++i) {
            playHeights.append(20 - 2 * i);
            playTops.append(i);
        }
        QTest::newRow("pause") << "pause" << pauseHeights << pauseTops;
        QTest::newRow("play") << "play" << playHeights << playTops;
    }
    void controlButtonIcon()
    {
        QFETCH(QString, state);
        QFETCH(QList<int>, columnHeights);
        QFETCH(QList<int>, columnTops);
        VideoControlButton button;
        button.setSize(QSizeF(60, 40));
        button.setButtonState(state);
        QImage image(60, 40, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        button.paint(&painter);
        painter.end();
        QList<int> heights, tops;
        int firstColumn = -1, firstRow = 40;
        for (int x = 0; x < 60; ++x) {
            int h = 0, top = -1;
            for (int y = 0; y < 40; ++y) {
                if (image.pixel(x, y) == qRgb(255, 255, 255)) {
                    ++h;
                    if (top < 0)
                        top = y;
                } else {
                    // The rest is black at opacity 0.2.
                    QCOMPARE(qAlpha(image.pixel(x, y)), 51);
                    QCOMPARE(qRed(image.pixel(x, y)), 0);
                }
            }
            if (h > 0) {
                if (firstColumn < 0)
                    firstColumn = x;
                firstRow = std::min(firstRow, top);
                heights.append(h);
                tops.append(top);
            }
        }
        for (int &t : tops)
            t -= firstRow;
        QCOMPARE(heights, columnHeights);
        QCOMPARE(tops, columnTops);
        // Centred: x is the whole part of (60 - icon width) / 2, y the same with the heights.
        const int iconWidth = state == QStringLiteral("pause") ? 25 : 10;
        QCOMPARE(firstColumn, (60 - iconWidth) / 2);
        QCOMPARE(firstRow, (40 - 20) / 2);
    }

    // Two presses on a tile's button, with the mouse over the tile: pause, then resume, with
    // the tile's record; the button returns to "pause". A screen-capture tile raises the
    // screen-capture pair. The button shows only while the pointer is over the tile.
    void pauseAndResume_data()
    {
        QTest::addColumn<bool>("screenCapture");
        QTest::newRow("camera") << false;
        QTest::newRow("screen capture") << true;
    }
    void pauseAndResume()
    {
        QFETCH(bool, screenCapture);
        Capturing capture({UserVideoEvent::PAUSE, UserVideoEvent::RESUME, ScreenCaptureEvent::PAUSE,
                           ScreenCaptureEvent::RESUME});
        const QSharedPointer<rtmp::RtmpStream> played = playedStream();
        MediaDataPtr record;
        if (screenCapture) {
            show();
            const ScreenCaptureDataPtr screen = screenRecord(QStringLiteral("L1"), 400, 300);
            model->setScreenCaptureShowStream(played);
            model->setScreenCaptureData(screen);
            record = screen;
        } else {
            const VideoStreamPtr camera = stream(QStringLiteral("u1"), 400, 300);
            model->videoStreams()->addItem(QVariant::fromValue(camera));
            show();
            record = camera->videoData;
        }
        QQuickItem *tile = screen->find(screenCapture ? "screen-L1" : "video-u1");
        QVERIFY(tile);
        auto *button = tile->findChild<VideoControlButton *>(QStringLiteral("controlButton"));
        QVERIFY(button);
        QTRY_COMPARE(tile->width(), 500.0);
        const QPoint centre = tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2)).toPoint();
        QTest::mouseMove(&screen->window, QPoint(2, 598));
        QTRY_VERIFY(!button->isVisible());
        QTest::mouseMove(&screen->window, centre);
        QTRY_VERIFY(button->isVisible());
        const QPoint onButton =
            button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
        QTest::mouseClick(&screen->window, Qt::LeftButton, {}, onButton);
        QTRY_COMPARE(button->buttonState(), QStringLiteral("play"));
        QTest::mouseClick(&screen->window, Qt::LeftButton, {}, onButton);
        QTRY_COMPARE(button->buttonState(), QStringLiteral("pause"));
        const QStringList expected = screenCapture
            ? QStringList({ScreenCaptureEvent::PAUSE, ScreenCaptureEvent::RESUME})
            : QStringList({UserVideoEvent::PAUSE, UserVideoEvent::RESUME});
        QCOMPARE(capture.types(), expected);
        QCOMPARE(raised().first().record, record.data());
        QCOMPARE(raised().last().record, record.data());
        QTest::mouseMove(&screen->window, QPoint(2, 598));
    }

    // Where each tile stands: side by side in two columns while the area is wider than high,
    // one under the other in one column otherwise, in the order added, the group centred.
    void tilePositions_data()
    {
        QTest::addColumn<QSize>("area");
        QTest::addColumn<QList<QPointF>>("places");
        // Tiles of 4:3: 500 x 375 in two columns, 600 x 450 in one.
        QTest::newRow("two columns, two tiles")
            << QSize(1000, 600) << QList<QPointF>{{0, 112.5}, {500, 112.5}};
        QTest::newRow("two columns, three tiles")
            << QSize(1000, 800) << QList<QPointF>{{0, 25}, {500, 25}, {0, 400}};
        QTest::newRow("one column, two tiles") << QSize(600, 1000) << QList<QPointF>{{0, 50}, {0, 500}};
    }
    void tilePositions()
    {
        QFETCH(QSize, area);
        QFETCH(QList<QPointF>, places);
        for (int i = 0; i < places.size(); ++i)
            model->videoStreams()->addItem(
                QVariant::fromValue(stream(QStringLiteral("u%1").arg(i), 640, 480)));
        show(area);
        for (int i = 0; i < places.size(); ++i) {
            QQuickItem *tile = screen->find(QByteArray("video-u" + QByteArray::number(i)).constData());
            QVERIFY(tile);
            QTRY_COMPARE(tile->mapToItem(this->area(), QPointF(0, 0)), places.at(i));
        }
    }

    // The overlay shows while the pointer is over the tile.
    void overlayFollowsThePointer()
    {
        model->videoStreams()->addItem(QVariant::fromValue(stream(QStringLiteral("u1"))));
        show();
        QQuickItem *tile = screen->find("video-u1");
        QVERIFY(tile);
        QQuickItem *overlay = tile->findChild<QQuickItem *>(QStringLiteral("videoControls"));
        QVERIFY(overlay);
        QTRY_COMPARE(tile->width(), 500.0);
        QVERIFY(!overlay->isVisible());
        const QPoint centre = tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2)).toPoint();
        QTest::mouseMove(&screen->window, centre);
        QTRY_VERIFY(overlay->isVisible());
        QTest::mouseMove(&screen->window, QPoint(2, 598));
        QTRY_VERIFY(!overlay->isVisible());
    }
};

ZV_TEST_MAIN(TestCameras)
#include "tst_cameras.moc"
