// Whiteboard shape records from arbitrary AMF3 bytes into what the views draw: every shape
// record found in the decoded values (alone, in lists, in slides and presentations) is
// brought within the geometry bounds, and must then hold only finite numbers within them;
// a vector shape's document is made from it as the view makes it, and turned into
// triangles. The first byte's lowest bit also paints the document into a small picture.
#include "VectorDocument.h"
#include "VectorDrawing.h"
#include "amf/Amf.h"
#include "vo/Registry.h"
#include "vo/graphics/PointVO.h"
#include "vo/graphics/SVGVO.h"
#include "vo/graphics/ShapeGeometry.h"
#include "vo/presentation/Presentation.h"
#include "vo/presentation/Slide.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

void check(bool holds)
{
    if (!holds)
        __builtin_trap();
}

bool within(double v, double bound) { return std::isfinite(v) && std::abs(v) <= bound; }

void drawShape(ShapeVO &shape, bool paint)
{
    (void)shapegeometry::sanitize(shape);
    // A second pass finds nothing to change.
    check(shapegeometry::sanitize(shape).isEmpty());
    check(within(shape.x, shapegeometry::kMaxPosition) && within(shape.y, shapegeometry::kMaxPosition));
    check(within(shape.width, shapegeometry::kMaxSize) && shape.width >= 0);
    check(within(shape.height, shapegeometry::kMaxSize) && shape.height >= 0);
    check(within(shape.rotation, 360));
    const double ratio = shapegeometry::aspectRatio(shape.width, shape.height);
    check(ratio >= shapegeometry::kMinAspectRatio && ratio <= shapegeometry::kMaxAspectRatio);

    auto *vector = qobject_cast<SVGVO *>(&shape);
    if (!vector)
        return;
    check(within(vector->lineWidth, shapegeometry::kMaxLineWidth) && vector->lineWidth >= 0);
    check(vector->opacity >= 0 && vector->opacity <= 1);
    check(vector->points.size() <= shapegeometry::kMaxPoints);

    vectordocument::Values v;
    v.type = vector->type;
    v.fillStartColor = vector->fillStartColor;
    v.fillEndColor = vector->fillEndColor;
    v.lineColor = uint(vector->lineColor);
    v.lineWidth = vector->lineWidth;
    v.opacity = vector->opacity;
    v.points = vectordocument::drawnPoints(vector->points, shapegeometry::kMaxPoints);
    for (const QPointF &p : std::as_const(v.points))
        check(within(p.x(), shapegeometry::kMaxPosition) && within(p.y(), shapegeometry::kMaxPosition));
    v.width = vector->width;
    v.height = vector->height;
    const QSharedPointer<const VectorDrawing> drawing = vectordocument::drawing(v);
    if (!drawing)
        return;
    const QSizeF size = drawing->size();
    check(std::isfinite(size.width()) && std::isfinite(size.height()));
    for (const VectorDrawing::Vertex &vertex : drawing->triangles())
        check(std::isfinite(vertex.pos.x()) && std::isfinite(vertex.pos.y()));
    if (paint) {
        QImage picture(48, 32, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        drawing->render(painter, QRectF(0, 0, 48, 32));
    }
}

// Every shape record reachable from v, each once.
void drawAll(const QVariant &v, bool paint, int depth, QSet<const void *> &seen)
{
    if (depth > 64)
        return;
    if (const ShapeVOPtr shape = vo::cast<ShapeVO>(v)) {
        if (!seen.contains(shape.data())) {
            seen.insert(shape.data());
            drawShape(*shape, paint);
        }
        return;
    }
    if (const SlidePtr slide = vo::cast<Slide>(v)) {
        if (seen.contains(slide.data()))
            return;
        seen.insert(slide.data());
        for (const ShapeVOPtr &s : std::as_const(slide->shapes))
            drawAll(vo::toVariant(s), paint, depth + 1, seen);
        return;
    }
    if (const PresentationPtr presentation = vo::cast<Presentation>(v)) {
        if (seen.contains(presentation.data()))
            return;
        seen.insert(presentation.data());
        for (const SlidePtr &s : std::as_const(presentation->slides))
            drawAll(vo::toVariant(s), paint, depth + 1, seen);
        return;
    }
    if (v.typeId() == QMetaType::QVariantList) {
        for (const QVariant &item : v.toList())
            drawAll(item, paint, depth + 1, seen);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool paint = data[0] & 1;
    amf::Limits limits;
    limits.maxItems = 1 << 16;
    amf::Reader reader(QByteArrayView(data + 1, qsizetype(size - 1)), &vo::Registry::instance(), limits);
    QVariantList values;
    while (!reader.atEnd() && values.size() < 16) {
        const auto v = reader.readAmf3();
        if (!v)
            break;
        values.append(*v);
    }
    QSet<const void *> seen;
    for (const QVariant &v : std::as_const(values))
        drawAll(v, paint, 0, seen);
    return 0;
}
