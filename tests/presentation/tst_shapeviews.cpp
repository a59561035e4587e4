// The shape view contract (geometry, rotation, taps, tool tip) and the picture, text and
// online video shapes.

#include "PictureServer.h"
#include "ShapeRecords.h"
#include "VideoReports.h"
#include "TestMain.h"
#include "controls/RtmpVideoPlayer.h"
#include "events/drawing/DrawingEvent.h"
#include "events/drawing/VideoEvent.h"
#include "framework/Command.h"
#include "framework/Dispatcher.h"
#include "model/DataLocator.h"
#include "presentation/PictureItem.h"
#include "presentation/RichTextItem.h"
#include "presentation/SVGShape.h"
#include "presentation/VectorDrawingItem.h"
#include "presentation/TextBoxHtml.h"
#include "presentation/WhiteBoard.h"
#include "vo/User.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Zelvane_PresentationPlugin)
Q_IMPORT_QML_PLUGIN(Zelvane_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Zelvane_ModelPlugin)

using namespace records;

namespace {

// A text shape that counts its redraws.
class CountingTextBox : public TextBox
{
public:
    int redraws = 0;
    void redraw() override
    {
        ++redraws;
        TextBox::redraw();
    }
};

QImage picture(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

class TestShapeViews : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_server.serveAsPortal();
        m_server.addPicture(QStringLiteral("p-320x200"), picture({320, 200}, Qt::darkCyan));
        m_server.addPicture(QStringLiteral("other"), picture({10, 10}, Qt::red));
        m_server.addPicture(QStringLiteral("a&b=c"), picture({30, 20}, Qt::blue));
        m_server.addPicture(QStringLiteral("p-4097x2"), picture({4097, 2}, Qt::blue));
        m_server.addPicture(QStringLiteral("p-2x4097"), picture({2, 4097}, Qt::blue));
    }

    void geometryFollowsTheModel()
    {
        CountingTextBox box;
        ShapeDataModel *model = box.model();
        QCOMPARE(box.size(), QSizeF(200, 70));
        box.redraws = 0;
        model->setX(12);
        model->setY(34);
        model->setWidth(120);
        model->setHeight(45);
        model->setRotation(15);
        QCOMPARE(box.position(), QPointF(12, 34));
        QCOMPARE(box.size(), QSizeF(120, 45));
        QCOMPARE(box.rotation(), 15.0);
        QCOMPARE(box.redraws, 5);
        // Setting a value the model already holds notifies nothing and redraws nothing.
        QSignalSpy xChanged(model, &ShapeDataModel::xChanged);
        model->setX(12);
        QCOMPARE(xChanged.count(), 0);
        QCOMPARE(box.redraws, 5);

        // A new model is copied (not its rotation) and followed; the old one no longer is.
        auto *other = new ShapeDataModel(&box, &box);
        other->setX(1);
        other->setWidth(10);
        other->setHeight(20);
        other->setRotation(90);
        box.setModel(other);
        QCOMPARE(box.position(), QPointF(1, 0));
        QCOMPARE(box.size(), QSizeF(10, 20));
        QCOMPARE(box.rotation(), 15.0);
        model->setX(500);
        QCOMPARE(box.x(), 1.0);
        other->setX(7);
        QCOMPARE(box.x(), 7.0);

        // A model made for another view is followed too, beside that view.
        CountingTextBox second;
        second.setModel(other);
        other->setY(9);
        QCOMPARE(second.y(), 9.0);
        QCOMPARE(box.y(), 9.0);
        other->setRotation(30);
        QCOMPARE(second.rotation(), 30.0);
    }

    void rotationAboutTheTopLeftCornerAndReadBack_data()
    {
        QTest::addColumn<double>("rotation");
        QTest::addColumn<double>("described");
        QTest::newRow("30") << 30.0 << 30.0;
        QTest::newRow("270") << 270.0 << -90.0;
        QTest::newRow("-270") << -270.0 << 90.0;
        QTest::newRow("180") << 180.0 << 180.0;
        QTest::newRow("-180") << -180.0 << 180.0;
        QTest::newRow("720") << 720.0 << 0.0;
    }
    void rotationAboutTheTopLeftCornerAndReadBack()
    {
        QFETCH(double, rotation);
        QFETCH(double, described);
        QQuickWindow window;
        TextBoxVOPtr r = text("t", QStringLiteral("<p>x</p>"), 100, 50);
        r->rotation = rotation;
        TextBox box;
        box.SetShapeData(r);
        box.setParentItem(window.contentItem());
        // Turned by the same angle, whole turns left out.
        QCOMPARE(box.rotation(), std::fmod(rotation, 360.0));
        // The top-left corner stays where the record puts it; the text turns with the box.
        QCOMPARE(box.mapToScene(QPointF(0, 0)), QPointF(100, 50));
        QCOMPARE(box.textElement()->parentItem(), &box);
        QCOMPARE(box.textElement()->rotation(), 0.0);
        QCOMPARE(box.GetShapeData()->rotation, described);
        if (rotation == 270.0) {
            const QPointF right = box.mapToScene(QPointF(200, 0));
            QVERIFY(qAbs(right.x() - 100) < 1e-9 && qAbs(right.y() - (50 - 200)) < 1e-9);
        }
    }

    // Drawn for a whiteboard shown smaller or larger, a line of text keeps its place in the
    // box: it neither runs out of it nor shrinks.
    void textKeepsItsPlaceAtAnyScale_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("half") << 0.5;
        QTest::newRow("a phone's 0.64") << 0.64;
        QTest::newRow("double") << 2.0;
    }
    void textKeepsItsPlaceAtAnyScale()
    {
        QFETCH(double, scale);
        auto inkRight = [](const QImage &image) {
            int right = -1;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = right + 1; x < image.width(); ++x) {
                    if (qAlpha(image.pixel(x, y)) > 0)
                        right = x;
                }
            }
            return double(right + 1) / image.width();
        };
        auto drawn = [](double boardScale) {
            QQuickWindow window;
            window.resize(800, 400);
            QQuickItem board(window.contentItem());
            board.setTransformOrigin(QQuickItem::TopLeft);
            board.setScale(boardScale);
            TextBox box;
            box.SetShapeData(text(
                "t", QStringLiteral("<P><FONT SIZE=\"24\" COLOR=\"#000000\">Геометрия</FONT></P>"), 0, 0));
            box.setParentItem(&board);
            window.show();
            if (!QTest::qWaitForWindowExposed(&window))
                return QImage();
            if (!QTest::qWaitFor([&] { return !box.textElement()->image().isNull(); }, 10000))
                return QImage();
            return box.textElement()->image();
        };
        const QImage atOne = drawn(1);
        const QImage scaled = drawn(scale);
        QVERIFY(!atOne.isNull() && !scaled.isNull());
        QCOMPARE(scaled.width(), int(std::ceil(200 * scale)));
        QVERIFY2(qAbs(inkRight(scaled) - inkRight(atOne)) < 0.05,
                 qPrintable(QStringLiteral("%1 of the box at scale 1, %2 at %3")
                                .arg(inkRight(atOne))
                                .arg(inkRight(scaled))
                                .arg(scale)));
    }

    // Pictures drawn in one frame share pages; each still shows exactly what it shows when
    // drawn alone, up to its edges (nothing of its neighbours, no offset).
    void picturesDrawnTogetherAsAlone()
    {
        auto records = [] {
            QList<ShapeVOPtr> out;
            for (int i = 0; i < 4; ++i) {
                TextBoxVOPtr t = text(
                    QStringLiteral("t%1").arg(i),
                    QStringLiteral("<P><FONT SIZE=\"%1\" COLOR=\"#%2\">Строка %3 текста</FONT></P>")
                        .arg(12 + 4 * i)
                        .arg(i % 2 ? QStringLiteral("AA0000") : QStringLiteral("0000AA"))
                        .arg(i),
                    10 * i, 20 * i);
                t->width = 90 + 37 * i;
                t->height = 30 + 11 * i;
                out << t;
            }
            SVGVOPtr v = vector("v", SVGShape::ELLIPSE, 40, 40, 70, 45);
            out << v;
            return out;
        };
        // A vector shape is a picture only where the scene graph draws no triangles.
        auto pictureOf = [](Shape *view) {
            if (auto *box = qobject_cast<TextBox *>(view))
                return box->textElement()->image();
            VectorDrawingItem *drawing = qobject_cast<SVGShape *>(view)->svgDrawing();
            if (drawing->rasterised())
                return drawing->image();
            QImage none(1, 1, QImage::Format_ARGB32_Premultiplied);
            none.fill(Qt::transparent);
            return none;
        };
        auto drawn = [&](const QList<ShapeVOPtr> &shown) {
            QQuickWindow window;
            window.resize(600, 400);
            WhiteBoard board(window.contentItem());
            board.setSize(QSizeF(600, 400));
            board.setScale(1.37);
            for (const ShapeVOPtr &r : shown)
                board.DrawShape(r);
            window.show();
            QList<QImage> pictures;
            if (!QTest::qWaitForWindowExposed(&window))
                return pictures;
            const QList<Shape *> views = board.shapeViews();
            const bool allDrawn = QTest::qWaitFor(
                [&] {
                    return std::all_of(views.cbegin(), views.cend(),
                                       [&](Shape *view) { return !pictureOf(view).isNull(); });
                },
                10000);
            if (!allDrawn)
                return pictures;
            for (Shape *view : views)
                pictures << pictureOf(view);
            return pictures;
        };
        const QList<ShapeVOPtr> all = records();
        const QList<QImage> together = drawn(all);
        QCOMPARE(together.size(), all.size());
        for (qsizetype i = 0; i < all.size(); ++i) {
            const QList<QImage> alone = drawn({all.at(i)});
            QCOMPARE(alone.size(), 1);
            QVERIFY2(!together.at(i).isNull(), qPrintable(all.at(i)->ID));
            QCOMPARE(together.at(i).convertToFormat(QImage::Format_ARGB32_Premultiplied),
                     alone.first().convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
    }

    void textRecordFields()
    {
        TextBox box;
        QCOMPARE(box.text(), TextBox::defaultText());
        QVERIFY(TextBox::defaultText().startsWith(QStringLiteral("<p>")));
        TextBoxVOPtr r = text("t", QString(), 5, 6);
        r->ownerId = QStringLiteral("u1");
        r->ownerName = QStringLiteral("Анна");
        box.SetShapeData(r);
        // A zero size keeps 200 x 70; an empty text reads back as the default paragraph.
        QCOMPARE(box.size(), QSizeF(200, 70));
        const TextBoxVOPtr described = qSharedPointerObjectCast<TextBoxVO>(box.GetShapeData());
        QVERIFY(described);
        QCOMPARE(described->text, TextBox::defaultText());
        QCOMPARE(described->ID, QStringLiteral("t"));
        QCOMPARE(described->ownerName, QStringLiteral("Анна"));
        QCOMPARE(described->shapeClassName, TextBox::kShapeClassName);
        QCOMPARE(described->x, 5.0);
        QCOMPARE(box.property("toolTip").toString(), QStringLiteral("Анна"));
        // A later record changes text and owner, not the view.
        TextBoxVOPtr later = text("t", QStringLiteral("<p>new</p>"));
        later->ownerName = QStringLiteral("Борис");
        later->width = 300;
        box.SetShapeData(later);
        QCOMPARE(box.text(), QStringLiteral("<p>new</p>"));
        QCOMPARE(box.textElement()->plainText(), QStringLiteral("new"));
        QCOMPARE(box.property("toolTip").toString(), QStringLiteral("Борис"));
        QCOMPARE(box.textElement()->size(), QSizeF(300, 70));
        // A record of another kind is not this view's.
        box.SetShapeData(vector("t", SVGShape::RECTANGLE, 90, 90));
        QCOMPARE(box.x(), 0.0);
    }

    void serverHtmlAsRichText_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("rich");
        QTest::newRow("paragraph") << "<p>a</p>"
                                   << "<p>a</p>";
        QTest::newRow("service markup")
            << "<TEXTFORMAT LEADING=\"2\"><P ALIGN=\"CENTER\"><FONT FACE=\"Arial\" SIZE=\"18\" COLOR=\"#FF0000\">x</FONT></P></TEXTFORMAT>"
            << "<p align=\"center\"><span style=\"color:#FF0000;font-size:18px;font-family:'Arial'\">x</span></p>";
        QTest::newRow("bold italic underline") << "<b>1</b><i>2</i><u>3</u><br>4"
                                               << "<b>1</b><i>2</i><u>3</u><br/>4";
        QTest::newRow("script as text") << "<script>alert(1)</script>"
                                        << "&lt;script&gt;alert(1)&lt;/script&gt;";
        QTest::newRow("image as text") << "<img src=\"http://x/y.png\">"
                                       << "&lt;img src=&quot;http://x/y.png&quot;&gt;";
        QTest::newRow("link as text") << "<a href=\"javascript:x\">k</a>"
                                      << "&lt;a href=&quot;javascript:x&quot;&gt;k&lt;/a&gt;";
        QTest::newRow("bad attribute values dropped")
            << "<font color=\"red;background:url(x)\" size=\"9999\" face=\"a'b\">t</font>"
            << "<span>t</span>";
        QTest::newRow("event attribute ignored") << "<p onclick=\"x\" align=\"left\">t</p>"
                                                 << "<p align=\"left\">t</p>";
        QTest::newRow("unclosed closed") << "<b><i>t"
                                         << "<b><i>t</i></b>";
        QTest::newRow("crossed closes inner") << "<b><i>t</b>u</i>"
                                              << "<b><i>t</i></b>u&lt;/i&gt;";
        QTest::newRow("entities") << "&lt;b&gt; &amp; &#65; &x"
                                  << "&lt;b&gt; &amp; &#65; &amp;x";
        QTest::newRow("stray brackets") << "1 < 2 > 0"
                                        << "1 &lt; 2 &gt; 0";
        QTest::newRow("style tag as text") << "<style>p{}</style>"
                                           << "&lt;style&gt;p{}&lt;/style&gt;";
    }
    void serverHtmlAsRichText()
    {
        QFETCH(QString, html);
        QFETCH(QString, rich);
        QCOMPARE(textboxhtml::toRichText(html), rich);
    }

    void markupInATextShowsAsText()
    {
        TextBox box;
        box.SetShapeData(text("t", QStringLiteral("<p><img src=\"x.png\">&lt;b&gt;</p>")));
        QCOMPARE(box.textElement()->plainText(), QStringLiteral("<img src=\"x.png\"><b>"));
        // The record keeps the text as received.
        QCOMPARE(qSharedPointerObjectCast<TextBoxVO>(box.GetShapeData())->text,
                 QStringLiteral("<p><img src=\"x.png\">&lt;b&gt;</p>"));
    }

    void tapStopsAtTheViewAndShowsTheOwner()
    {
        QQuickWindow window;
        window.resize(400, 300);
        WhiteBoard board;
        board.setSize(QSizeF(400, 300));
        board.setParentItem(window.contentItem());
        // What lies under the whiteboard must not see the tap.
        int pressesBelow = 0;
        struct Catcher : QQuickItem
        {
            int *count;
            explicit Catcher(int *c)
                : count(c)
            {
                setAcceptedMouseButtons(Qt::LeftButton);
            }
            void mousePressEvent(QMouseEvent *e) override
            {
                ++*count;
                e->accept();
            }
        } catcher(&pressesBelow);
        catcher.setSize(QSizeF(400, 300));
        catcher.setParentItem(window.contentItem());
        catcher.setZ(-1);
        BindableList list;
        TextBoxVOPtr r = text("t", QStringLiteral("<p>x</p>"), 50, 50);
        r->ownerName = QStringLiteral("Анна");
        list.addItem(v(r));
        board.setShapes(&list);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Shape *view = board.shapeViews().at(0);
        QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(100, 80));
        QCOMPARE(pressesBelow, 0);
        QVERIFY(view->hasActiveFocus());
        QCOMPARE(board.hoveredShape(), view);
        QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(350, 250));
        QCOMPARE(pressesBelow, 1);
    }

    void pictureAtItsNaturalSize_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("no size") << 0.0 << 0.0 << QSizeF(320, 200);
        QTest::newRow("width only") << 100.0 << 0.0 << QSizeF(100, 200);
        QTest::newRow("both") << 64.0 << 48.0 << QSizeF(64, 48);
    }
    void pictureAtItsNaturalSize()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(QSizeF, size);
        ImageShape shape;
        shape.SetShapeData(image("i", "p-320x200", width, height));
        QVERIFY(!shape.picture());
        QQuickItem layer;
        shape.setParentItem(&layer);
        QVERIFY(shape.picture());
        QTRY_VERIFY_WITH_TIMEOUT(shape.loaded(), 15000);
        QCOMPARE(shape.size(), size);
        QCOMPARE(shape.picture()->size(), size);
        QVERIFY(shape.picture()->smooth());
        const ImageVOPtr described = qSharedPointerObjectCast<ImageVO>(shape.GetShapeData());
        QCOMPARE(described->fileID, QStringLiteral("p-320x200"));
        QVERIFY(described->source.isNull());
        QCOMPARE(described->shapeClassName, ImageShape::kShapeClassName);
    }

    void pictureLoadsOnceFromTheFilePage()
    {
        const int before = m_server.requests().size();
        ImageShape shape;
        shape.SetShapeData(image("i", "a&b=c"));
        QQuickItem layer;
        shape.setParentItem(&layer);
        QTRY_VERIFY_WITH_TIMEOUT(shape.loaded(), 15000);
        // The id travels as one query value.
        QCOMPARE(m_server.requests().mid(before), QStringList({"a&b=c"}));
        QCOMPARE(shape.size(), QSizeF(30, 20));
        // A later record with another file keeps the picture; the record reports the new id.
        shape.SetShapeData(image("i", "other", 0, 0));
        QTest::qWait(200);
        QCOMPARE(m_server.requests().size(), before + 1);
        QCOMPARE(shape.picture()->image().pixelColor(0, 0), QColor(Qt::blue));
        QCOMPARE(qSharedPointerObjectCast<ImageVO>(shape.GetShapeData())->fileID, QStringLiteral("other"));
    }

    // A missing picture, and one whose header states a side beyond what the client decodes.
    void missingPictureLeavesTheShapeEmpty_data()
    {
        QTest::addColumn<QString>("fileId");
        QTest::newRow("missing") << "nothing-here";
        QTest::newRow("4097 wide") << "p-4097x2";
        QTest::newRow("4097 high") << "p-2x4097";
    }
    void missingPictureLeavesTheShapeEmpty()
    {
        QFETCH(QString, fileId);
        ImageShape shape;
        shape.SetShapeData(image("i", fileId));
        QSignalSpy failed(&shape, &ImageShape::loadFailed);
        QQuickItem layer;
        shape.setParentItem(&layer);
        QTRY_VERIFY_WITH_TIMEOUT(failed.count() == 1, 15000);
        QVERIFY(!shape.loaded());
        QCOMPARE(shape.size(), QSizeF(0, 0));
    }

    void videoQualityList_data()
    {
        QTest::addColumn<QString>("names");
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<int>("quality");
        QTest::newRow("720p") << "720p" << QList<int>{320, 480, 720} << 480;
        QTest::newRow("320p") << "320p" << QList<int>{320} << 320;
        QTest::newRow("1080p;320p") << "1080p;320p" << QList<int>{320, 480, 720, 1080} << 480;
        QTest::newRow("480p") << "480p" << QList<int>{320, 480} << 480;
        QTest::newRow("480p;720p") << "480p;720p" << QList<int>{320, 480, 720} << 480;
        QTest::newRow("none known") << "240p" << QList<int>{} << 320;
        QTest::newRow("empty") << "" << QList<int>{} << 320;
    }
    void videoQualityList()
    {
        QFETCH(QString, names);
        QFETCH(QList<int>, values);
        QFETCH(int, quality);
        OnlineVideo view;
        view.SetShapeData(video("v", names));
        RtmpVideoPlayer *player = view.videoPlayer();
        QList<int> offered;
        for (const QVariant &e : player->qualityDP().toList())
            offered << e.toMap().value(QStringLiteral("value")).toInt();
        QCOMPARE(offered, values);
        QCOMPARE(player->quality(), quality);
        QVERIFY(!player->autoPlay());
        QCOMPARE(player->fileName(), QStringLiteral("lecture"));
        QVERIFY(!player->switching());
        QCOMPARE(player->currentUrl(),
                 QStringLiteral("http://127.0.0.1:9/media/lecture_%1p.mp4").arg(quality));
    }

    // The view hands the player the portal's address, so a relative file is the portal's.
    void relativeVideoSourceIsThePortals()
    {
        OnlineVideo view;
        VideoVOPtr record = video("v", "320p");
        record->source = QStringLiteral("media/lecture.mp4");
        view.SetShapeData(record);
        QCOMPARE(view.videoPlayer()->playedAddress(),
                 QUrl(m_server.baseUrl() + QStringLiteral("/media/lecture_320p.mp4")));
    }

    void laterVideoRecordKeepsThePlayersSource()
    {
        OnlineVideo view;
        view.SetShapeData(video("v", "720p"));
        VideoVOPtr later = video("v", "320p", false, 12);
        later->source = QStringLiteral("http://127.0.0.1:9/other/talk.mp4");
        view.SetShapeData(later);
        QCOMPARE(view.videoPlayer()->fileName(), QStringLiteral("lecture"));
        QCOMPARE(view.videoPlayer()->quality(), 480);
        const VideoVOPtr described = qSharedPointerObjectCast<VideoVO>(view.GetShapeData());
        QCOMPARE(described->source, later->source);
        QCOMPARE(described->quality, QStringLiteral("320p"));
        QCOMPARE(view.position(), 12.0);
    }

    // A manager's view: reports of positions, and no report of a state change while the
    // connection is down. Presses on a shown player are tst_onlinevideo's.
    void managersReports()
    {
        DataLocator *model = DataLocator::getInstance();
        auto user = UserPtr::create();
        user->ID = QStringLiteral("me");
        user->setIsManager(true);
        model->setUser(user);
        VideoReports reports;
        QList<VideoVOPtr> &updates = reports.updates;
        QList<VideoVOPtr> &times = reports.times;

        QQmlEngine engine;
        QQmlComponent c(&engine);
        c.setData("import QtQuick\nimport Zelvane.Presentation\nWhiteBoard { width: 640; height: 480 }",
                  QUrl(QStringLiteral("qrc:/board.qml")));
        QScopedPointer<WhiteBoard> board(qobject_cast<WhiteBoard *>(c.create()));
        QVERIFY2(board, qPrintable(c.errorString()));
        BindableList list;
        VideoVOPtr first = video("v", "480p", false, 0);
        first->ownerId = QStringLiteral("someone");
        list.addItem(v(first));
        board->setShapes(&list);
        auto *view = qobject_cast<OnlineVideo *>(board->shapeViews().at(0));
        QVERIFY(view && view->reporting());
        QVERIFY(view->videoPlayer()->videoDisplay());

        // Time notices: only every sixth counts, and only from the owner's view.
        for (int i = 0; i < 6; ++i)
            view->onPlayerTimeChange();
        QCOMPARE(times.size(), 0);
        QCOMPARE(view->timeCounter(), 0u);
        view->setOwnerId(QStringLiteral("me"));
        for (int i = 0; i < 5; ++i)
            view->onPlayerTimeChange();
        QCOMPARE(times.size(), 0);
        view->onPlayerTimeChange();
        QCOMPARE(times.size(), 1);
        QCOMPARE(times.at(0)->ID, QStringLiteral("v"));

        // A state change that differs from the view's playing flag is reported only while
        // connected; the player here is not playing, and the view thinks it is.
        VideoVOPtr playingRecord = video("v", "480p", true, 0);
        playingRecord->ownerId = QStringLiteral("someone");
        list.setItemAt(v(playingRecord), 0);
        QVERIFY(view->playing());
        QCOMPARE(view->ownerId(), QStringLiteral("someone"));
        view->onPlayerStateChange(QStringLiteral("paused"));
        QCOMPARE(updates.size(), 0);
        QVERIFY(view->playing());

        model->setUser(UserPtr());
    }

private:
    PictureServer m_server;
};

ZV_TEST_MAIN(TestShapeViews)
#include "tst_shapeviews.moc"
