#pragma once

#include "Shape.h"
#include "framework/BindableList.h"
#include "vo/Forward.h"

#include <QHash>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>

// The current slide: one shape view per record of the followed list, stacked in the order
// they were added (each new one on top), up to a bound in number and in free-line points.
// It only displays: it never changes the list.
class SVGShape;

class WhiteBoard : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // The records to show (the layout binds the model's shapes); a null list is ignored.
    Q_PROPERTY(BindableList *shapes READ shapes WRITE setShapes NOTIFY shapesChanged)
    // The layer that holds the shape views, filling the whiteboard.
    Q_PROPERTY(QQuickItem *shapesArea READ shapesArea CONSTANT)
    // The shape under the pointer (or last tapped), for the tool tip; null when none.
    Q_PROPERTY(Shape *hoveredShape READ hoveredShape NOTIFY hoveredShapeChanged)

public:
    explicit WhiteBoard(QQuickItem *parent = nullptr);
    ~WhiteBoard() override;

    BindableList *shapes() const { return m_shapes; }
    void setShapes(BindableList *list);
    QQuickItem *shapesArea() const { return m_shapesArea; }
    Shape *hoveredShape() const { return m_hoveredShape; }

    // The views in stacking order, the bottom one first.
    QList<Shape *> shapeViews() const;

    // Builds, fills and shows the view of one record (skipped when it names no known view).
    void DrawShape(const ShapeVOPtr &record);
    void onShapesChange(const CollectionChange &change);

    // A new view for a record's shapeClassName; null for an unknown name.
    static Shape *createView(const QString &shapeClassName);

    // The scale the whiteboard starts with on this screen: its width in pixels times the
    // density the layouts are scaled by, over 720 times the screen's own density. A window
    // narrower than the screen (a desktop's phone-sized one) is the screen the app has:
    // displayWidth gives its width; 0 takes the screen's.
    static double initialScale(double runtimeDPI, double displayWidth = 0);

signals:
    void shapesChanged();
    void hoveredShapeChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void removeViewsOf(const QString &id);
    void updateViewsOf(const ShapeVOPtr &record);
    void removeAllViews();
    void takeOut(Shape *view);
    void takePointsFor(SVGShape *view, const ShapeVOPtr &record);
    void setHoveredShape(Shape *shape);

    QPointer<BindableList> m_shapes;
    QQuickItem *m_shapesArea = nullptr;
    QPointer<Shape> m_hoveredShape;
    // Runs once the zoom has stopped changing.
    QTimer m_zoomSettled;
    // Views in the shapes layer, and the points their free lines hold (at most
    // shapegeometry::kMaxShapeViews and kMaxSlidePoints).
    int m_viewCount = 0;
    qsizetype m_heldPoints = 0;
    QHash<Shape *, qsizetype> m_pointsOf;
};
