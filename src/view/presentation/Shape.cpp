#include "Shape.h"

#include "ShapeDataModel.h"
#include "vo/graphics/ShapeGeometry.h"
#include "vo/graphics/ShapeVO.h"

#include <QHoverEvent>
#include <QMouseEvent>
#include <QTouchEvent>

#include <cmath>

Shape::Shape(QQuickItem *parent)
    : QQuickItem(parent)
{
    setTransformOrigin(TopLeft);
    setAcceptedMouseButtons(Qt::AllButtons);
    setAcceptTouchEvents(true);
    setAcceptHoverEvents(true);
    setActiveFocusOnTab(false);
}

Shape::~Shape() = default;

void Shape::setOwnerId(const QString &id)
{
    if (m_ownerId == id)
        return;
    m_ownerId = id;
    emit ownerIdChanged();
}

void Shape::setOwnerName(const QString &name)
{
    if (m_ownerName == name)
        return;
    m_ownerName = name;
    emit ownerNameChanged();
}

void Shape::setCid(const QString &id)
{
    if (m_cid == id)
        return;
    m_cid = id;
    emit cidChanged();
}

void Shape::setModel(ShapeDataModel *model)
{
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (m_model) {
        setX(m_model->x());
        setY(m_model->y());
        setSize(QSizeF(m_model->width(), m_model->height()));
        followModel();
    }
    emit modelChanged();
    redraw();
}

void Shape::followModel()
{
    // The shape's own model calls it directly.
    if (m_model->shape() == this)
        return;
    connect(m_model, &ShapeDataModel::xChanged, this, &Shape::onModelX);
    connect(m_model, &ShapeDataModel::yChanged, this, &Shape::onModelY);
    connect(m_model, &ShapeDataModel::widthChanged, this, &Shape::onModelWidth);
    connect(m_model, &ShapeDataModel::heightChanged, this, &Shape::onModelHeight);
    connect(m_model, &ShapeDataModel::rotationChanged, this, &Shape::onModelRotation);
}

void Shape::onModelX()
{
    setX(m_model->x());
    redraw();
}

void Shape::onModelY()
{
    setY(m_model->y());
    redraw();
}

void Shape::onModelWidth()
{
    setWidth(m_model->width());
    redraw();
}

void Shape::onModelHeight()
{
    setHeight(m_model->height());
    redraw();
}

void Shape::onModelRotation()
{
    setRotation(m_model->rotation());
    redraw();
}

void Shape::redraw() {}

ShapeVOPtr Shape::GetShapeData() const { return ShapeVOPtr::create(); }

void Shape::SetShapeData(const ShapeVOPtr &) {}

void Shape::Draw(double, double) {}

double Shape::heldRotation(double degrees)
{
    if (!std::isfinite(degrees))
        return 0;
    double r = std::fmod(degrees, 360.0);
    if (r > 180)
        r -= 360;
    else if (r <= -180)
        r += 360;
    return r;
}

void Shape::applyCommonFields(const ShapeVO &record)
{
    setOwnerId(record.ownerId);
    setOwnerName(record.ownerName);
    setCid(record.ID);
    setRotation(shapegeometry::rotation(record.rotation));
    m_model->setX(record.x);
    m_model->setY(record.y);
    m_model->setRotation(record.rotation);
    // A width that is no number is the default 0: the view keeps its size.
    if (const double width = shapegeometry::size(record.width); width != 0)
        m_model->setWidth(width);
    if (const double height = shapegeometry::size(record.height); height != 0)
        m_model->setHeight(height);
}

void Shape::writeCommonFields(ShapeVO &record, const QString &shapeClassName) const
{
    record.x = m_model->x();
    record.y = m_model->y();
    record.width = m_model->width();
    record.height = m_model->height();
    record.ownerId = m_ownerId;
    record.ownerName = m_ownerName;
    record.ID = m_cid;
    record.rotation = heldRotation(rotation());
    record.shapeClassName = shapeClassName;
}

void Shape::drawTo(double x, double y)
{
    m_model->setWidth(x - m_model->x());
    m_model->setHeight(y - m_model->y());
    redraw();
}

void Shape::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemParentHasChanged && value.item && !m_childrenCreated) {
        m_childrenCreated = true;
        createChildren();
    }
}

void Shape::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        polish();
}

void Shape::updatePolish() { redraw(); }

void Shape::tapped()
{
    forceActiveFocus(Qt::MouseFocusReason);
    emit toolTipRequested(true);
}

void Shape::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    tapped();
}

void Shape::touchEvent(QTouchEvent *event)
{
    event->accept();
    if (event->isBeginEvent())
        tapped();
}

void Shape::hoverEnterEvent(QHoverEvent *event)
{
    event->accept();
    emit toolTipRequested(true);
}

void Shape::hoverLeaveEvent(QHoverEvent *event)
{
    event->accept();
    emit toolTipRequested(false);
}
