#pragma once

#include "PictureItem.h"
#include "VectorDrawing.h"

#include <QSGGeometry>
#include <QSharedPointer>

// Draws a VectorDrawing stretched to the item's size, and reports each time it has drawn
// a document. On a hardware scene graph the drawing is coloured triangles in one geometry
// node, which the renderer batches with the other shapes' and scales without redrawing.
// The software scene graph has no geometry nodes: there drawings are rasterised before
// the frame on the GUI side, all that are due in one frame side by side on the thread pool.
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
    // Whether the item shows its drawing as a picture (the software scene graph, or no
    // window yet) rather than as triangles.
    bool rasterised() const;

signals:
    // After the item has drawn its document.
    void documentDrawn();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void updatePolish() override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *data) override;

private:
    void scheduleDrawing();
    QImage draw(qreal dpr) const;
    static void drawPending();
    void buildTriangles();

    QSharedPointer<const VectorDrawing> m_document;
    QImage m_drawn;
    qreal m_drawDpr = 1;
    bool m_pending = false;
    // The triangles for the next frame, in item coordinates (hardware scene graph).
    QList<QSGGeometry::ColoredPoint2D> m_vertices;
    bool m_trianglesDue = false;
    bool m_verticesChanged = false;
};
