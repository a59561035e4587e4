#include "SVGShape.h"

#include "ShapeDataModel.h"
#include "SvgTemplates.h"
#include "VectorDrawingItem.h"
#include "model/DataLocator.h"
#include "vo/graphics/SVGVO.h"

#include <QHash>
#include <QLocale>
#include <QWeakPointer>

#include <cmath>

namespace {

// Views whose documents are the same text share one parsed drawing.
QSharedPointer<const VectorDrawing> parsedDocument(const QString &text)
{
    static QHash<QString, QWeakPointer<const VectorDrawing>> cache;
    if (QSharedPointer<const VectorDrawing> known = cache.value(text).toStrongRef())
        return known;
    QSharedPointer<const VectorDrawing> parsed = VectorDrawing::parse(text);
    if (cache.size() > 4096) {
        for (auto it = cache.begin(); it != cache.end();)
            it = it.value().isNull() ? cache.erase(it) : std::next(it);
    }
    if (parsed)
        cache.insert(text, parsed);
    return parsed;
}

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

void SVGShape::buildDocument()
{
    QString text = GetShapeXml(m_type);
    text.replace(QLatin1String("%start_color%"), colorText(fillStartColor));
    text.replace(QLatin1String("%end_color%"), colorText(fillEndColor));
    if (lineWidth == 0)
        text.remove(QLatin1String("stroke:#%border_color%;stroke-width:%border_width%"));
    text.replace(QLatin1String("%opacity%"), numberText(opacity));
    text.replace(QLatin1String("%border_color%"), colorText(lineColor));
    text.replace(QLatin1String("%border_width%"), numberText(lineWidth * 2));
    text.replace(QLatin1String("%line_width%"), numberText(lineWidth));
    if (!points.isEmpty()) {
        QString path;
        for (qsizetype i = 0; i < points.size(); ++i) {
            const PointVOPtr &p = points.at(i);
            const QString xy = p ? numberText(p->x) + u' ' + numberText(p->y) : QStringLiteral("NaN NaN");
            path += i == 0 ? QStringLiteral("M ") + xy + QStringLiteral(" L") : u' ' + xy;
        }
        text.replace(QLatin1String("%points%"), path);
        text.replace(QLatin1String("%width%"), numberText(model()->width() + lineWidth));
        text.replace(QLatin1String("%height%"), numberText(model()->height() + lineWidth));
    }
    m_documentBuilt = true;
    m_svgSource = text;
    emit svgSourceChanged();
    const QSharedPointer<const VectorDrawing> document = text.isEmpty() ? nullptr : parsedDocument(text);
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
