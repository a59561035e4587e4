#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class Shape;
Q_MOC_INCLUDE("Shape.h")

// The geometry a shape view follows, in the whiteboard's own units, each value within the
// bounds of shapegeometry (sizes are never negative). Each field notifies only when its
// value really changes.
class ShapeDataModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Each shape view creates its own model")
    Q_PROPERTY(double x READ x WRITE setX NOTIFY xChanged)
    Q_PROPERTY(double y READ y WRITE setY NOTIFY yChanged)
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY widthChanged)
    Q_PROPERTY(double height READ height WRITE setHeight NOTIFY heightChanged)
    // Degrees clockwise about the shape's top-left corner.
    Q_PROPERTY(double rotation READ rotation WRITE setRotation NOTIFY rotationChanged)
    Q_PROPERTY(Shape *shape READ shape CONSTANT)

public:
    explicit ShapeDataModel(Shape *shape, QObject *parent = nullptr);

    double x() const { return m_x; }
    double y() const { return m_y; }
    double width() const { return m_width; }
    double height() const { return m_height; }
    double rotation() const { return m_rotation; }
    Shape *shape() const { return m_shape; }

    void setX(double value);
    void setY(double value);
    void setWidth(double value);
    void setHeight(double value);
    void setRotation(double value);

signals:
    void xChanged();
    void yChanged();
    void widthChanged();
    void heightChanged();
    void rotationChanged();

private:
    double m_x = 0;
    double m_y = 0;
    double m_width = 0;
    double m_height = 0;
    double m_rotation = 0;
    QPointer<Shape> m_shape;
};
