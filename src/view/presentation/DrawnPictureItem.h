#pragma once

#include "PictureItem.h"

// A picture the item draws itself, again whenever its size, scale or content changes.
// Drawing happens before the frame on the GUI side; all that are due in one frame are
// drawn side by side on the thread pool, each item's by one thread, into parts of shared
// pages where they are small, so that they become a few textures drawn in few batches. An
// item that shows its content otherwise prepares that content there instead.
class DrawnPictureItem : public PictureItem
{
    Q_OBJECT

public:
    explicit DrawnPictureItem(QQuickItem *parent = nullptr);
    ~DrawnPictureItem() override;

    // Kept out of sight for a later showing (its view waits for a revisit of its slide): its
    // picture stays but no longer counts against the budget of the pictures shown.
    void setParked(bool parked);
    // Pixels of the picture the item holds.
    qint64 pictureArea() const { return m_heldPixels; }

protected:
    // Draws again before the next frame.
    void scheduleDrawing();
    // Whether the picture is drawn at all (true unless the item shows its content otherwise).
    virtual bool drawsPicture() const { return true; }
    // The picture's size in pixels for an item of size drawn at dpr (at most
    // shapegeometry::kMaxPictureSide on a side).
    static QSize pixelsFor(QSizeF size, qreal dpr);
    // dpr, lowered so that a picture of size fits within kMaxPictureSide on each side.
    static qreal boundedScale(QSizeF size, qreal dpr);
    // Runs on a worker thread while the GUI thread waits: may use only what the item alone
    // owns. Draws into target (transparent, pixelsFor(size, dpr) pixels); false when there
    // is nothing to show.
    virtual bool drawPicture(QImage &target, QSizeF size, qreal dpr) = 0;
    // On the GUI thread, once the new picture is set.
    virtual void pictureDrawn() {}
    // Instead of drawing (drawsPicture() false): on a worker thread while the GUI thread
    // waits, for an item of the given size shown at dpr device pixels a unit; then, on the
    // GUI thread, contentPrepared().
    virtual void prepareContent(QSizeF, qreal) {}
    virtual void contentPrepared() {}
    // Size, scale or window changed; by default the picture is drawn again.
    virtual void contentChanged() { scheduleDrawing(); }

    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void updatePolish() override;

private:
    static void drawPending();
    static QList<QImage> packIntoPages(const QList<DrawnPictureItem *> &due);
    static void keepWithinBudget(const QList<DrawnPictureItem *> &due);
    void holdPixels(qint64 pixels);

    QImage m_drawn;
    // The page the picture is drawn on (-1: a picture of its own) and its part of it.
    int m_page = -1;
    QRect m_part;
    bool m_drewPicture = false;
    QSizeF m_drawSize;
    qreal m_drawDpr = 1;
    bool m_pending = false;
    bool m_drawsPicture = true;
    // Pixels of the picture the item holds, counted against the budget of all items unless
    // parked.
    qint64 m_heldPixels = 0;
    bool m_parked = false;
};
