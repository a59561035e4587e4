#include "ShapeDataModel.h"

#include "Shape.h"
#include "framework/SameValue.h"
#include "vo/graphics/ShapeGeometry.h"

ShapeDataModel::ShapeDataModel(Shape *shape, QObject *parent)
    : QObject(parent)
    , m_shape(shape)
{}

namespace {
// The model's own shape follows it by a direct call, before anyone else hears of the
// change; a shape following another's model listens to the signals.
template <class Signal>
void assign(ShapeDataModel *model, double &field, double value, Signal changed, void (Shape::*follow)())
{
    if (valuechange::same(field, value))
        return;
    field = value;
    if (Shape *own = model->shape(); own && own->model() == model)
        (own->*follow)();
    emit(model->*changed)();
}
} // namespace

void ShapeDataModel::setX(double value)
{
    assign(this, m_x, shapegeometry::position(value), &ShapeDataModel::xChanged, &Shape::onModelX);
}
void ShapeDataModel::setY(double value)
{
    assign(this, m_y, shapegeometry::position(value), &ShapeDataModel::yChanged, &Shape::onModelY);
}
void ShapeDataModel::setWidth(double value)
{
    assign(this, m_width, shapegeometry::size(value), &ShapeDataModel::widthChanged, &Shape::onModelWidth);
}
void ShapeDataModel::setHeight(double value)
{
    assign(this, m_height, shapegeometry::size(value), &ShapeDataModel::heightChanged, &Shape::onModelHeight);
}
void ShapeDataModel::setRotation(double value)
{
    assign(this, m_rotation, shapegeometry::rotation(value), &ShapeDataModel::rotationChanged,
           &Shape::onModelRotation);
}
