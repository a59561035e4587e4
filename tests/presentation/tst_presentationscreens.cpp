// The presentation tab showing a slide with every shape kind, and with no presentation open,
// grabbed from an offscreen window and checked at known points. Pictures go to
// $ZV_SCREENSHOT_DIR when set, else to a temporary folder.

#include "HttpFileServer.h"
#include "MediaFiles.h"
#include "PictureServer.h"
#include "controls/RtmpVideoPlayer.h"
#include "presentation/PresentationViewBase.h"
#include "ShapeRecords.h"
#include "TestMain.h"
#include "presentation/VectorDrawingItem.h"
#include "presentation/WhiteBoard.h"
#include "model/DataLocator.h"

#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Zelvane_PresentationPlugin)
Q_IMPORT_QML_PLUGIN(Zelvane_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Zelvane_ModelPlugin)

using namespace records;

namespace {

// A slide picture: a light page with a title bar.
QImage slidePicture()
{
    QImage image(720, 540, QImage::Format_RGB32);
    image.fill(QColor("#fdfdf8"));
    QPainter p(&image);
    p.fillRect(QRect(0, 0, 720, 60), QColor("#2f3b4c"));
    p.setPen(Qt::white);
    QFont f;
    f.setPixelSize(28);
    p.setFont(f);
    p.drawText(QRect(20, 0, 680, 60), Qt::AlignVCenter, QStringLiteral("Slide 1"));
    return image;
}

bool near(QRgb a, QColor b, int tolerance = 40)
{
    return qAbs(qRed(a) - b.red()) <= tolerance && qAbs(qGreen(a) - b.green()) <= tolerance
        && qAbs(qBlue(a) - b.blue()) <= tolerance;
}

} // namespace

class TestPresentationScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_out = qEnvironmentVariable("ZV_SCREENSHOT_DIR", m_tmp.path());
        QDir().mkpath(m_out);
        m_server.serveAsPortal();
        m_server.addPicture(QStringLiteral("slide-1"), slidePicture());
        QVERIFY(mediafiles::makeSet(m_tmp.path(), QStringLiteral("media"), QStringLiteral("lecture"),
                                    {320, 480}, 6));
        m_files.reset(new HttpFileServer(m_tmp.path()));
    }

    void slideWithEveryShapeKind()
    {
        QQmlEngine engine;
        QQuickWindow window;
        window.resize(1000, 700);
        window.setColor(Qt::white);
        QQmlComponent c(&engine);
        c.setData(
            "import QtQuick\nimport Zelvane.Presentation\nPresentationView { width: 1000; height: 700 }",
            QUrl(QStringLiteral("qrc:/screens.qml")));
        QScopedPointer<QObject> root(c.create());
        auto *view = qobject_cast<PresentationViewBase *>(root.data());
        QVERIFY2(view, qPrintable(c.errorString()));
        view->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto *shapes = new BindableList();
        DataLocator *model = DataLocator::getInstance();
        model->setShapes(shapes);
        model->setPresentationStatus(1);
        QVERIFY(view->whiteBoard());
        view->whiteBoard()->setScale(1);

        shapes->addItem(v(image("pic", "slide-1")));
        SVGVOPtr rect = vector("r", SVGShape::RECTANGLE, 30, 90, 120, 80);
        shapes->addItem(v(rect));
        SVGVOPtr ellipse = vector("e", SVGShape::ELLIPSE, 180, 90, 150, 100);
        ellipse->lineWidth = 6;
        shapes->addItem(v(ellipse));
        shapes->addItem(v(vector("t", SVGShape::TRIANGLE, 360, 90, 120, 100)));
        SVGVOPtr star = vector("s", SVGShape::STAR, 510, 80, 0, 0);
        star->fillStartColor = 0xFFD54F;
        star->fillEndColor = 0xFF8F00;
        star->opacity = 0.8;
        shapes->addItem(v(star));
        SVGVOPtr hexagon = vector("h", SVGShape::HEXAGON, 40, 250, 100, 116);
        hexagon->rotation = 30;
        shapes->addItem(v(hexagon));
        SVGVOPtr line = curve("c", {{0, 0}, {40, 60}, {80, 10}, {120, 70}, {160, 20}}, 160, 70, 3);
        line->x = 200;
        line->y = 260;
        shapes->addItem(v(line));
        TextBoxVOPtr note = text("x",
                                 QStringLiteral("<P ALIGN=\"LEFT\"><FONT FACE=\"Arial\" SIZE=\"18\" "
                                                "COLOR=\"#1B5E20\"><B>Итоги</B> &amp; <I>план</I></FONT></P>"
                                                "<p>&lt;script&gt; <script>alert(1)</script></p>"),
                                 400, 250);
        note->width = 300;
        note->height = 90;
        note->ownerName = QStringLiteral("Лектор");
        shapes->addItem(v(note));
        VideoVOPtr clip = video("v", QStringLiteral("480p"));
        clip->source = m_files->baseUrl() + QStringLiteral("/media/lecture.mp4");
        clip->x = 400;
        clip->y = 350;
        clip->width = 280;
        clip->height = 160;
        shapes->addItem(v(clip));

        auto *picture = qobject_cast<ImageShape *>(view->whiteBoard()->shapeViews().at(0));
        QVERIFY(picture);
        QTRY_VERIFY_WITH_TIMEOUT(picture->loaded(), 15000);
        QCOMPARE(picture->model()->width(), 720.0);
        // A record that plays starts the shown player on the file of its starting quality.
        auto *videoView = qobject_cast<OnlineVideo *>(view->whiteBoard()->shapeViews().last());
        QVERIFY(videoView);
        VideoVOPtr playing = qSharedPointerObjectCast<VideoVO>(videoView->GetShapeData());
        playing->playing = true;
        playing->position = 0;
        shapes->setItemAt(v(playing), shapes->length() - 1);
        QTRY_COMPARE_WITH_TIMEOUT(videoView->videoPlayer()->mediaPlayerState(), QStringLiteral("playing"),
                                  20000);
        QCOMPARE(videoView->videoPlayer()->currentUrl(),
                 m_files->baseUrl() + QStringLiteral("/media/lecture_480p.mp4"));
        QTest::qWait(1500);

        const QImage shot = window.grabWindow();
        QVERIFY(shot.save(m_out + QStringLiteral("/presentation-every-shape.png")));

        // Slide picture under everything: its title bar.
        QVERIFY(near(shot.pixel(600, 20), QColor("#2f3b4c")));
        // The ellipse's box corner stays the slide's, its top edge shows the border.
        QVERIFY(near(shot.pixel(182, 92), QColor("#fdfdf8")));
        QVERIFY(near(shot.pixel(255, 92), QColor(0xE7, 0x24, 0x3B), 60));

        // Zoomed in: the shapes are drawn again for the new scale, so they stay sharp.
        auto *ellipseView = qobject_cast<SVGShape *>(view->whiteBoard()->shapeViews().at(2));
        QSignalSpy redrawn(ellipseView->svgDrawing(), &VectorDrawingItem::documentDrawn);
        view->whiteBoard()->setScale(2);
        QTRY_VERIFY(redrawn.count() > 0);
        QCOMPARE(ellipseView->svgDrawing()->image().size(), QSize(300, 200));
        const QImage zoomed = window.grabWindow();
        QVERIFY(zoomed.save(m_out + QStringLiteral("/presentation-zoomed.png")));
    }

    // With no presentation open only the base group shows, one flat colour; an open one
    // brings the zoom buttons and the whiteboard over it.
    void baseStateShowsOnlyTheBaseGroup()
    {
        DataLocator::getInstance()->setPresentationStatus(0);
        // The slide of the test before stays out of this one: an empty whiteboard.
        DataLocator::getInstance()->setShapes(new BindableList());
        QQmlEngine engine;
        QQuickWindow window;
        window.resize(1000, 700);
        window.setColor(Qt::black);
        QQmlComponent c(&engine);
        c.setData(
            "import QtQuick\nimport Zelvane.Presentation\nPresentationView { width: 1000; height: 700 }",
            QUrl(QStringLiteral("qrc:/base.qml")));
        QScopedPointer<QObject> root(c.create());
        auto *view = qobject_cast<PresentationViewBase *>(root.data());
        QVERIFY2(view, qPrintable(c.errorString()));
        view->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto flat = [](const QImage &shot) {
            for (int y = 0; y < shot.height(); y += 9)
                for (int x = 0; x < shot.width(); x += 9)
                    if (!near(shot.pixel(x, y), QColor("#f4f5f7"), 2))
                        return false;
            return true;
        };
        const QImage base = window.grabWindow();
        QVERIFY(base.save(m_out + QStringLiteral("/presentation-base.png")));
        QVERIFY(flat(base));

        auto *zoomIn = view->findChild<QQuickItem *>(QStringLiteral("enlargeWhiteBoardButton"));
        QVERIFY(zoomIn);
        DataLocator::getInstance()->setPresentationStatus(1);
        QTRY_VERIFY(zoomIn->isVisible());
        QTest::qWait(50);
        const QImage open = window.grabWindow();
        QVERIFY(!flat(open));
        const QPoint button = zoomIn->mapToScene(QPointF(zoomIn->width() / 2, 4)).toPoint();
        QVERIFY(!near(open.pixel(button), QColor("#f4f5f7"), 10));
        QVERIFY(near(base.pixel(button), QColor("#f4f5f7"), 2));

        DataLocator::getInstance()->setPresentationStatus(0);
        QTRY_VERIFY(!zoomIn->isVisible());
        QTest::qWait(50);
        QVERIFY(flat(window.grabWindow()));
    }

private:
    QTemporaryDir m_tmp;
    QString m_out;
    PictureServer m_server;
    QScopedPointer<HttpFileServer> m_files;
};

ZV_TEST_MAIN(TestPresentationScreens)
#include "tst_presentationscreens.moc"
