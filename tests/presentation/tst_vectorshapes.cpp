// The vector shape: its documents built from the templates, their sizes, and drawing that
// honours the templates' clip paths.

#include "ShapeRecords.h"
#include "TestMain.h"
#include "presentation/SVGShape.h"
#include "presentation/VectorDrawing.h"
#include "presentation/VectorDrawingItem.h"
#include "presentation/WhiteBoard.h"

#include <QPainter>
#include <QQuickWindow>
#include <QRegularExpression>

#include <array>
#include <cmath>

using namespace records;

namespace {

// The style attribute of the figure with id "p".
QString figureStyle(const QString &svg)
{
    // The pattern is compiled once and reused. `[^>]*` keeps the match inside one tag, so `style`
    // must follow `id="p"` in the same element. With no match the result is an empty string, which
    // then fails the comparison in the calling test.
    static const QRegularExpression re(QStringLiteral("id=\"p\"[^>]*style=\"([^\"]*)\""));
    return re.match(svg).captured(1);
}

// A null drawing, which is what a failed parse gives, yields a fully transparent image, so a
// caller sees wrong pixels rather than a crash.
QImage render(const QSharedPointer<const VectorDrawing> &drawing, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A QImage created from a size and format has uninitialised pixels. Without this fill, the
    // checks for alpha 0 would read garbage.
    image.fill(Qt::transparent);
    if (!drawing)
        return image;
    QPainter p(&image);
    // The target is the whole image, so the document is stretched separately in each direction and
    // its proportions are not kept.
    drawing->render(p, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

// Parses the text afresh, so this overload shows what the document's text says, independent of any
// drawing a shape already holds.
QImage render(const QString &svg, QSize size) { return render(VectorDrawing::parse(svg), size); }

// The document's triangles filled at pixel centres, in order, as the scene graph blends
// them (premultiplied, source over).
QImage rasteriseTriangles(const VectorDrawing &drawing, QSize size, double pixelsPerUnit = 4)
{
    QList<std::array<double, 4>> pixels(qsizetype(size.width()) * size.height(), {0, 0, 0, 0});
    const QList<VectorDrawing::Vertex> &t = drawing.triangles(pixelsPerUnit);
    const double sx = size.width() / drawing.size().width(), sy = size.height() / drawing.size().height();
    for (qsizetype i = 0; i + 2 < t.size(); i += 3) {
        QPointF p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = QPointF(t[i + k].pos.x() * sx, t[i + k].pos.y() * sy);
        const double area = (p[1].x() - p[0].x()) * (p[2].y() - p[0].y())
            - (p[2].x() - p[0].x()) * (p[1].y() - p[0].y());
        if (std::abs(area) < 1e-12)
            continue;
        const QRect box = QPolygonF({p[0], p[1], p[2]})
                              .boundingRect()
                              .toAlignedRect()
                              .intersected(QRect(QPoint(0, 0), size));
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                // Off the exact centre, so that a pixel on an edge shared by two triangles
                // is taken by one of them only.
                const QPointF c(x + 0.5 + 1.3e-4, y + 0.5 + 2.7e-4);
                double w[3];
                for (int k = 0; k < 3; ++k) {
                    const QPointF a = p[(k + 1) % 3], b = p[(k + 2) % 3];
                    w[k] = ((b.x() - a.x()) * (c.y() - a.y()) - (c.x() - a.x()) * (b.y() - a.y())) / area;
                }
                if (w[0] < 0 || w[1] < 0 || w[2] < 0)
                    continue;
                double src[4] = {0, 0, 0, 0};
                for (int k = 0; k < 3; ++k) {
                    const QRgb v = t[i + k].color;
                    src[0] += w[k] * qRed(v);
                    src[1] += w[k] * qGreen(v);
                    src[2] += w[k] * qBlue(v);
                    src[3] += w[k] * qAlpha(v);
                }
                auto &dst = pixels[qsizetype(y) * size.width() + x];
                for (int ch = 0; ch < 4; ++ch)
                    dst[ch] = src[ch] + dst[ch] * (1 - src[3] / 255);
            }
        }
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const auto &v = pixels[qsizetype(y) * size.width() + x];
            image.setPixel(x, y,
                           qRgba(int(std::lround(v[0])), int(std::lround(v[1])), int(std::lround(v[2])),
                                 int(std::lround(v[3]))));
        }
    }
    return image;
}

int channelDistance(QRgb a, QRgb b)
{
    // The largest difference over the four channels, alpha included, so one channel that is off
    // cannot be averaged away by three that agree.
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
}

// Whether the pixels two around (x, y) all have about its colour.
bool awayFromEdges(const QImage &image, int x, int y)
{
    const QRgb centre = image.pixel(x, y);
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            if (channelDistance(image.pixel(x + dx, y + dy), centre) > 12)
                return false;
        }
    }
    return true;
}

// Returns a new shape without a parent, which the caller must delete; most tests hold it in a
// QScopedPointer. The record passed here is the shape's first, the one its document is built from.
SVGShape *shown(const ShapeVOPtr &record)
{
    auto *shape = new SVGShape();
    shape->SetShapeData(record);
    return shape;
}

} // namespace

class TestVectorShapes : public QObject
{
    Q_OBJECT

private slots:
    void templatesAreOneLineEach_data()
    {
        QTest::addColumn<QString>("type");
        // Despite its name, this column holds the whole start of the template up to the namespace
        // address, spacing included. The free line's row still has placeholders where the closed
        // figures have numbers.
        QTest::addColumn<QString>("size");
        QTest::newRow("rectangle") << "Rectangle"
                                   << "<svg width=\"150\" height=\"150\"  version=\"1.1\" xmlns=\"";
        QTest::newRow("ellipse") << "Ellipse"
                                 << "<svg width=\"150\" height=\"150\"  version=\"1.1\" xmlns=\"";
        QTest::newRow("triangle") << "Triangle"
                                  << "<svg width=\"152\" height=\"122\"  version=\"1.1\" xmlns=\"";
        QTest::newRow("star") << "Star"
                              << "<svg width=\"231\" height=\"226\"  version=\"1.1\" xmlns=\"";
        QTest::newRow("hexagon") << "Hexagon"
                                 << "<svg width=\"216\" height=\"250\"  version=\"1.1\" xmlns=\"";
        QTest::newRow("curve") << "CURVE"
                               << "<svg width=\"%width%\" height=\"%height%\" version=\"1.1\" xmlns=\"";
    }
    void templatesAreOneLineEach()
    {
        QFETCH(QString, type);
        QFETCH(QString, size);
        const QString xml = SVGShape::GetShapeXml(type);
        QVERIFY(xml.startsWith(size
                               + QStringLiteral("http://www.w3.org/2000/svg\" "
                                                "xmlns:xlink=\"http://www.w3.org/1999/xlink\">")));
        QVERIFY(!xml.contains(u'\n'));
        QVERIFY(xml.endsWith(QStringLiteral("</svg>")));
        // The raw template must parse before any value is put in, so the parser has to accept
        // placeholders such as `%width%` where numbers are expected.
        QVERIFY(VectorDrawing::parse(xml));
    }

    void templateDetailsAsWritten()
    {
        const QString rect = SVGShape::GetShapeXml(SVGShape::RECTANGLE);
        // The clip path's id and the name used by the group differ here, and
        // missingClipPathClipsNothing depends on that. Making them equal would change how the
        // rectangle's border is drawn.
        QVERIFY(rect.contains(QStringLiteral("<clipPath id=\"pp111\"><use xlink:href=\"#p\"/></clipPath>")));
        QVERIFY(rect.contains(QStringLiteral("<g clip-path=\"url(#pp)\"><rect id=\"p\"")));
        QVERIFY(
            SVGShape::GetShapeXml(SVGShape::ELLIPSE).contains(QStringLiteral("<g  clip-path=\"url(#pp)\">")));
        QVERIFY(SVGShape::GetShapeXml(SVGShape::HEXAGON)
                    .contains(QStringLiteral("points=\"108,0 216,63.5 216,187.5 108,250 0,187.6 0,63.5\"")));
        QVERIFY(
            SVGShape::GetShapeXml(SVGShape::CURVE)
                .endsWith(QStringLiteral("\"><defs></defs><path id=\"p\" d=\"%points%\" style=\"opacity:1;"
                                         "fill-opacity:0;stroke:#%border_color%;stroke-width:%line_width%\" "
                                         "stroke-linecap=\"round\"/></svg>")));
        // An unknown name gives an empty string, and the lookup is case-sensitive: "Rectangle" is
        // a type while "rectangle" is not.
        QCOMPARE(SVGShape::GetShapeXml(QStringLiteral("Circle")), QString());
        QCOMPARE(SVGShape::GetShapeXml(QStringLiteral("rectangle")), QString());
    }

    void styleForLineWidthZero_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("lineWidth");
        QTest::addColumn<QString>("style");
        QTest::newRow("rectangle 0") << "Rectangle" << 0.0 << "fill:url(#scolor);";
        QTest::newRow("ellipse 0") << "Ellipse" << 0.0 << "fill:url(#scolor);";
        // At width 0 the stroke and stroke-width entries disappear but the text around them stays,
        // which leaves two semicolons in a row before stroke-opacity. Rectangle and ellipse have
        // no stroke-opacity entry, so theirs ends after the fill.
        QTest::newRow("triangle 0") << "Triangle" << 0.0 << "fill:url(#scolor);;stroke-opacity:0.5";
        QTest::newRow("star 0") << "Star" << 0.0 << "fill:url(#scolor);;stroke-opacity:0.5";
        QTest::newRow("hexagon 0") << "Hexagon" << 0.0 << "fill:url(#scolor);;stroke-opacity:0.5";
        // The width written is twice the record's, 2 becoming 4 and 1.5 becoming 3, because only
        // the inner half of the stroke is meant to remain after clipping.
        QTest::newRow("rectangle 2") << "Rectangle" << 2.0
                                     << "fill:url(#scolor);stroke:#E7243B;stroke-width:4";
        QTest::newRow("star 1.5") << "Star" << 1.5
                                  << "fill:url(#scolor);stroke:#E7243B;stroke-width:3;stroke-opacity:0.5";
    }
    void styleForLineWidthZero()
    {
        QFETCH(QString, type);
        QFETCH(double, lineWidth);
        QFETCH(QString, style);
        SVGVOPtr r = vector("a", type);
        r->lineWidth = lineWidth;
        // The record's opacity reaches the document in several places: both gradient stops,
        // checked below for every type, and the stroke-opacity of the types that have one.
        r->opacity = 0.5;
        QScopedPointer<SVGShape> shape(shown(r));
        QCOMPARE(figureStyle(shape->svgSource()), style);
        QVERIFY(shape->svgSource().contains(QStringLiteral("stop-color:#5A93E2;stop-opacity:0.5")));
        QVERIFY(shape->svgSource().contains(QStringLiteral("stop-color:#D8E8FF;stop-opacity:0.5")));
    }

    void freeLineKeepsItsStrokeAtWidthZero()
    {
        // Unlike the closed figures, a free line has its width written as it is, not doubled, and
        // its stroke entries are kept even at 0.
        QScopedPointer<SVGShape> shape(shown(curve("c", {{1, 2}, {3, 4}}, 10, 10, 0)));
        QCOMPARE(figureStyle(shape->svgSource()),
                 QStringLiteral("opacity:1;fill-opacity:0;stroke:#E7243B;stroke-width:0"));
    }

    void freeLinePath_data()
    {
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<QString>("d");
        // The first point follows M and the remaining ones follow a single L, so one point leaves
        // an L with no coordinates. The text keeps it.
        QTest::newRow("one point") << QList<QPointF>{{5, 7}} << "M 5 7 L";
        QTest::newRow("three points")
            << QList<QPointF>{{0, 0}, {10.5, 3}, {-2, 40}} << "M 0 0 L 10.5 3 -2 40";
    }
    void freeLinePath()
    {
        QFETCH(QList<QPointF>, points);
        QFETCH(QString, d);
        QScopedPointer<SVGShape> shape(shown(curve("c", points, 100, 50, 3)));
        QVERIFY2(shape->svgSource().contains(QStringLiteral("d=\"%1\"").arg(d)),
                 qPrintable(shape->svgSource()));
        // The document is larger than the record's box by the line width in each direction: 100 +
        // 3 = 103 and 50 + 3 = 53.
        QVERIFY(shape->svgSource().startsWith(QStringLiteral("<svg width=\"103\" height=\"53\" version")));
        // The document's own size is stretched to the model's.
        QCOMPARE(shape->model()->width(), 100.0);
        QCOMPARE(shape->svgDrawing()->size(), QSizeF(100, 50));
    }

    void freeLineWithoutPointsKeepsPlaceholders()
    {
        // With no points none of the values is filled in, not even the width and height, although
        // the record has both.
        QScopedPointer<SVGShape> shape(shown(curve("c", {}, 100, 50, 3)));
        for (const char *p : {"%points%", "%width%", "%height%"})
            QVERIFY(shape->svgSource().contains(QLatin1String(p)));
    }

    void sizeZeroTakesTheDocumentsSize_data()
    {
        QTest::addColumn<ShapeVOPtr>("record");
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("rectangle") << ShapeVOPtr(vector("a", SVGShape::RECTANGLE)) << QSizeF(150, 150);
        QTest::newRow("hexagon") << ShapeVOPtr(vector("a", SVGShape::HEXAGON)) << QSizeF(216, 250);
        QTest::newRow("star") << ShapeVOPtr(vector("a", SVGShape::STAR)) << QSizeF(231, 226);
        // A free line has no fixed template size. Its document measures box plus line width, so a
        // box of 0 and a line of 3 give 3 by 3, whatever the points are.
        QTest::newRow("free line") << ShapeVOPtr(curve("c", {{0, 0}, {4, 4}}, 0, 0, 3)) << QSizeF(3, 3);
        QTest::newRow("sized rectangle")
            << ShapeVOPtr(vector("a", SVGShape::RECTANGLE, 0, 0, 40, 20)) << QSizeF(40, 20);
    }
    void sizeZeroTakesTheDocumentsSize()
    {
        QFETCH(ShapeVOPtr, record);
        QFETCH(QSizeF, size);
        QScopedPointer<SVGShape> shape(shown(record));
        // The size must arrive both in the model and in the item itself, since either may be read
        // by other code.
        QCOMPARE(QSizeF(shape->model()->width(), shape->model()->height()), size);
        QCOMPARE(shape->size(), size);
    }

    void builtOnceLaterRecordsOnlyMoveAndSize()
    {
        QScopedPointer<SVGShape> shape(shown(vector("a", SVGShape::RECTANGLE, 10, 20, 80, 60)));
        const QString built = shape->svgSource();
        // The shared pointer is kept so that the later comparison proves the very same document
        // object is in use, not an equal one built again.
        const auto drawing = shape->svgDrawing()->document();
        // This record differs from the first in type, colour, line width, position and size. Only
        // position and size may show on screen.
        SVGVOPtr later = vector("a", SVGShape::ELLIPSE, 30, 40, 0, 25);
        later->fillStartColor = 0x00FF00;
        later->lineWidth = 7;
        shape->SetShapeData(later);
        QCOMPARE(shape->svgSource(), built);
        QCOMPARE(shape->svgDrawing()->document(), drawing);
        // The size is taken even when it is 0.
        QCOMPARE(shape->model()->width(), 0.0);
        QCOMPARE(shape->model()->height(), 25.0);
        QCOMPARE(shape->position(), QPointF(30, 40));
        // The model follows the later record in full even though the drawing does not, so the
        // record given back describes an ellipse while a rectangle is still drawn.
        const SVGVOPtr described = qSharedPointerObjectCast<SVGVO>(shape->GetShapeData());
        QCOMPARE(described->type, SVGShape::ELLIPSE);
        QCOMPARE(described->fillStartColor, 0x00FF00);
        QCOMPARE(described->lineWidth, 7.0);
        QCOMPARE(described->shapeClassName, SVGShape::kShapeClassName);
    }

    void unknownTypeDrawsNothingForGood()
    {
        QScopedPointer<SVGShape> shape(shown(vector("a", QStringLiteral("Cloud"))));
        QCOMPARE(shape->svgSource(), QString());
        // The document counts as built even though nothing came of it. That flag is why the valid
        // rectangle given next is not drawn either.
        QVERIFY(shape->documentBuilt());
        shape->SetShapeData(vector("a", SVGShape::RECTANGLE));
        QCOMPARE(shape->svgSource(), QString());
        QVERIFY(!shape->svgDrawing()->document());
    }

    void colourAndNumberTexts_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("blue") << qint64(255) << "0000FF";
        QTest::newRow("black") << qint64(0) << "000000";
        QTest::newRow("red") << qint64(0xE7243B) << "E7243B";
        QTest::newRow("green") << qint64(0x00FF00) << "00FF00";
        // Only the low 24 bits are written, so 0x12345678 becomes 345678 and -1 becomes FFFFFF.
        // Smaller values are padded with zeros to six upper-case digits.
        QTest::newRow("above 24 bits") << qint64(0x12345678) << "345678";
        QTest::newRow("negative") << qint64(-1) << "FFFFFF";
    }
    void colourAndNumberTexts()
    {
        QFETCH(qint64, value);
        QFETCH(QString, text);
        QCOMPARE(SVGShape::colorText(value), text);
    }

    void numbersInShortestForm()
    {
        QCOMPARE(SVGShape::numberText(2), QStringLiteral("2"));
        QCOMPARE(SVGShape::numberText(0.5), QStringLiteral("0.5"));
        QCOMPARE(SVGShape::numberText(102), QStringLiteral("102"));
        // The text is the shortest that reads back as the same double. This sum is not exactly
        // 0.3, so it needs all its digits, while whole numbers get no decimal point.
        QCOMPARE(SVGShape::numberText(0.1 + 0.2), QStringLiteral("0.30000000000000004"));
    }

    // QtSvg would paint the ellipse's doubled border outside the figure; the clip path keeps
    // only its inner half, so the corners of the box stay empty.
    void ellipseBorderIsClippedToTheFigure()
    {
        SVGVOPtr r = vector("e", SVGShape::ELLIPSE);
        r->lineWidth = 10; // a 20-wide stroke, 10 of it outside the ellipse
        QScopedPointer<SVGShape> shape(shown(r));
        const QImage image = render(shape->svgSource(), QSize(150, 150));
        const QColor border(0xE7, 0x24, 0x3B);
        // Just outside the ellipse on its diagonal, where an unclipped stroke would paint.
        const QPoint outside(75 - int(75 * 0.7071) - 4, 75 - int(75 * 0.7071) - 4);
        QCOMPARE(qAlpha(image.pixel(outside)), 0);
        QCOMPARE(qAlpha(image.pixel(1, 1)), 0);
        // Just inside its top: the inner half of the border.
        const QColor top = image.pixelColor(75, 4);
        QVERIFY2(qAbs(top.red() - border.red()) < 8 && qAbs(top.green() - border.green()) < 8,
                 qPrintable(top.name()));
        // Its middle: the gradient, start colour at the left, end colour at the right.
        QVERIFY(image.pixelColor(20, 75).blue() > image.pixelColor(20, 75).red());
        QVERIFY(image.pixelColor(130, 75).red() > image.pixelColor(20, 75).red());
    }

    void ellipseClipOnScreen()
    {
        QQuickWindow window;
        SVGShape *shape = borderedEllipse(window);
        const QImage shot = drawnOnScreen(window, shape);
        // Checked first because the pixel reads below mean nothing on an empty image.
        QVERIFY(!shot.isNull());
        // Inside the shape's box, just outside the ellipse on its diagonal (where half of an
        // unclipped border would lie), the window stays white.
        QCOMPARE(shot.pixelColor(72, 72), QColor(Qt::white));
        QCOMPARE(shot.pixelColor(55, 55), QColor(Qt::white));
        const QColor top = shot.pixelColor(150, 55);
        QVERIFY2(top.red() > 200 && top.green() < 80, qPrintable(top.name()));
        // The shape is deleted while the window it was shown in still exists.
        delete shape;
    }

    void missingClipPathClipsNothing()
    {
        // The rectangle's group names "pp" while its clip path is "pp111": drawn unclipped,
        // with its border still cut by the document's own box.
        SVGVOPtr r = vector("r", SVGShape::RECTANGLE);
        // The stroke is 20 wide, with 10 units on each side of the outline. The inner 10 cover
        // pixel (2, 2), which must therefore be opaque border colour.
        r->lineWidth = 10;
        QScopedPointer<SVGShape> shape(shown(r));
        const QImage image = render(shape->svgSource(), QSize(150, 150));
        const QColor corner = image.pixelColor(2, 2);
        QVERIFY2(corner.red() > 200 && corner.alpha() == 255, qPrintable(corner.name(QColor::HexArgb)));
    }

    void rendererStretchesAndParsesTheSubset()
    {
        const QString svg = QStringLiteral(
            "<svg width=\"100\" height=\"50\" xmlns=\"http://www.w3.org/2000/svg\"><path d=\"M 0 25 L 100 25\" "
            "style=\"stroke:#0000FF;stroke-width:10;fill-opacity:0\" stroke-linecap=\"butt\"/></svg>");
        // From 100 by 50 to 200 by 200 the scales are 2 and 4. The line at y = 25 moves to 100 and
        // its width of 10 becomes 40, covering rows 80 to 120: row 82 is inside and row 70 is
        // outside.
        const QImage image = render(svg, QSize(200, 200));
        // Stretched: the line lies across the middle, 40 pixels thick.
        QCOMPARE(image.pixelColor(100, 100), QColor(Qt::blue));
        QCOMPARE(image.pixelColor(100, 82), QColor(Qt::blue));
        QCOMPARE(qAlpha(image.pixel(100, 70)), 0);
        // Parsing gives null both for markup that is not well formed and for well-formed markup
        // whose root is not `svg`.
        QVERIFY(!VectorDrawing::parse(QStringLiteral("<svg><g></svg>")));
        QVERIFY(!VectorDrawing::parse(QStringLiteral("<html/>")));
    }

    // The triangles for the scene graph cover what the painter paints: away from edges
    // (where only the painter smooths) every pixel agrees, borders clipped as painted.
    void trianglesMatchThePaintedDocument_data()
    {
        QTest::addColumn<ShapeVOPtr>("record");
        QTest::addColumn<QSize>("size");
        auto closed = [](const QString &type, double lineWidth, double opacity) {
            SVGVOPtr r = vector("s", type);
            r->lineWidth = lineWidth;
            r->opacity = opacity;
            return ShapeVOPtr(r);
        };
        for (const QString &type : {SVGShape::RECTANGLE, SVGShape::ELLIPSE, SVGShape::TRIANGLE,
                                    SVGShape::STAR, SVGShape::HEXAGON}) {
            QTest::addRow("%s thin", qPrintable(type)) << closed(type, 2, 1) << QSize(150, 150);
            QTest::addRow("%s no border, stretched", qPrintable(type))
                << closed(type, 0, 1) << QSize(240, 90);
            QTest::addRow("%s wide translucent, stretched", qPrintable(type))
                << closed(type, 9, 0.6) << QSize(120, 200);
        }
        // Wider than the figure: the inner half of the border covers all of it.
        QTest::newRow("triangle border wider than the figure")
            << closed(SVGShape::TRIANGLE, 60, 1) << QSize(152, 122);
        QTest::newRow("zigzag line") << ShapeVOPtr(
            curve("c", {{5, 5}, {60, 40}, {10, 70}, {90, 90}, {92, 10}}, 100, 100, 8))
                                     << QSize(200, 150);
        QTest::newRow("line doubling back")
            << ShapeVOPtr(curve("c", {{10, 50}, {90, 50}, {20, 52}}, 100, 100, 6)) << QSize(100, 100);
    }
    void trianglesMatchThePaintedDocument()
    {
        QFETCH(ShapeVOPtr, record);
        QFETCH(QSize, size);
        QScopedPointer<SVGShape> shape(shown(record));
        const auto drawing = VectorDrawing::parse(shape->svgSource());
        QVERIFY(drawing);
        const QImage painted = render(shape->svgSource(), size);
        const QImage meshed = rasteriseTriangles(*drawing, size);
        int compared = 0;
        for (int y = 2; y + 2 < size.height(); ++y) {
            for (int x = 2; x + 2 < size.width(); ++x) {
                const QRgb centre = painted.pixel(x, y);
                if (!awayFromEdges(painted, x, y))
                    continue;
                ++compared;
                QVERIFY2(channelDistance(meshed.pixel(x, y), centre) <= 10,
                         qPrintable(QStringLiteral("at %1,%2: painted %3, triangles %4")
                                        .arg(x)
                                        .arg(y)
                                        .arg(QColor::fromRgba(centre).name(QColor::HexArgb),
                                             QColor::fromRgba(meshed.pixel(x, y)).name(QColor::HexArgb))));
            }
        }
        // Most of the box is away from edges; a few compared pixels would prove nothing.
        QVERIFY(compared > size.width() * size.height() / 3);
    }

    // Curves are flattened for the scale they are shown at: coarser when small, and never
    // further than about a pixel from the painted outline when enlarged. Coarse scales
    // come first, so that geometry shared between scales would show.
    void curvesFollowThePaintedOutlineAtTheScaleShown_data()
    {
        QTest::addColumn<double>("lineWidth");
        QTest::addColumn<double>("scale");
        for (const double scale : {0.6, 1.0, 1.78, 4.0, 7.1}) {
            QTest::addRow("border, x%g", scale) << 3.0 << scale;
            QTest::addRow("no border, x%g", scale) << 0.0 << scale;
        }
    }
    void curvesFollowThePaintedOutlineAtTheScaleShown()
    {
        QFETCH(double, lineWidth);
        QFETCH(double, scale);
        SVGVOPtr record = vector("e", SVGShape::ELLIPSE, 0, 0, 110, 70);
        record->lineWidth = lineWidth;
        QScopedPointer<SVGShape> shape(shown(record));
        const auto drawing = VectorDrawing::parse(shape->svgSource());
        QVERIFY(drawing);
        const QSize size = (drawing->size() * scale).toSize();
        const double pixelsPerUnit = std::max(size.width() / drawing->size().width(),
                                              size.height() / drawing->size().height());
        const QImage painted = render(drawing, size);
        const QImage meshed = rasteriseTriangles(*drawing, size, pixelsPerUnit);
        // Away from the painted edges by more than a pixel, both show the same colour.
        for (int y = 2; y + 2 < size.height(); ++y) {
            for (int x = 2; x + 2 < size.width(); ++x) {
                const QRgb centre = painted.pixel(x, y);
                if (awayFromEdges(painted, x, y) && channelDistance(meshed.pixel(x, y), centre) > 10)
                    QFAIL(qPrintable(QStringLiteral("at %1,%2").arg(x).arg(y)));
            }
        }
        // Shown at a quarter of the size, an outline has fewer corners to draw.
        QVERIFY(drawing->triangles(pixelsPerUnit / 4).size() < drawing->triangles(pixelsPerUnit).size()
                || pixelsPerUnit / 4 < VectorDrawing::kCoarsestFineness);
    }

    // A view's drawing is filled in from its parsed template, not parsed from its text: it
    // must draw what the text says, values out of range and missing points included.
    void drawingIsWhatItsTextSays_data()
    {
        QTest::addColumn<ShapeVOPtr>("record");
        auto closed = [](const QString &type, double lineWidth, double opacity, qint64 colour) {
            SVGVOPtr r = vector("s", type, 0, 0, 90, 60);
            r->lineWidth = lineWidth;
            r->opacity = opacity;
            r->fillStartColor = int(colour);
            // The three colours are derived from one value so that they differ: 0x3366CC gives the
            // end colour 0x3C69C3 and the line colour 0x03366C.
            r->fillEndColor = int(colour ^ 0x0F0F0F);
            r->lineColor = int(colour >> 4);
            return ShapeVOPtr(r);
        };
        const double nan = qQNaN(), inf = qInf();
        // Each type runs with ordinary values and with NaN, infinite, negative and oversized ones,
        // since the filled drawing and the parsed text must treat these alike.
        for (const QString &type : {SVGShape::RECTANGLE, SVGShape::ELLIPSE, SVGShape::TRIANGLE,
                                    SVGShape::STAR, SVGShape::HEXAGON}) {
            QTest::addRow("%s", qPrintable(type)) << closed(type, 2, 0.5, 0x3366CC);
            QTest::addRow("%s no border", qPrintable(type)) << closed(type, 0, 0.8, 0xE7243B);
            QTest::addRow("%s border NaN, opacity above 1", qPrintable(type))
                << closed(type, nan, 1.7, 0x12345678);
            QTest::addRow("%s opacity NaN, negative colour", qPrintable(type)) << closed(type, 3, nan, -5);
            QTest::addRow("%s opacity infinite", qPrintable(type)) << closed(type, 0.25, inf, 0xFFFFFF);
            QTest::addRow("%s opacity below 0", qPrintable(type)) << closed(type, 1, -1, 0);
        }
        QTest::newRow("free line") << ShapeVOPtr(curve("c", {{0.5, 1}, {60, -3}, {10, 70.25}}, 80, 60, 4));
        QTest::newRow("free line of one point") << ShapeVOPtr(curve("c", {{5, 7}}, 10, 10, 3));
        QTest::newRow("free line width 0, size 0") << ShapeVOPtr(curve("c", {{0, 0}, {4, 4}}, 0, 0, 0));
        QTest::newRow("free line width NaN") << ShapeVOPtr(curve("c", {{0, 0}, {40, 4}}, 50, 20, nan));
        SVGVOPtr missing = curve("c", {{2, 2}, {30, 30}}, 40, 40, 2);
        // A null entry between two valid points: the text and the filled drawing must deal with it
        // in the same way.
        missing->points.insert(1, PointVOPtr());
        QTest::newRow("free line with a point missing") << ShapeVOPtr(missing);
        QTest::newRow("free line with a NaN point")
            << ShapeVOPtr(curve("c", {{2, 2}, {nan, 9}, {30, 30}}, 40, 40, 2));
    }
    void drawingIsWhatItsTextSays()
    {
        QFETCH(ShapeVOPtr, record);
        QScopedPointer<SVGShape> shape(shown(record));
        const auto filled = shape->svgDrawing()->document();
        const auto parsed = VectorDrawing::parse(shape->svgSource());
        QVERIFY(filled);
        QVERIFY(parsed);
        QCOMPARE(filled->size(), parsed->size());
        // Two stretches with different proportions, so that an agreement at one scale only is not
        // enough.
        for (const QSize size : {QSize(150, 150), QSize(97, 203)}) {
            const QImage a = render(filled, size), b = render(parsed, size);
            // The images must be identical, with no tolerance, because the same painting code
            // draws both documents.
            QCOMPARE(a, b);
        }
        const QList<VectorDrawing::Vertex> &ta = filled->triangles(), &tb = parsed->triangles();
        // Equal lengths are checked first, since the loop uses one index for both lists. The
        // triangles must also come in the same order.
        QCOMPARE(ta.size(), tb.size());
        for (qsizetype i = 0; i < ta.size(); ++i) {
            QCOMPARE(ta[i].pos, tb[i].pos);
            QCOMPARE(ta[i].color, tb[i].color);
        }
    }

    void redrawsWhenTheRendererReportsADraw()
    {
        QQuickWindow window;
        window.resize(200, 200);
        // Declared after the window, so it is destroyed before it. Setting the parent item below
        // gives a visual parent only and leaves ownership with this pointer.
        QScopedPointer<SVGShape> shape(shown(vector("a", SVGShape::TRIANGLE, 0, 0, 100, 80)));
        shape->setParentItem(window.contentItem());
        // The spy must be connected before the window is shown, or the first draw could go by
        // uncounted.
        QSignalSpy drawn(shape->svgDrawing(), &VectorDrawingItem::documentDrawn);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Drawing happens some time after the window is exposed, so this keeps processing events
        // until the signal arrives or the wait runs out.
        QTRY_VERIFY(drawn.count() > 0);
        QCOMPARE(shape->svgDrawing()->size(), QSizeF(100, 80));
        // The new size must reach the inner drawing item at once, without waiting for another
        // frame.
        shape->Draw(60, 30);
        QCOMPARE(shape->svgDrawing()->size(), QSizeF(60, 30));
    }
};

ZV_TEST_MAIN(TestVectorShapes)
#include "tst_vectorshapes.moc"
