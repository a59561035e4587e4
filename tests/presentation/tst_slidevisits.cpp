// Slide jumps on a shown whiteboard: the views of a slide left behind wait out of sight while
// the slide holds its records, come back as they were drawn on a revisit, stay within their
// bounds, and leave the pictures' budget to the slide shown.

#include "PictureServer.h"
#include "ShapeRecords.h"
#include "TestMain.h"
#include "framework/BindableList.h"
#include "model/DataLocator.h"
#include "presentation/RichTextItem.h"
#include "presentation/WhiteBoard.h"

#include <QPainter>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>

Q_IMPORT_QML_PLUGIN(Zelvane_PresentationPlugin)
Q_IMPORT_QML_PLUGIN(Zelvane_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Zelvane_ModelPlugin)

using namespace records;

namespace {

// A slide as the model holds it: its records live beside the list the whiteboard follows.
using SlideRecords = QList<ShapeVOPtr>;

// Shapes of every kept kind over the slide's picture, some overlapping, a free line among them.
SlideRecords mixedSlide(const QString &name, int shift)
{
    SlideRecords out;
    ImageVOPtr picture = image(name + QStringLiteral("-picture"), QStringLiteral("slide"), 320, 200);
    picture->x = 200 + shift / 2;
    picture->y = 120;
    out << picture;
    for (int i = 0; i < 6; ++i) {
        SVGVOPtr v = vector(QStringLiteral("%1-v%2").arg(name).arg(i),
                            i % 2 ? SVGShape::ELLIPSE : SVGShape::STAR, 20 + 60 * i + shift, 30 + 25 * i, 80,
                            60);
        v->fillStartColor = 0x203040 * (i + 1) + shift;
        out << v;
    }
    SVGVOPtr line = curve(name + QStringLiteral("-line"), {{0, 0}, {120, 40}, {60, 110}, {200, 90}}, 200, 110,
                          3);
    line->x = 420 + shift / 3;
    line->y = 330;
    out << line;
    for (int i = 0; i < 3; ++i) {
        TextBoxVOPtr t = text(
            QStringLiteral("%1-t%2").arg(name).arg(i),
            QStringLiteral("<P><FONT SIZE=\"18\" COLOR=\"#%1\"><B>%2</B> пункт %3</FONT></P>")
                .arg(i % 2 ? QStringLiteral("AA2200") : QStringLiteral("0022AA"), name)
                .arg(i),
            40 + 90 * i + shift, 200 + 30 * i);
        t->width = 180;
        t->height = 50;
        out << t;
    }
    return out;
}

QStringList cids(const QList<Shape *> &views)
{
    QStringList out;
    for (Shape *view : views)
        out << view->cid();
    return out;
}

struct Stage
{
    QQuickWindow window;
    WhiteBoard *board = nullptr;
    BindableList list;

    explicit Stage(double scale = 1.25)
    {
        window.resize(900, 600);
        // Scaled from outside: a zoom of the whiteboard itself lets its waiting views go once
        // it has settled.
        auto *zoom = new QQuickItem(window.contentItem());
        zoom->setTransformOrigin(QQuickItem::TopLeft);
        zoom->setScale(scale);
        board = new WhiteBoard(zoom);
        board->setSize(QSizeF(720, 480));
        board->setShapes(&list);
        window.show();
    }

    // As the slide jump command does: the list emptied, then the slide's very records.
    void jump(const SlideRecords &slide)
    {
        list.removeAll();
        for (const ShapeVOPtr &r : slide)
            list.addItem(vo::toVariant(r));
    }

    // Until every text box and picture shows its picture; then the frame grabbed.
    QImage settled()
    {
        const bool drawn = QTest::qWaitFor(
            [this] {
                const QList<Shape *> views = board->shapeViews();
                return std::all_of(views.cbegin(), views.cend(), [](Shape *view) {
                    if (auto *picture = qobject_cast<ImageShape *>(view))
                        return picture->loaded();
                    auto *box = qobject_cast<TextBox *>(view);
                    return !box || !box->textElement()->image().isNull();
                });
            },
            10000);
        return drawn ? window.grabWindow() : QImage();
    }
};

qint64 parkedPixels(const WhiteBoard &board)
{
    qint64 pixels = 0;
    for (Shape *view : board.parkedViews())
        pixels += view->pictureArea();
    return pixels;
}

} // namespace

class TestSlideVisits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_server.serveAsPortal();
        QImage picture(320, 200, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QPainter painter(&picture);
        painter.fillRect(40, 30, 120, 80, Qt::yellow);
        painter.end();
        m_server.addPicture(QStringLiteral("slide"), picture);
    }

    // Back on a slide, its views are the ones shown before, in their order, and the screen is
    // what the first visit showed, its picture not asked for again; the slide left waits
    // unseen and takes no taps.
    void revisitShowsTheViewsOfTheFirstVisit()
    {
        Stage stage;
        QVERIFY(QTest::qWaitForWindowExposed(&stage.window));
        const SlideRecords a = mixedSlide("A", 0), b = mixedSlide("B", 300);
        stage.jump(a);
        const QImage first = stage.settled();
        QVERIFY(!first.isNull());
        const QList<Shape *> firstViews = stage.board->shapeViews();

        stage.jump(b);
        QVERIFY(!stage.settled().isNull());
        QCOMPARE(stage.board->parkedViews(), firstViews);
        // Where a star of the slide left lay (its centre) and nothing of this slide lies.
        QCOMPARE(stage.board->hoveredShape(), nullptr);
        const QPointF spot = firstViews.at(1)->mapToScene(QPointF(40, 30));
        QTest::mouseClick(&stage.window, Qt::LeftButton, Qt::NoModifier, spot.toPoint());
        QCOMPARE(stage.board->hoveredShape(), nullptr);

        const QList<Shape *> secondViews = stage.board->shapeViews();
        const qsizetype asked = m_server.requests().size();
        stage.jump(a);
        const QImage again = stage.settled();
        QCOMPARE(m_server.requests().size(), asked);
        QCOMPARE(stage.board->shapeViews(), firstViews);
        QCOMPARE(cids(stage.board->shapeViews()), cids(firstViews));
        QCOMPARE(stage.board->parkedViews(), secondViews);
        QCOMPARE(again, first);

        // A tap on the star now reaches it.
        QTest::mouseClick(&stage.window, Qt::LeftButton, Qt::NoModifier, spot.toPoint());
        QCOMPARE(stage.board->hoveredShape(), firstViews.at(1));
        if (qEnvironmentVariableIsSet("ZV_SLIDE_SHOTS")) {
            first.save(qEnvironmentVariable("ZV_SLIDE_SHOTS") + QStringLiteral("/first.png"));
            again.save(qEnvironmentVariable("ZV_SLIDE_SHOTS") + QStringLiteral("/again.png"));
        }
    }

    // A view that was given a changed record shows no longer what it was built from: the
    // revisit builds the changed record's view anew, as a first visit would.
    void changedRecordIsBuiltAnew()
    {
        Stage stage;
        QVERIFY(QTest::qWaitForWindowExposed(&stage.window));
        SlideRecords a = mixedSlide("A", 0);
        stage.jump(a);
        QVERIFY(!stage.settled().isNull());
        auto *star = qobject_cast<SVGShape *>(stage.board->shapeViews().at(1));
        QVERIFY(star);
        const QString builtFrom = star->svgSource();
        // As the update command does: a new record in the slide and in the list.
        SVGVOPtr changed = vector(a.at(1)->ID, SVGShape::HEXAGON, 30, 40, 90, 70);
        changed->fillStartColor = 0x11CC44;
        a[1] = changed;
        stage.list.setItemAt(vo::toVariant(changed), 1);
        QCOMPARE(star->svgSource(), builtFrom);

        stage.jump(mixedSlide("B", 300));
        stage.jump(a);
        auto *back = qobject_cast<SVGShape *>(stage.board->shapeViews().at(1));
        QVERIFY(back);
        SVGShape fresh;
        fresh.SetShapeData(changed);
        QCOMPARE(back->svgSource(), fresh.svgSource());
        QVERIFY(back->svgSource() != builtFrom);
    }

    // Views whose records no slide holds any longer can never come back: they go.
    void viewsOfRecordsGoneAreDeleted()
    {
        Stage stage;
        QVERIFY(QTest::qWaitForWindowExposed(&stage.window));
        auto a = std::make_unique<SlideRecords>(mixedSlide("A", 0));
        stage.jump(*a);
        QVERIFY(!stage.settled().isNull());
        QList<QPointer<Shape>> views;
        for (Shape *view : stage.board->shapeViews())
            views << view;
        const SlideRecords b = mixedSlide("B", 300);
        stage.jump(b);
        QCOMPARE(stage.board->parkedViews().size(), views.size());

        // The presentation closed: the slide's records are freed; the next change lets go.
        a.reset();
        stage.jump(b);
        QCOMPARE(stage.board->shapeViews().size(), b.size());
        QVERIFY(stage.board->parkedViews().isEmpty());
        QTRY_VERIFY(
            std::all_of(views.cbegin(), views.cend(), [](const QPointer<Shape> &v) { return v.isNull(); }));
    }

    // Waiting views hold at most one slide's worth of views, points and pixels; the oldest go
    // first, and a zoom, for which they are drawn at the wrong scale, lets all go.
    void waitingViewsAreBounded_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("views") << "views";
        QTest::newRow("points") << "points";
        QTest::newRow("pixels") << "pixels";
    }
    void waitingViewsAreBounded()
    {
        QFETCH(QString, kind);
        Stage stage(1.0);
        QVERIFY(QTest::qWaitForWindowExposed(&stage.window));
        auto slide = [&kind](int n) {
            SlideRecords out;
            if (kind == "views") {
                for (int i = 0; i < WhiteBoard::kMaxParkedViews * 3 / 4; ++i)
                    out << vector(QStringLiteral("s%1-%2").arg(n).arg(i), SVGShape::RECTANGLE, i % 700, n, 10,
                                  10);
            } else if (kind == "points") {
                const qsizetype lines = WhiteBoard::kMaxParkedPoints / shapegeometry::kMaxPoints * 3 / 4;
                for (qsizetype i = 0; i < lines; ++i) {
                    QList<QPointF> points;
                    for (qsizetype p = 0; p < shapegeometry::kMaxPoints; ++p)
                        points << QPointF(p % 300, (p * 7) % 200);
                    out << curve(QStringLiteral("c%1-%2").arg(n).arg(i), points, 300, 200, 1);
                }
            } else {
                // Texts filling about three quarters of the budget of shown pictures.
                const qint64 each = 500 * 400;
                for (qint64 i = 0; i < shapegeometry::kPictureBudget * 3 / 4 / each; ++i) {
                    TextBoxVOPtr t = text(QStringLiteral("t%1-%2").arg(n).arg(i),
                                          QStringLiteral("<P>Слайд %1, текст %2</P>").arg(n).arg(i), 0, 0);
                    t->width = 500;
                    t->height = 400;
                    out << t;
                }
            }
            return out;
        };
        const SlideRecords slides[3] = {slide(0), slide(1), slide(2)};
        QList<QPointer<Shape>> firstViews;
        for (const SlideRecords &s : slides) {
            stage.jump(s);
            QVERIFY(!stage.settled().isNull());
            if (firstViews.isEmpty()) {
                for (Shape *view : stage.board->shapeViews())
                    firstViews << view;
            }
            const QList<Shape *> parked = stage.board->parkedViews();
            QVERIFY(parked.size() <= WhiteBoard::kMaxParkedViews);
            QVERIFY(parkedPixels(*stage.board) <= WhiteBoard::kMaxParkedPixels);
            qsizetype points = 0;
            for (Shape *view : parked) {
                if (auto *line = qobject_cast<SVGShape *>(view))
                    points += line->points.size();
            }
            QVERIFY(points <= WhiteBoard::kMaxParkedPoints);
        }
        // The slide before the one shown waits whole, the newest; of the first one, what did not
        // fit is deleted.
        QStringList left;
        for (const ShapeVOPtr &r : slides[1])
            left << r->ID;
        const QStringList parked = cids(stage.board->parkedViews());
        QCOMPARE(parked.mid(parked.size() - left.size()), left);
        QVERIFY(parked.size() < left.size() + firstViews.size());
        QTRY_COMPARE(std::count_if(firstViews.cbegin(), firstViews.cend(),
                                   [](const QPointer<Shape> &v) { return !v.isNull(); }),
                     parked.size() - left.size());

        stage.board->setTransformOrigin(QQuickItem::TopLeft);
        stage.board->setScale(1.5);
        QTRY_VERIFY(stage.board->parkedViews().isEmpty());
    }

    // The texts of the slide jumped to are drawn at full resolution even when they and those
    // of the slide left would pass the budget of pictures together: the slide left, kept for
    // a revisit or deleted, holds none of it.
    void slideShownHasTheWholePictureBudget_data()
    {
        QTest::addColumn<bool>("slidesKept");
        QTest::newRow("slides hold their records") << true;
        QTest::newRow("records freed with the list") << false;
    }
    void slideShownHasTheWholePictureBudget()
    {
        QFETCH(bool, slidesKept);
        const double scale = 1.5;
        Stage stage(scale);
        QVERIFY(QTest::qWaitForWindowExposed(&stage.window));
        // Each slide's texts take five eighths of the budget.
        const QSizeF box(400, 300);
        const qint64 each = qint64(std::ceil(box.width() * scale)) * qint64(std::ceil(box.height() * scale));
        auto slide = [&](int n) {
            SlideRecords out;
            for (qint64 i = 0; i < shapegeometry::kPictureBudget * 5 / 8 / each; ++i) {
                TextBoxVOPtr t = text(QStringLiteral("t%1-%2").arg(n).arg(i),
                                      QStringLiteral("<P>Слайд %1, текст %2</P>").arg(n).arg(i), 0, 0);
                t->width = box.width();
                t->height = box.height();
                out << t;
            }
            return out;
        };
        std::unique_ptr<SlideRecords> slides[2] = {std::make_unique<SlideRecords>(slide(0)),
                                                   std::make_unique<SlideRecords>(slide(1))};
        for (auto &s : slides) {
            stage.jump(*s);
            if (!slidesKept)
                s.reset(); // only the list held the records
            QVERIFY(!stage.settled().isNull());
            for (Shape *view : stage.board->shapeViews()) {
                const QImage picture = qobject_cast<TextBox *>(view)->textElement()->image();
                QCOMPARE(qint64(picture.width()) * picture.height(), each);
            }
        }
    }

private:
    PictureServer m_server;
};

ZV_TEST_MAIN(TestSlideVisits)
#include "tst_slidevisits.moc"
