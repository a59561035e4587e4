#include "VectorDocument.h"

#include "SvgTemplates.h"
#include "vo/graphics/PointVO.h"
#include "vo/graphics/ShapeGeometry.h"

#include <QHash>
#include <QLocale>
#include <QPainterPath>
#include <QWeakPointer>

#include <algorithm>
#include <cmath>

namespace {

double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// Bits above the low 24 are masked off: 0x1FF8000 gives red 255, green 128, blue 0.
QColor rgbColor(qint64 value)
{
    const quint32 rgb = quint32(value) & 0xFFFFFFu;
    return QColor::fromRgb(int(rgb >> 16), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

// Each template parsed once, with its border (stroked) or without, as the base that the
// views' documents are filled in from.
struct ParsedTemplate
{
    QSharedPointer<const VectorDrawing> drawing;
    bool strokeOpacity = false;
};

const QString kFigureId = QStringLiteral("p");
const QString kGradientId = QStringLiteral("scolor");
const QString kCurve = QStringLiteral("CURVE");

} // namespace

namespace vectordocument {

QString colorText(qint64 value)
{
    const QString hex = QString::number(quint32(value) & 0xFFFFFFu, 16).toUpper();
    // Five zeros are enough, since even 0 yields one digit: 255 is "FF", padded to "00000FF" and
    // cut to "0000FF".
    return (QStringLiteral("00000") + hex).right(6);
}

QString numberText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString documentText(const Values &v)
{
    QString text = svgtemplates::forType(v.type);
    text.replace(QLatin1String("%start_color%"), colorText(v.fillStartColor));
    text.replace(QLatin1String("%end_color%"), colorText(v.fillEndColor));
    // Must run before the border placeholders are filled, because the search text contains them;
    // afterwards it would no longer match and a zero-width border would stay in the style.
    if (v.lineWidth == 0)
        text.remove(QLatin1String("stroke:#%border_color%;stroke-width:%border_width%"));
    text.replace(QLatin1String("%opacity%"), numberText(v.opacity));
    text.replace(QLatin1String("%border_color%"), colorText(v.lineColor));
    // Closed figures take twice the line width here, so 3 is written as 6; %line_width% below
    // takes it undoubled. filledTemplate makes the same distinction.
    text.replace(QLatin1String("%border_width%"), numberText(v.lineWidth * 2));
    text.replace(QLatin1String("%line_width%"), numberText(v.lineWidth));
    if (!v.points.isEmpty()) {
        QString path;
        for (qsizetype i = 0; i < v.points.size(); ++i) {
            const QPointF &p = v.points.at(i);
            const QString xy = numberText(p.x()) + u' ' + numberText(p.y());
            // Points (1,2) and (3,4) become "M 1 2 L 3 4".
            path += i == 0 ? QStringLiteral("M ") + xy + QStringLiteral(" L") : u' ' + xy;
        }
        text.replace(QLatin1String("%points%"), path);
        text.replace(QLatin1String("%width%"), numberText(v.width + v.lineWidth));
        text.replace(QLatin1String("%height%"), numberText(v.height + v.lineWidth));
    }
    return text;
}

// The document that documentText() describes, made from the parsed template by putting the
// values where its text would hold them, as the parser would read them back; null where
// only the text says what to draw (a free line without points).
QSharedPointer<const VectorDrawing> filledTemplate(const Values &v)
{
    const bool curve = v.type == kCurve;
    if (curve && v.points.isEmpty())
        return {};
    const bool stroked = curve || v.lineWidth != 0;
    // Indexed by stroked: 0 holds templates parsed without a border, 1 those with one.
    static QHash<QString, ParsedTemplate> parsed[2];
    auto known = parsed[stroked].find(v.type);
    if (known == parsed[stroked].end()) {
        Values base;
        base.type = v.type;
        // The width, opacity and single point only give the parser something valid to read; each
        // is overwritten in the copy below. A failed parse is stored as a null drawing, so it is
        // not tried again.
        base.lineWidth = stroked ? 1 : 0;
        base.opacity = 1;
        if (curve)
            base.points = {QPointF(0, 0)};
        ParsedTemplate t;
        t.drawing = VectorDrawing::parse(documentText(base));
        t.strokeOpacity = svgtemplates::forType(v.type).contains(QLatin1String("stroke-opacity:%opacity%"));
        known = parsed[stroked].insert(v.type, t);
    }
    if (!known->drawing)
        return {};
    // Edits go to a copy, as the parsed base serves every later shape of this type.
    auto filled = QSharedPointer<VectorDrawing>::create(*known->drawing);
    VectorDrawing::Figure *figure = filled->figure(kFigureId);
    if (!figure)
        return {};
    if (VectorDrawing::Gradient *g = filled->gradient(kGradientId); g && g->stops.size() == 2) {
        // A non-finite opacity counts as 0 for the gradient but as 1 for the stroke below.
        const float alpha = float(std::clamp(finiteOr(v.opacity, 0), 0.0, 1.0));
        g->stops[0].second = rgbColor(v.fillStartColor);
        g->stops[0].second.setAlphaF(alpha);
        g->stops[1].second = rgbColor(v.fillEndColor);
        g->stops[1].second.setAlphaF(alpha);
    }
    if (stroked) {
        figure->stroke.color = rgbColor(v.lineColor);
        figure->strokeWidth = finiteOr(curve ? v.lineWidth : v.lineWidth * 2, 0);
    }
    if (known->strokeOpacity)
        figure->strokeOpacity = std::clamp(finiteOr(v.opacity, 1), 0.0, 1.0);
    if (curve) {
        // The line width is added to the size as in documentText: width 100 with line width 4
        // gives 104.
        filled->setSize(QSizeF(finiteOr(v.width + v.lineWidth, 0), finiteOr(v.height + v.lineWidth, 0)));
        QPainterPath path;
        path.moveTo(v.points.first());
        for (qsizetype i = 1; i < v.points.size(); ++i)
            path.lineTo(v.points.at(i));
        filled->setPath(kFigureId, path);
    }
    return filled;
}

// Views whose closed figures are the same share one drawing. Free lines are each their own:
// a key of all their points would only be kept.
QSharedPointer<const VectorDrawing> drawing(const Values &v)
{
    if (!knownType(v.type))
        return {};
    if (v.type == kCurve) {
        QSharedPointer<const VectorDrawing> made = filledTemplate(v);
        return made ? made : VectorDrawing::parse(documentText(v));
    }
    // The key is the type, a zero byte that ends it, then the raw bytes of the values. Colours are
    // masked first, so values differing only above 24 bits share a drawing. Width, height and
    // points are left out because filledTemplate reads them only for free lines; anything else
    // that comes to affect a closed figure must be added here.
    QByteArray key;
    auto append = [&key](const auto &value) {
        key.append(reinterpret_cast<const char *>(&value), sizeof value);
    };
    key.append(v.type.toUtf8());
    key.append('\0');
    append(quint32(v.fillStartColor) & 0xFFFFFFu);
    append(quint32(v.fillEndColor) & 0xFFFFFFu);
    append(quint32(v.lineColor) & 0xFFFFFFu);
    append(v.lineWidth);
    append(v.opacity);
    // Weak references leave ownership with the views: a drawing goes when its last holder does,
    // and its entry then yields null and is rebuilt.
    static QHash<QByteArray, QWeakPointer<const VectorDrawing>> cache;
    if (QSharedPointer<const VectorDrawing> known = cache.value(key).toStrongRef())
        return known;
    QSharedPointer<const VectorDrawing> made = filledTemplate(v);
    if (!made)
        made = VectorDrawing::parse(documentText(v));
    // Sweeps out expired entries only, so the cache may stay above 4096 while that many drawings
    // are in use.
    if (cache.size() > 4096) {
        for (auto it = cache.begin(); it != cache.end();)
            it = it.value().isNull() ? cache.erase(it) : std::next(it);
    }
    if (made)
        cache.insert(key, made);
    return made;
}

QList<QPointF> drawnPoints(const QList<PointVOPtr> &points, qsizetype limit)
{
    QList<QPointF> out;
    out.reserve(std::min(points.size(), limit));
    for (const PointVOPtr &p : points) {
        // The limit counts accepted points, not those examined: with limit 2, a null followed by
        // three good points gives the first two good ones.
        if (out.size() >= limit)
            break;
        if (p && shapegeometry::finitePoint(p->x, p->y))
            out.append(shapegeometry::point(p->x, p->y));
    }
    return out;
}

bool knownType(const QString &type)
{
    // Gates drawing(): a type missing here gets null even if it has a template.
    static const QStringList known{QStringLiteral("Rectangle"), QStringLiteral("Ellipse"),
                                   QStringLiteral("Triangle"),  QStringLiteral("Star"),
                                   QStringLiteral("Hexagon"),   kCurve};
    return known.contains(type);
}

} // namespace vectordocument
