#include "SVGShape.h"

#include "ShapeDataModel.h"
#include "SvgTemplates.h"
#include "VectorDrawingItem.h"
#include "model/DataLocator.h"
#include "vo/graphics/SVGVO.h"

#include <QHash>
#include <QPainterPath>
#include <QLocale>
#include <QWeakPointer>

#include <algorithm>
#include <cmath>

namespace {

double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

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

} // namespace

SVGShape::SVGShape(QQuickItem *parent)
    : Shape(parent)
{
    m_svgDrawing = new VectorDrawingItem(this);
    connect(m_svgDrawing, &VectorDrawingItem::documentDrawn, this, &SVGShape::onViewerAddedToStage);
    takeDrawingSettings();
    setModel(new ShapeDataModel(this, this));
}

SVGShape::SVGShape(const QString &type, QQuickItem *parent)
    : SVGShape(parent)
{
    setType(type);
}

void SVGShape::takeDrawingSettings()
{
    const DataLocator *model = DataLocator::getInstance();
    lineWidth = model->drawingBorderWidth();
    lineColor = uint(qint64(model->drawingBorderColor()));
    fillStartColor = int(qint64(model->drawingFillStartColor()));
    fillEndColor = int(qint64(model->drawingFillEndColor()));
    useGradient = model->drawingUseFillGradient();
    if (!useGradient)
        fillEndColor = fillStartColor;
    opacity = model->drawingOpacity();
}

QString SVGShape::GetShapeXml(const QString &type) { return svgtemplates::forType(type); }

QString SVGShape::colorText(qint64 value)
{
    const QString hex = QString::number(quint32(value) & 0xFFFFFFu, 16).toUpper();
    return (QStringLiteral("00000") + hex).right(6);
}

QString SVGShape::numberText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

void SVGShape::setType(const QString &type)
{
    const bool changed = m_type != type;
    m_type = type;
    if (!m_documentBuilt)
        buildDocument();
    if (changed)
        emit typeChanged();
    polish();
}

QString SVGShape::svgSource() const
{
    if (m_sourceDue) {
        m_svgSource = documentText(m_values);
        m_sourceDue = false;
    }
    return m_svgSource;
}

QString SVGShape::documentText(const DocumentValues &v)
{
    QString text = GetShapeXml(v.type);
    text.replace(QLatin1String("%start_color%"), colorText(v.fillStartColor));
    text.replace(QLatin1String("%end_color%"), colorText(v.fillEndColor));
    if (v.lineWidth == 0)
        text.remove(QLatin1String("stroke:#%border_color%;stroke-width:%border_width%"));
    text.replace(QLatin1String("%opacity%"), numberText(v.opacity));
    text.replace(QLatin1String("%border_color%"), colorText(v.lineColor));
    text.replace(QLatin1String("%border_width%"), numberText(v.lineWidth * 2));
    text.replace(QLatin1String("%line_width%"), numberText(v.lineWidth));
    if (!v.points.isEmpty()) {
        QString path;
        for (qsizetype i = 0; i < v.points.size(); ++i) {
            const QPointF &p = v.points.at(i);
            const QString xy = numberText(p.x()) + u' ' + numberText(p.y());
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
// only the text says what to draw (a free line without points or with a point missing).
QSharedPointer<const VectorDrawing> SVGShape::filledTemplate(const DocumentValues &v)
{
    const bool curve = v.type == CURVE;
    if (curve) {
        if (v.points.isEmpty())
            return {};
        for (const QPointF &p : v.points) {
            if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
                return {};
        }
    }
    const bool stroked = curve || v.lineWidth != 0;
    static QHash<QString, ParsedTemplate> parsed[2];
    auto known = parsed[stroked].find(v.type);
    if (known == parsed[stroked].end()) {
        DocumentValues base;
        base.type = v.type;
        base.lineWidth = stroked ? 1 : 0;
        base.opacity = 1;
        if (curve)
            base.points = {QPointF(0, 0)};
        ParsedTemplate t;
        t.drawing = VectorDrawing::parse(documentText(base));
        t.strokeOpacity = GetShapeXml(v.type).contains(QLatin1String("stroke-opacity:%opacity%"));
        known = parsed[stroked].insert(v.type, t);
    }
    if (!known->drawing)
        return {};
    auto drawing = QSharedPointer<VectorDrawing>::create(*known->drawing);
    VectorDrawing::Figure *figure = drawing->figure(kFigureId);
    if (!figure)
        return {};
    if (VectorDrawing::Gradient *g = drawing->gradient(kGradientId); g && g->stops.size() == 2) {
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
        drawing->setSize(QSizeF(finiteOr(v.width + v.lineWidth, 0), finiteOr(v.height + v.lineWidth, 0)));
        QPainterPath path;
        path.moveTo(v.points.first());
        for (qsizetype i = 1; i < v.points.size(); ++i)
            path.lineTo(v.points.at(i));
        drawing->setPath(kFigureId, path);
    }
    return drawing;
}

// Views whose documents are the same share one drawing.
QSharedPointer<const VectorDrawing> SVGShape::drawingFor(const DocumentValues &v)
{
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
    if (!v.points.isEmpty()) {
        append(v.width);
        append(v.height);
        for (const QPointF &p : v.points) {
            append(p.x());
            append(p.y());
        }
    }
    static QHash<QByteArray, QWeakPointer<const VectorDrawing>> cache;
    if (QSharedPointer<const VectorDrawing> known = cache.value(key).toStrongRef())
        return known;
    QSharedPointer<const VectorDrawing> made = filledTemplate(v);
    if (!made)
        made = VectorDrawing::parse(documentText(v));
    if (cache.size() > 4096) {
        for (auto it = cache.begin(); it != cache.end();)
            it = it.value().isNull() ? cache.erase(it) : std::next(it);
    }
    if (made)
        cache.insert(key, made);
    return made;
}

void SVGShape::buildDocument()
{
    m_values.type = m_type;
    m_values.fillStartColor = fillStartColor;
    m_values.fillEndColor = fillEndColor;
    m_values.lineColor = lineColor;
    m_values.lineWidth = lineWidth;
    m_values.opacity = opacity;
    m_values.points.clear();
    m_values.points.reserve(points.size());
    for (const PointVOPtr &p : std::as_const(points))
        m_values.points.append(p ? QPointF(p->x, p->y) : QPointF(qQNaN(), qQNaN()));
    m_values.width = model()->width();
    m_values.height = model()->height();
    m_documentBuilt = true;
    m_svgSource.clear();
    m_sourceDue = true;
    emit svgSourceChanged();
    const bool known = m_type == RECTANGLE || m_type == ELLIPSE || m_type == TRIANGLE || m_type == STAR
        || m_type == HEXAGON || m_type == CURVE;
    const QSharedPointer<const VectorDrawing> document = known ? drawingFor(m_values) : nullptr;
    m_svgDrawing->setDocument(document);
    if (document) {
        if (model()->width() == 0)
            model()->setWidth(document->size().width());
        if (model()->height() == 0)
            model()->setHeight(document->size().height());
    }
}

void SVGShape::redraw()
{
    if (m_svgDrawing)
        m_svgDrawing->setSize(QSizeF(model()->width(), model()->height()));
}

void SVGShape::onViewerAddedToStage() { redraw(); }

ShapeVOPtr SVGShape::GetShapeData() const
{
    auto record = SVGVOPtr::create();
    writeCommonFields(*record, kShapeClassName);
    record->lineWidth = lineWidth;
    record->lineColor = int(lineColor);
    record->fillStartColor = fillStartColor;
    record->fillEndColor = fillEndColor;
    record->useGradient = useGradient;
    record->opacity = opacity;
    record->points = points;
    record->type = m_type;
    return record;
}

void SVGShape::SetShapeData(const ShapeVOPtr &shape)
{
    const SVGVOPtr record = qSharedPointerObjectCast<SVGVO>(shape);
    if (!record)
        return;
    setOwnerId(record->ownerId);
    setOwnerName(record->ownerName);
    fillStartColor = record->fillStartColor;
    fillEndColor = record->fillEndColor;
    useGradient = record->useGradient;
    setCid(record->ID);
    lineWidth = record->lineWidth;
    lineColor = uint(record->lineColor);
    opacity = record->opacity;
    setRotation(record->rotation);
    points = record->points;
    model()->setX(record->x);
    model()->setY(record->y);
    // Unlike the other kinds, a size of 0 is taken too.
    model()->setWidth(record->width);
    model()->setHeight(record->height);
    model()->setRotation(record->rotation);
    setType(record->type);
}

void SVGShape::Draw(double x, double y) { drawTo(x, y); }

void SVGShape::zoomChanged() { m_svgDrawing->refresh(); }
