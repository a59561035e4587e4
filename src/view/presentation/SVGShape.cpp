#include "SVGShape.h"

#include "ShapeDataModel.h"
#include "SvgTemplates.h"
#include "VectorDocument.h"
#include "VectorDrawingItem.h"
#include "model/DataLocator.h"
#include "vo/graphics/SVGVO.h"
#include "vo/graphics/ShapeGeometry.h"

#include <algorithm>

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

QString SVGShape::colorText(qint64 value) { return vectordocument::colorText(value); }

QString SVGShape::numberText(double value) { return vectordocument::numberText(value); }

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
        m_svgSource = vectordocument::documentText(m_values);
        m_sourceDue = false;
    }
    return m_svgSource;
}

void SVGShape::buildDocument()
{
    m_values.type = m_type;
    m_values.fillStartColor = fillStartColor;
    m_values.fillEndColor = fillEndColor;
    m_values.lineColor = lineColor;
    m_values.lineWidth = shapegeometry::lineWidth(lineWidth);
    m_values.opacity = shapegeometry::opacity(opacity);
    m_values.points = vectordocument::drawnPoints(points, m_pointLimit);
    m_values.width = model()->width();
    m_values.height = model()->height();
    m_documentBuilt = true;
    m_svgSource.clear();
    m_sourceDue = true;
    emit svgSourceChanged();
    const QSharedPointer<const VectorDrawing> document = vectordocument::drawing(m_values);
    m_svgDrawing->setDocument(document);
    if (document) {
        if (model()->width() == 0)
            model()->setWidth(document->size().width());
        if (model()->height() == 0)
            model()->setHeight(document->size().height());
    }
}

void SVGShape::setPointLimit(qsizetype limit)
{
    m_pointLimit = std::clamp(limit, qsizetype(0), shapegeometry::kMaxPoints);
}

qsizetype SVGShape::drawnPointCount(const QList<PointVOPtr> &points)
{
    return std::min(points.size(), shapegeometry::kMaxPoints);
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
    lineWidth = shapegeometry::lineWidth(record->lineWidth);
    lineColor = uint(record->lineColor);
    opacity = shapegeometry::opacity(record->opacity);
    setRotation(shapegeometry::rotation(record->rotation));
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

qint64 SVGShape::pictureArea() const { return m_svgDrawing->pictureArea(); }

void SVGShape::setParked(bool parked) { m_svgDrawing->setParked(parked); }
