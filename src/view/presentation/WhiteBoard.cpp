#include "WhiteBoard.h"

#include "ImageShape.h"
#include "OnlineVideo.h"
#include "SVGShape.h"
#include "Shape.h"
#include "TextBox.h"
#include "runtime/Runtime.h"
#include "vo/VO.h"
#include "vo/graphics/SVGVO.h"
#include "vo/graphics/ShapeGeometry.h"
#include "vo/graphics/ShapeVO.h"

WhiteBoard::WhiteBoard(QQuickItem *parent)
    : QQuickItem(parent)
{
    m_shapesArea = new QQuickItem(this);
    m_shapesArea->setObjectName(QStringLiteral("shapesArea"));
    // Shape views turned about their corners may reach outside; the slide ends at the board.
    setClip(true);
    // Shapes are drawn for the scale they are shown at; while a zoom runs they are only
    // scaled, and drawn again once it has settled.
    m_zoomSettled.setSingleShot(true);
    m_zoomSettled.setInterval(120);
    connect(&m_zoomSettled, &QTimer::timeout, this, [this] {
        for (Shape *view : shapeViews())
            view->zoomChanged();
    });
    connect(this, &QQuickItem::scaleChanged, &m_zoomSettled, qOverload<>(&QTimer::start));
}

WhiteBoard::~WhiteBoard() = default;

void WhiteBoard::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    m_shapesArea->setSize(newGeometry.size());
}

void WhiteBoard::setShapes(BindableList *list)
{
    if (!list || list == m_shapes)
        return;
    if (m_shapes)
        disconnect(m_shapes, nullptr, this, nullptr);
    m_shapes = list;
    for (qsizetype i = 0; i < list->length(); ++i)
        DrawShape(vo::cast<ShapeVO>(list->itemAt(int(i))));
    connect(list, &BindableList::collectionChanged, this, &WhiteBoard::onShapesChange);
    emit shapesChanged();
}

QList<Shape *> WhiteBoard::shapeViews() const
{
    QList<Shape *> views;
    for (QQuickItem *child : m_shapesArea->childItems()) {
        if (auto *shape = qobject_cast<Shape *>(child))
            views.append(shape);
    }
    return views;
}

Shape *WhiteBoard::createView(const QString &shapeClassName)
{
    if (shapeClassName == SVGShape::kShapeClassName)
        return new SVGShape();
    if (shapeClassName == ImageShape::kShapeClassName)
        return new ImageShape();
    if (shapeClassName == TextBox::kShapeClassName)
        return new TextBox();
    if (shapeClassName == OnlineVideo::kShapeClassName)
        return new OnlineVideo();
    return nullptr;
}

void WhiteBoard::DrawShape(const ShapeVOPtr &record)
{
    if (!record || record->shapeClassName.isEmpty())
        return;
    if (m_viewCount >= shapegeometry::kMaxShapeViews) {
        shapegeometry::logRefused(QStringLiteral("shape %1 not drawn: the whiteboard holds %2 shapes already")
                                      .arg(record->ID.left(64))
                                      .arg(m_viewCount));
        return;
    }
    Shape *view = createView(record->shapeClassName);
    if (!view)
        return;
    if (auto *vector = qobject_cast<SVGShape *>(view))
        takePointsFor(vector, record);
    view->SetShapeData(record);
    ++m_viewCount;
    connect(view, &Shape::toolTipRequested, this, [this, view](bool show) {
        if (show)
            setHoveredShape(view);
        else if (m_hoveredShape == view)
            setHoveredShape(nullptr);
    });
    view->setParent(m_shapesArea);
    view->setParentItem(m_shapesArea);
}

void WhiteBoard::onShapesChange(const CollectionChange &change)
{
    switch (change.kind) {
    case CollectionChange::Add:
        for (const QVariant &item : change.items)
            DrawShape(vo::cast<ShapeVO>(item));
        break;
    case CollectionChange::Remove:
        for (const QVariant &item : change.items) {
            if (const ShapeVOPtr record = vo::cast<ShapeVO>(item))
                removeViewsOf(record->ID);
        }
        break;
    case CollectionChange::Replace:
        for (const QVariant &item : change.items)
            updateViewsOf(vo::cast<ShapeVO>(item));
        break;
    case CollectionChange::Reset:
        removeAllViews();
        break;
    case CollectionChange::Update:
        break;
    }
}

void WhiteBoard::removeViewsOf(const QString &id)
{
    const QList<Shape *> views = shapeViews();
    for (auto it = views.crbegin(); it != views.crend(); ++it) {
        if ((*it)->cid() == id)
            takeOut(*it);
    }
}

void WhiteBoard::updateViewsOf(const ShapeVOPtr &record)
{
    if (!record)
        return;
    for (Shape *view : shapeViews()) {
        if (view->cid() == record->ID)
            view->SetShapeData(record);
    }
}

void WhiteBoard::removeAllViews()
{
    for (Shape *view : shapeViews())
        takeOut(view);
}

// A free line's share of the points that all free lines of the board may hold.
void WhiteBoard::takePointsFor(SVGShape *view, const ShapeVOPtr &record)
{
    const SVGVOPtr vector = qSharedPointerObjectCast<SVGVO>(record);
    if (!vector || vector->type != SVGShape::CURVE)
        return;
    const qsizetype wanted = SVGShape::drawnPointCount(vector->points);
    const qsizetype granted = std::min(wanted, shapegeometry::kMaxSlidePoints - m_heldPoints);
    if (granted < wanted)
        shapegeometry::logRefused(QStringLiteral("shape %1 drawn with %2 of its %3 points: the whiteboard's "
                                                 "free lines hold %4 points in all")
                                      .arg(vector->ID.left(64))
                                      .arg(granted)
                                      .arg(wanted)
                                      .arg(shapegeometry::kMaxSlidePoints));
    view->setPointLimit(granted);
    m_heldPoints += granted;
    m_pointsOf.insert(view, granted);
}

void WhiteBoard::takeOut(Shape *view)
{
    --m_viewCount;
    m_heldPoints -= m_pointsOf.take(view);
    if (m_hoveredShape == view)
        setHoveredShape(nullptr);
    view->setParentItem(nullptr);
    view->setVisible(false);
    view->deleteLater();
}

void WhiteBoard::setHoveredShape(Shape *shape)
{
    if (m_hoveredShape == shape)
        return;
    m_hoveredShape = shape;
    emit hoveredShapeChanged();
}

double WhiteBoard::initialScale(double runtimeDPI, double displayWidth)
{
    const runtime::Runtime *rt = runtime::Runtime::instance();
    const double screenDPI = rt->screenDPI();
    const double width = displayWidth > 0 ? displayWidth : rt->screenResolution().width();
    if (screenDPI <= 0 || width <= 0)
        return 1;
    return width * (runtimeDPI > 0 ? runtimeDPI : screenDPI) / (720.0 * screenDPI);
}
