#include "ShapeDataModel.h"

#include "Shape.h"
#include "framework/SameValue.h"

ShapeDataModel::ShapeDataModel(Shape *shape, QObject *parent)
    : QObject(parent)
    , m_shape(shape)
{}

namespace {
template <class Signal>
void assign(ShapeDataModel *model, double &field, double value, Signal changed)
{
    if (valuechange::same(field, value))
        return;
    field = value;
    emit(model->*changed)();
}
} // namespace

void ShapeDataModel::setX(double value) { assign(this, m_x, value, &ShapeDataModel::xChanged); }
void ShapeDataModel::setY(double value) { assign(this, m_y, value, &ShapeDataModel::yChanged); }
void ShapeDataModel::setWidth(double value) { assign(this, m_width, value, &ShapeDataModel::widthChanged); }
void ShapeDataModel::setHeight(double value)
{
    assign(this, m_height, value, &ShapeDataModel::heightChanged);
}
void ShapeDataModel::setRotation(double value)
{
    assign(this, m_rotation, value, &ShapeDataModel::rotationChanged);
}
