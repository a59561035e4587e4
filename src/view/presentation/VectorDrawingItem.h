#pragma once

#include "PictureItem.h"
#include "VectorDrawing.h"

#include <QSharedPointer>

// Draws a VectorDrawing stretched to the item's size, and reports each time it has drawn
// a document. Drawings are rasterised before the frame on the GUI side; all that are due
// in one frame are drawn side by side on the thread pool.
class VectorDrawingItem : public PictureItem
{
    Q_OBJECT

public:
    explicit VectorDrawingItem(QQuickItem *parent = nullptr);
    ~VectorDrawingItem() override;

    QSharedPointer<const VectorDrawing> document() const { return m_document; }
    void setDocument(const QSharedPointer<const VectorDrawing> &document);
    // Draws again before the next frame (the zoom changed).
    void refresh() { scheduleDrawing(); }

signals:
    // After the item has drawn its document.
    void documentDrawn();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void updatePolish() override;

private:
    void scheduleDrawing();
    QImage draw(qreal dpr) const;
    static void drawPending();

    QSharedPointer<const VectorDrawing> m_document;
    QImage m_drawn;
    qreal m_drawDpr = 1;
    bool m_pending = false;
};
