#pragma once

#include "Shape.h"
#include "framework/BindableList.h"
#include "vo/Forward.h"
#include "vo/graphics/ShapeGeometry.h"

#include <QHash>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QWeakPointer>

#include <list>

// The current slide: one shape view per record of the followed list, stacked in the order
// they were added (each new one on top), up to a bound in number and in free-line points.
// It only displays: it never changes the list.
//
// A slide jump adds the slide's own records again, and a changed shape comes as a new record.
// So the views of records that leave the slide wait out of sight while their records live
// (as the slides hold them), and one comes back, drawn as it was, when its very record is
// added again. A view that was given another record since it was built is not kept.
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

    // Views waiting for a revisit hold at most as many views, free-line points and picture
    // pixels as one slide shows: the slide left last comes back whole, and the memory they
    // hold is that of one slide more. The oldest go first, before each frame and before views
    // leave again (until then, the views of the slide just left wait beside them).
    static constexpr int kMaxParkedViews = shapegeometry::kMaxShapeViews;
    static constexpr qsizetype kMaxParkedPoints = shapegeometry::kMaxSlidePoints;
    static constexpr qint64 kMaxParkedPixels = shapegeometry::kPictureBudget;
    // The views waiting for a revisit, the oldest first.
    QList<Shape *> parkedViews() const;

signals:
    void shapesChanged();
    void hoveredShapeChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void updatePolish() override;

private:
    void removeViewsOf(const QString &id);
    void updateViewsOf(const ShapeVOPtr &record);
    void removeAllViews();
    void takeOut(Shape *view);
    void takePointsFor(SVGShape *view, const ShapeVOPtr &record);
    void setHoveredShape(Shape *shape);
    void placeOnTop(Shape *view);
    void discard(Shape *view);

    struct Parked
    {
        QWeakPointer<ShapeVO> record;
        // The record's address, its key while it waits.
        const ShapeVO *key = nullptr;
        Shape *view = nullptr;
        qsizetype points = 0;
        qint64 pixels = 0;
    };
    bool park(Shape *view, qsizetype points);
    Shape *unpark(const ShapeVOPtr &record);
    void dropParked(std::list<Parked>::iterator entry);
    void trimParked();
    void dropStaleParked();
    void dropAllParked();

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
    // Of the views shown, those that show the record they were built from, as built.
    QHash<Shape *, QWeakPointer<ShapeVO>> m_recordOf;
    // An unseen layer beside the shapes layer, with the same scale, for the views waiting
    // for a revisit; they keep their pictures, textures and triangles there.
    QQuickItem *m_parkingArea = nullptr;
    std::list<Parked> m_parked;
    QHash<const ShapeVO *, std::list<Parked>::iterator> m_parkedByRecord;
    qsizetype m_parkedPoints = 0;
    qint64 m_parkedPixels = 0;
};
