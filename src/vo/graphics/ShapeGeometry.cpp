#include "vo/graphics/ShapeGeometry.h"

#include "log/LogState.h"
#include "vo/graphics/SVGVO.h"
#include "vo/graphics/ShapeVO.h"

#include <QDeadlineTimer>
#include <QLocale>

namespace shapegeometry {

namespace {

QString numberText(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Whole numbers as they are written ("100000", not "1e+05").
    if (std::abs(v) < 1e15 && v == std::trunc(v))
        return QString::number(qint64(v));
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// Brings one field within its bound; notes the field when its value changed.
void keep(QStringList &changed, const char *name, double &field, double (*bound)(double))
{
    const double kept = bound(field);
    // NaN compares unequal to itself: a NaN field always counts as changed.
    if (kept == field)
        return;
    changed.append(QString::fromLatin1(name) + u' ' + numberText(field) + QStringLiteral(" taken as ")
                   + numberText(kept));
    field = kept;
}

void keepPoints(QStringList &changed, SVGVO &record)
{
    qsizetype unusable = 0, moved = 0;
    const qsizetype given = record.points.size();
    QList<PointVOPtr> &points = record.points;
    qsizetype out = 0;
    for (qsizetype i = 0; i < points.size(); ++i) {
        PointVO *p = points.at(i).data();
        if (!p || !finitePoint(p->x, p->y)) {
            ++unusable;
            continue;
        }
        if (out >= kMaxPoints)
            continue;
        const QPointF kept = point(p->x, p->y);
        if (kept.x() != p->x || kept.y() != p->y) {
            ++moved;
            p->x = kept.x();
            p->y = kept.y();
        }
        if (out != i)
            points[out] = points.at(i);
        ++out;
    }
    if (out == points.size() && moved == 0)
        return;
    const qsizetype usable = given - unusable;
    if (out < points.size()) {
        points.resize(out);
        points.squeeze();
    }
    if (unusable > 0)
        changed.append(QStringLiteral("%1 points without numbers dropped").arg(unusable));
    if (usable > kMaxPoints)
        changed.append(QStringLiteral("points %1 cut to %2").arg(usable).arg(kMaxPoints));
    if (moved > 0)
        changed.append(QStringLiteral("%1 points moved within %2").arg(moved).arg(numberText(kMaxPosition)));
}

struct Flood
{
    QDeadlineTimer window;
    int lines = 0;
    qint64 unlogged = 0;
};
// At most this many lines a second: a flood of refused shapes is counted, not written out.
constexpr int kLinesPerWindow = 100;
constexpr int kWindowMs = 1000;

} // namespace

double aspectRatio(double width, double height)
{
    const double w = size(width), h = size(height);
    if (!(w > 0) || !(h > 0))
        return 4.0 / 3.0;
    return std::clamp(w / h, kMinAspectRatio, kMaxAspectRatio);
}

QStringList sanitize(ShapeVO &record)
{
    QStringList changed;
    keep(changed, "x", record.x, position);
    keep(changed, "y", record.y, position);
    keep(changed, "width", record.width, size);
    keep(changed, "height", record.height, size);
    keep(changed, "rotation", record.rotation, rotation);
    if (auto *vector = qobject_cast<SVGVO *>(&record)) {
        keep(changed, "lineWidth", vector->lineWidth, lineWidth);
        keep(changed, "opacity", vector->opacity, opacity);
        keepPoints(changed, *vector);
    }
    return changed;
}

void logRefused(const QString &what)
{
    static Flood flood;
    if (flood.window.hasExpired()) {
        if (flood.unlogged > 0)
            qCWarning(zvStateLog).noquote() << flood.unlogged << "more shape refusals not logged";
        flood = Flood{QDeadlineTimer(kWindowMs), 0, 0};
    }
    if (++flood.lines > kLinesPerWindow) {
        ++flood.unlogged;
        return;
    }
    qCWarning(zvStateLog).noquote() << what;
}

void sanitizeAndLog(ShapeVO &record)
{
    const QStringList changed = sanitize(record);
    if (changed.isEmpty())
        return;
    logRefused(
        QStringLiteral("shape %1 (%2): %3")
            .arg(record.ID.left(64), record.metaObject()->className(), changed.join(QStringLiteral("; "))));
}

void keepSlideShapes(const QString &slideId, QList<ShapeVOPtr> &shapes)
{
    qsizetype kept = 0, end = shapes.size();
    for (qsizetype i = 0; i < shapes.size(); ++i) {
        if (!shapes.at(i))
            continue;
        if (kept == kMaxShapeViews) {
            end = i;
            break;
        }
        ++kept;
        sanitizeAndLog(*shapes.at(i));
    }
    if (end == shapes.size())
        return;
    const qsizetype dropped = std::count_if(shapes.cbegin() + end, shapes.cend(),
                                            [](const ShapeVOPtr &s) { return !s.isNull(); });
    shapes.resize(end);
    shapes.squeeze();
    logRefused(QStringLiteral("slide %1: %2 shapes beyond %3 dropped")
                   .arg(slideId.left(64))
                   .arg(dropped)
                   .arg(kMaxShapeViews));
}

bool roomForShape(const QList<ShapeVOPtr> &shapes, const ShapeVO &shape)
{
    const qsizetype held = std::count_if(shapes.cbegin(), shapes.cend(),
                                         [](const ShapeVOPtr &s) { return !s.isNull(); });
    if (held < kMaxShapeViews)
        return true;
    logRefused(QStringLiteral("shape %1 not drawn: the slide holds %2 shapes already")
                   .arg(shape.ID.left(64))
                   .arg(held));
    return false;
}

} // namespace shapegeometry
