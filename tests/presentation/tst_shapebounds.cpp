// Shape records with numbers no real room sends: what the whiteboard's views take of them,
// and what their pictures, drawings and counts are held to.

#include "ShapeRecords.h"
#include "TestMain.h"
#include "framework/BindableList.h"
#include "presentation/RichTextItem.h"
#include "presentation/WhiteBoard.h"
#include "vo/graphics/ShapeGeometry.h"
#include "vo/graphics/PointVO.h"

#include <QQuickWindow>

#include <limits>

using namespace records;

namespace {

// Feeds NaN, infinities, huge numbers and oversized point lists into shape records and checks what
// comes out at three levels: shapegeometry::sanitize alone, single views given a record directly,
// and a WhiteBoard bound to a list. The limits are read from the shapegeometry constants, so the
// expected values follow when a constant changes. withField and manyPoints make the extreme
// records, and bounded is the common check of a view's geometry. The class has no members, so the
// tests do not depend on their order.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The isfinite test is needed for NaN, because a comparison with NaN is false and would let it
// through the limit. Position and rotation may be negative, so only the sizes are also held to
// zero or more.
bool bounded(const QQuickItem &item)
{
    for (const double v : {item.x(), item.y(), item.width(), item.height(), item.rotation()}) {
        if (!std::isfinite(v) || std::abs(v) > shapegeometry::kMaxSize)
            return false;
    }
    return item.width() >= 0 && item.height() >= 0;
}

// Changes the given record in place and returns the same pointer, so a record must not be reused
// for another case. The two fields named here are written through SVGVO and need a record of that
// type, as the cast gives null for others. The rest go through the property system by name.
ShapeVOPtr withField(ShapeVOPtr record, const QString &field, double v)
{
    if (field == "lineWidth")
        qSharedPointerObjectCast<SVGVO>(record)->lineWidth = v;
    else if (field == "opacity")
        qSharedPointerObjectCast<SVGVO>(record)->opacity = v;
    else
        record->setProperty(field.toLatin1(), v);
    return record;
}

// Builds a zigzag: x runs from 0 to 399 and starts again, y is 0 at even and 300 at odd indexes.
// Point 401 is therefore (1, 300), and two neighbouring points are never equal.
SVGVOPtr manyPoints(const QString &id, qsizetype count)
{
    SVGVOPtr r = vector(id, SVGShape::CURVE, 0, 0, 400, 300);
    r->points.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        auto p = PointVOPtr::create();
        p->x = double(i % 400);
        p->y = i % 2 ? 300 : 0;
        r->points.append(p);
    }
    return r;
}

} // namespace

class TestShapeBounds : public QObject
{
    Q_OBJECT

private slots:
    void recordFieldsKeptDrawable_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("given");
        QTest::addColumn<double>("kept");
        const double max = shapegeometry::kMaxSize;
        QTest::newRow("x NaN") << "x" << kNaN << 0.0;
        // An infinity is treated like NaN and becomes 0, while a finite number that is too large,
        // such as 1e308 below, is brought to the nearest limit.
        QTest::newRow("x -Infinity") << "x" << -kInf << 0.0;
        QTest::newRow("y 1e308") << "y" << 1e308 << max;
        QTest::newRow("y -1e308") << "y" << -1e308 << -max;
        QTest::newRow("width NaN") << "width" << kNaN << 0.0;
        QTest::newRow("width Infinity") << "width" << kInf << 0.0;
        QTest::newRow("width -40") << "width" << -40.0 << 0.0;
        // The smallest positive double is kept as it is: a size has no lower limit above zero.
        QTest::newRow("width 5e-324") << "width" << 5e-324 << 5e-324;
        QTest::newRow("height 1e9") << "height" << 1e9 << max;
        QTest::newRow("rotation 1e308") << "rotation" << 1e308 << std::fmod(1e308, 360.0);
        // The remainder keeps its sign: -725 is two full turns and -5 degrees, and it is not
        // turned into 355.
        QTest::newRow("rotation -725") << "rotation" << -725.0 << -5.0;
        QTest::newRow("rotation NaN") << "rotation" << kNaN << 0.0;
        QTest::newRow("lineWidth NaN") << "lineWidth" << kNaN << 0.0;
        QTest::newRow("lineWidth 1e308") << "lineWidth" << 1e308 << shapegeometry::kMaxLineWidth;
        QTest::newRow("opacity Infinity") << "opacity" << kInf << 0.0;
        QTest::newRow("opacity 7") << "opacity" << 7.0 << 1.0;
    }
    // Every number of a record comes out finite and within its bound; a changed one is named.
    void recordFieldsKeptDrawable()
    {
        QFETCH(QString, field);
        QFETCH(double, given);
        QFETCH(double, kept);
        // A star is used because its record is an SVGVO and so has all the tested fields. The
        // other numbers are ordinary ones, so only the tested field can be reported.
        const ShapeVOPtr record = withField(vector("s", SVGShape::STAR, 10, 20, 30, 40), field, given);
        // Corrects the record in place and returns one text for each change.
        const QStringList changed = shapegeometry::sanitize(*record);
        const double now = field == "lineWidth" ? qSharedPointerObjectCast<SVGVO>(record)->lineWidth
            : field == "opacity"                ? qSharedPointerObjectCast<SVGVO>(record)->opacity
                                                : record->property(field.toLatin1()).toDouble();
        QCOMPARE(now, kept);
        // NaN is not equal to anything, itself included, so those rows count as changed, while a
        // row such as width 5e-324 expects no report.
        QCOMPARE(changed.size(), given == kept ? 0 : 1);
        // The space after the name makes sure that the whole field name matches and not just its
        // beginning.
        if (!changed.isEmpty())
            QVERIFY2(changed.first().startsWith(field + u' '), qPrintable(changed.first()));
        // A second pass must find nothing left to change, so corrected values have to lie within
        // the limits themselves.
        QVERIFY(shapegeometry::sanitize(*record).isEmpty());
    }

    // Points without numbers go, those far out come within the bound, and no more than the
    // bound are kept.
    void freeLinePointsKeptDrawable()
    {
        // 500 points too many. The next lines spoil three of them: index 1 has no usable x, index
        // 2 is a null pointer and index 3 lies too far out.
        SVGVOPtr r = manyPoints("c", shapegeometry::kMaxPoints + 500);
        r->points[1]->x = kNaN;
        r->points[2].reset();
        r->points[3]->x = 1e12;
        const QStringList changed = shapegeometry::sanitize(*r);
        // Two points go because they are unusable, and the remaining 498 over the limit are cut.
        QCOMPARE(r->points.size(), shapegeometry::kMaxPoints);
        // The fourth point, brought within the bound, is now the second.
        QCOMPARE(r->points.at(1)->x, shapegeometry::kMaxPosition);
        // Index 3 is odd, so its y was 300. Finding it here shows that this is the old fourth
        // point with only its x changed.
        QCOMPARE(r->points.at(1)->y, 300.0);
        // 500 points are gone, yet there are three reports, so they are not written point by
        // point.
        QCOMPARE(changed.size(), 3);
        QVERIFY(shapegeometry::sanitize(*r).isEmpty());
    }

    // Each kind of view given numbers that are no numbers or out of all reach keeps a finite,
    // bounded geometry, whatever reaches it without the commands' clamp.
    void viewsKeepBoundedGeometry_data()
    {
        QTest::addColumn<ShapeVOPtr>("record");
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("value");
        // Five fields by five values by four kinds of record gives 100 rows. Each row builds its
        // own record, since withField changes it in place.
        for (const char *field : {"x", "y", "width", "height", "rotation"}) {
            for (const double v : {kNaN, kInf, -kInf, 1e308, -1e308}) {
                const QString row = QStringLiteral("%1 %2").arg(QLatin1String(field)).arg(v);
                // The cast to ShapeVOPtr is required, because Qt Test accepts only data of exactly
                // the column's type.
                QTest::addRow("star %s", qPrintable(row))
                    << ShapeVOPtr(vector("s", SVGShape::STAR, 10, 10, 50, 50)) << field << v;
                QTest::addRow("free line %s", qPrintable(row))
                    << ShapeVOPtr(curve("c", {{0, 0}, {30, 40}}, 50, 50, 2)) << field << v;
                QTest::addRow("text %s", qPrintable(row))
                    << ShapeVOPtr(text("t", QStringLiteral("<p>x</p>"), 5, 5)) << field << v;
                QTest::addRow("picture %s", qPrintable(row))
                    << ShapeVOPtr(image("p", "f", 100, 100)) << field << v;
            }
        }
    }
    void viewsKeepBoundedGeometry()
    {
        QFETCH(ShapeVOPtr, record);
        QFETCH(QString, field);
        QFETCH(double, value);
        // The view class is chosen by the record's class name, as on a whiteboard. The view has no
        // parent, so the pointer here owns it.
        std::unique_ptr<Shape> view(WhiteBoard::createView(record->shapeClassName));
        view->SetShapeData(withField(record, field, value));
        QVERIFY2(bounded(*view),
                 qPrintable(QStringLiteral("%1,%2 %3x%4 %5")
                                .arg(view->x())
                                .arg(view->y())
                                .arg(view->width())
                                .arg(view->height())
                                .arg(view->rotation())));
        // The model holds its own copy of the geometry numbers, so it is checked apart from the
        // item.
        const ShapeDataModel *m = view->model();
        for (const double v : {m->x(), m->y(), m->width(), m->height(), m->rotation()})
            QVERIFY(std::isfinite(v) && std::abs(v) <= shapegeometry::kMaxSize);
        // Draw changes the size from a point instead of a record, so it is a second way for bad
        // numbers to come in. In tst_shapegeometry, Draw(140, 140) shrinks a box at (100, 100)
        // until it no longer covers (150, 150).
        view->Draw(-1e308, kNaN);
        QVERIFY(bounded(*view));
    }

    // A free line draws at most its bound of points, however many the record holds.
    void freeLineDrawsBoundedPoints()
    {
        SVGShape shape;
        shape.SetShapeData(manyPoints("c", 200000));
        const auto drawing = shape.svgDrawing()->document();
        QVERIFY(drawing);
        QVERIFY(!shape.svgSource().isEmpty());
        // The length of the text stands in for the number of points, with 40 characters allowed
        // for each point within the limit.
        QVERIFY(shape.svgSource().size() < 40 * shapegeometry::kMaxPoints);
    }

    // A huge text box shown at a large zoom is drawn into a picture of bounded size, and many
    // large ones together stay within the pictures' budget.
    void picturesBoundedInPixels()
    {
        QQuickWindow window;
        window.resize(400, 300);
        auto *area = new QQuickItem(window.contentItem());
        // At scale 4 the 30000 box would need 120000 pixels a side at full sharpness. Each of the
        // twelve 600 boxes would need 2400 by 2400, about 69 million pixels together.
        area->setScale(4);
        TextBoxVOPtr huge = text("t", QStringLiteral("<p>Задача</p>"));
        huge->width = 30000;
        huge->height = 30000;
        // Declared after the window and so destroyed before it. setParentItem does not take
        // ownership of this box or of those in the list.
        TextBox box;
        box.SetShapeData(huge);
        box.setParentItem(area);
        // QList needs elements that can be copied, which rules out unique_ptr.
        QList<std::shared_ptr<TextBox>> others;
        for (int i = 0; i < 12; ++i) {
            TextBoxVOPtr r = text(QStringLiteral("o%1").arg(i), QStringLiteral("<p>%1</p>").arg(i), i * 10,
                                  0);
            r->width = 600;
            r->height = 600;
            auto other = std::make_shared<TextBox>();
            other->SetShapeData(r);
            other->setParentItem(area);
            others.append(other);
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The picture appears only some time after the window is exposed, so its size cannot be
        // read at once.
        QTRY_VERIFY(!box.textElement()->image().isNull());
        const QSize side = box.textElement()->image().size();
        QVERIFY2(side.width() <= shapegeometry::kMaxPictureSide
                     && side.height() <= shapegeometry::kMaxPictureSide,
                 qPrintable(QStringLiteral("%1 x %2").arg(side.width()).arg(side.height())));
        // Widened before multiplying, since the product of two large sides can overflow an int.
        qint64 pixels = qint64(side.width()) * side.height();
        for (const auto &other : std::as_const(others)) {
            QTRY_VERIFY(!other->textElement()->image().isNull());
            const QSize s = other->textElement()->image().size();
            pixels += qint64(s.width()) * s.height();
        }
        QVERIFY2(pixels <= shapegeometry::kPictureBudget, qPrintable(QString::number(pixels)));
    }

    // A whiteboard shows at most its bound of views, and its free lines together hold at most
    // their bound of points; views taken out give their share back.
    void whiteboardHoldsBoundedViewsAndPoints()
    {
        WhiteBoard board;
        BindableList list;
        board.setShapes(&list);
        const int views = shapegeometry::kMaxShapeViews;
        // Adds 200 records more than the board may show. The views are counted straight after the
        // loop, so they have to be made while the records are added.
        for (int i = 0; i < views + 200; ++i)
            list.addItem(
                vo::toVariant(vector(QStringLiteral("s%1").arg(i), SVGShape::RECTANGLE, i, 0, 10, 10)));
        QCOMPARE(board.shapeViews().size(), views);
        list.removeAll();
        QCOMPARE(board.shapeViews().size(), 0);

        // This many full lines use up the points allowed for the whole slide, so the three added
        // on top have to be cut down.
        const qsizetype lines = shapegeometry::kMaxSlidePoints / shapegeometry::kMaxPoints;
        for (qsizetype i = 0; i < lines + 3; ++i)
            list.addItem(vo::toVariant(manyPoints(QStringLiteral("c%1").arg(i), shapegeometry::kMaxPoints)));
        qsizetype drawn = 0;
        for (Shape *view : board.shapeViews()) {
            auto *line = qobject_cast<SVGShape *>(view);
            QVERIFY(line);
            const QString source = line->svgSource();
            // Each point is written as two numbers, so half the spaces gives roughly the number of
            // points. Spaces elsewhere in the markup are counted too, which the 64 extra per line
            // in the check below makes room for.
            drawn += source.count(u' ') / 2;
        }
        QVERIFY2(drawn <= shapegeometry::kMaxSlidePoints + 64 * (lines + 3),
                 qPrintable(QString::number(drawn)));
        list.removeAll();
        // Added after the slide's share was used up and every view removed. All 100 points must be
        // drawn, giving at least 200 spaces; if removed lines still counted, this one would be cut
        // short.
        list.addItem(vo::toVariant(manyPoints("again", 100)));
        const QString again = qobject_cast<SVGShape *>(board.shapeViews().first())->svgSource();
        QVERIFY2(again.count(u' ') >= 200, qPrintable(again.left(200)));
    }

    // A tile's record with sizes out of reach gives a size and ratio that a layout can take.
    void tileRatioBounded_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("ratio");
        QTest::newRow("640 x 480") << 640.0 << 480.0 << 640.0 / 480;
        // Without a usable width there is no ratio to work out, so 4:3 is given instead.
        QTest::newRow("NaN x 480") << kNaN << 480.0 << 4.0 / 3;
        QTest::newRow("1e308 x 1") << 1e308 << 1.0 << shapegeometry::kMaxAspectRatio;
        // The plain quotient is too small for a double and would round to zero, so the lower limit
        // is expected.
        QTest::newRow("5e-324 x 480") << 5e-324 << 480.0 << shapegeometry::kMinAspectRatio;
        QTest::newRow("-640 x -480") << -640.0 << -480.0 << 4.0 / 3;
    }
    void tileRatioBounded()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(double, ratio);
        QCOMPARE(shapegeometry::aspectRatio(width, height), ratio);
    }
};

ZV_TEST_MAIN(TestShapeBounds)
#include "tst_shapebounds.moc"
