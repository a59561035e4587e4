/*
 * Shows one view for each drawable record of a list, and keeps the views of records that have left
 * it in an unseen layer for reuse. Changes arrive in onShapesChange(): added records go to
 * DrawShape(), which asks unpark() before building a view, and removed ones go through takeOut(),
 * which parks the view or discards it. The view and point counts cover only the views shown, while
 * parked views have totals of their own. The parked list, its hash by record address and those
 * totals must change together.
 */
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
    m_parkingArea = new QQuickItem(this);
    m_parkingArea->setObjectName(QStringLiteral("parkingArea"));
    // Hides the views inside without touching their own visible flags.
    m_parkingArea->setVisible(false);
    // Shape views turned about their corners may reach outside; the slide ends at the board.
    setClip(true);
    // Shapes are drawn for the scale they are shown at; while a zoom runs they are only
    // scaled, and drawn again once it has settled.
    m_zoomSettled.setSingleShot(true);
    m_zoomSettled.setInterval(120);
    connect(&m_zoomSettled, &QTimer::timeout, this, [this] {
        // Drawn for the scale they were shown at.
        dropAllParked();
        for (Shape *view : shapeViews())
            view->zoomChanged();
    });
    // Starting a running timer begins its interval anew, so the views are redrawn once, 120 ms
    // after the last change of scale.
    connect(this, &QQuickItem::scaleChanged, &m_zoomSettled, qOverload<>(&QTimer::start));
}

WhiteBoard::~WhiteBoard() = default;

// Runs before the next frame after park() has called polish().
void WhiteBoard::updatePolish() { trimParked(); }

void WhiteBoard::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    m_shapesArea->setSize(newGeometry.size());
    m_parkingArea->setSize(newGeometry.size());
}

void WhiteBoard::setShapes(BindableList *list)
{
    if (!list || list == m_shapes)
        return;
    // Otherwise later changes of the former list would still reach this board.
    if (m_shapes)
        disconnect(m_shapes, nullptr, this, nullptr);
    m_shapes = list;
    // Records already in the list raise no change signal, so they are drawn here.
    for (qsizetype i = 0; i < list->length(); ++i)
        DrawShape(vo::cast<ShapeVO>(list->itemAt(int(i))));
    connect(list, &BindableList::collectionChanged, this, &WhiteBoard::onShapesChange);
    emit shapesChanged();
}

// The result is a list of its own, so callers may take views out of the layer while they walk it.
QList<Shape *> WhiteBoard::shapeViews() const
{
    QList<Shape *> views;
    for (QQuickItem *child : m_shapesArea->childItems()) {
        if (auto *shape = qobject_cast<Shape *>(child))
            views.append(shape);
    }
    return views;
}

// The view has no parent yet; it belongs to the caller until placeOnTop() gives it one.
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
    Shape *view = unpark(record);
    if (!view) {
        view = createView(record->shapeClassName);
        if (!view)
            return;
        // The limit has to be in place when the view receives its record on the next line.
        if (auto *vector = qobject_cast<SVGShape *>(view))
            takePointsFor(vector, record);
        view->SetShapeData(record);
        // Only for new views: a view that comes back from parking still has this connection, and a
        // second one would run the handler twice.
        connect(view, &Shape::toolTipRequested, this, [this, view](bool show) {
            if (show)
                setHoveredShape(view);
            else if (m_hoveredShape == view)
                setHoveredShape(nullptr);
        });
    }
    ++m_viewCount;
    // Needed for views that come back too, because park() took their entry out.
    m_recordOf.insert(view, record);
    placeOnTop(view);
}

// Sets both the owner, which deletes the view with the layer, and the visual parent, where a newly
// added child is stacked above its siblings.
void WhiteBoard::placeOnTop(Shape *view)
{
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
        // Trims what earlier removals parked before this one adds more, since several slides may
        // pass without a frame between them.
        trimParked();
        for (const QVariant &item : change.items) {
            if (const ShapeVOPtr record = vo::cast<ShapeVO>(item))
                removeViewsOf(record->ID);
        }
        dropStaleParked();
        break;
    case CollectionChange::Replace:
        for (const QVariant &item : change.items)
            updateViewsOf(vo::cast<ShapeVO>(item));
        break;
    case CollectionChange::Reset:
        trimParked();
        removeAllViews();
        dropStaleParked();
        break;
    case CollectionChange::Update:
        break;
    }
}

// More than one view can show the same ID; all of them go, the top one first.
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
        if (view->cid() == record->ID) {
            view->SetShapeData(record);
            // The view no longer shows the record it was built from. Without an entry here park()
            // refuses it, so it is discarded when it leaves.
            m_recordOf.remove(view);
        }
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
    // With 300 points left on the board, a line of 500 gets 300. The share can be 0, and it is
    // still noted, so the view counts as a free line later.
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

// Takes the view out of all counts of the shown slide before trying to park it, so its points are
// free for the next slide's lines. The share is handed on to park(), where -1 and 0 differ: no
// free line, and a free line without points.
void WhiteBoard::takeOut(Shape *view)
{
    --m_viewCount;
    const auto line = m_pointsOf.constFind(view);
    const qsizetype points = line == m_pointsOf.cend() ? -1 : *line;
    if (points > 0)
        m_heldPoints -= points;
    m_pointsOf.remove(view);
    if (m_hoveredShape == view)
        setHoveredShape(nullptr);
    if (!park(view, points))
        discard(view);
}

// Hidden and detached at once but deleted later from the event loop, so code still running on the
// view does not lose it.
void WhiteBoard::discard(Shape *view)
{
    m_recordOf.remove(view);
    view->setParentItem(nullptr);
    view->setVisible(false);
    view->deleteLater();
}

// Keeps a view that shows its record as built, while the record lives; points is the free
// line's share (-1: no free line).
bool WhiteBoard::park(Shape *view, qsizetype points)
{
    const QWeakPointer<ShapeVO> record = m_recordOf.take(view);
    const ShapeVOPtr shown = record.toStrongRef();
    // Refused when the record is freed or was replaced, when the view does not want to be kept, or
    // when another view of the same record already waits, as the hash holds one per record.
    if (!shown || !view->keptForRevisit() || m_parkedByRecord.contains(shown.data()))
        return false;
    const qint64 pixels = view->pictureArea();
    // A view over a bound by itself could never stay, and trimming would push out all older views
    // before reaching it.
    if (points > kMaxParkedPoints || pixels > kMaxParkedPixels)
        return false;
    view->setParked(true);
    view->setParent(m_parkingArea);
    view->setParentItem(m_parkingArea);
    m_parked.push_back({record, shown.data(), view, points, pixels});
    // Iterators of a std::list stay valid while other entries are added or erased, so the hash can
    // hold them.
    m_parkedByRecord.insert(shown.data(), std::prev(m_parked.end()));
    // The -1 of a view without a free line must not lower the total.
    m_parkedPoints += std::max<qsizetype>(points, 0);
    m_parkedPixels += pixels;
    // Within the bounds before the next frame, once the slide's records have been added and
    // have taken back their views; at the latest when views leave again.
    polish();
    return true;
}

// The view kept for this very record, when its free line gets the share it was built with;
// null when none.
Shape *WhiteBoard::unpark(const ShapeVOPtr &record)
{
    const auto found = m_parkedByRecord.constFind(record.data());
    if (found == m_parkedByRecord.cend())
        return nullptr;
    const auto entry = *found;
    Shape *view = entry->view;
    const qsizetype points = entry->points;
    // Not another record that took the address of a freed one.
    bool fits = entry->record.toStrongRef() == record;
    if (fits && points >= 0) {
        const SVGVOPtr vector = qSharedPointerObjectCast<SVGVO>(record);
        // A line drawn with fewer points than it has, such as 300 of 500, is built again, as there
        // may be room for more now. A complete one comes back only if its points still fit on the
        // board.
        fits = vector && points == SVGShape::drawnPointCount(vector->points)
            && m_heldPoints + points <= shapegeometry::kMaxSlidePoints;
    }
    if (!fits) {
        dropParked(entry);
        return nullptr;
    }
    m_parkedPoints -= std::max<qsizetype>(points, 0);
    m_parkedPixels -= entry->pixels;
    // The view and its points were copied out above, because both entries are erased here.
    m_parkedByRecord.erase(found);
    m_parked.erase(entry);
    if (points >= 0) {
        m_heldPoints += points;
        m_pointsOf.insert(view, points);
    }
    view->setParked(false);
    return view;
}

void WhiteBoard::dropParked(std::list<Parked>::iterator entry)
{
    m_parkedByRecord.remove(entry->key);
    m_parkedPoints -= std::max<qsizetype>(entry->points, 0);
    m_parkedPixels -= entry->pixels;
    Shape *view = entry->view;
    m_parked.erase(entry);
    discard(view);
}

void WhiteBoard::trimParked()
{
    // New views are added at the end, so the first one has waited longest. It goes on until all
    // three bounds hold or nothing is left.
    while (!m_parked.empty()
           && (m_parked.size() > size_t(kMaxParkedViews) || m_parkedPoints > kMaxParkedPoints
               || m_parkedPixels > kMaxParkedPixels))
        dropParked(m_parked.begin());
}

// Views whose records are gone can never come back.
void WhiteBoard::dropStaleParked()
{
    for (auto it = m_parked.begin(); it != m_parked.end();) {
        // Taken before dropParked(), which erases the entry that it points to.
        const auto next = std::next(it);
        if (it->record.isNull())
            dropParked(it);
        it = next;
    }
}

void WhiteBoard::dropAllParked()
{
    while (!m_parked.empty())
        dropParked(m_parked.begin());
}

QList<Shape *> WhiteBoard::parkedViews() const
{
    QList<Shape *> views;
    for (const Parked &p : m_parked)
        views.append(p.view);
    return views;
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
    // Without a usable density or width the board starts unscaled, which also avoids dividing by
    // zero.
    if (screenDPI <= 0 || width <= 0)
        return 1;
    // A width of 1440 with runtimeDPI 320 on a 160 dpi screen gives 4. A runtimeDPI of 0 falls
    // back on the screen's density, which cancels out and leaves 1440 / 720 = 2.
    return width * (runtimeDPI > 0 ? runtimeDPI : screenDPI) / (720.0 * screenDPI);
}
