#pragma once

#include "DrawnPictureItem.h"
#include "VectorDrawing.h"

#include <QSGGeometry>
#include <QSharedPointer>

// Draws a VectorDrawing stretched to the item's size, and reports each time it has drawn
// a document. On a hardware scene graph the drawing is coloured triangles in one geometry
// node, which the renderer batches with the other shapes' and scales without redrawing.
// The software scene graph has no geometry nodes: there the drawing is a picture.
class VectorDrawingItem : public DrawnPictureItem
{
    Q_OBJECT

public:
    explicit VectorDrawingItem(QQuickItem *parent = nullptr);
    ~VectorDrawingItem() override;

    QSharedPointer<const VectorDrawing> document() const { return m_document; }
    void setDocument(const QSharedPointer<const VectorDrawing> &document);
    // Draws again before the next frame (the zoom changed).
    void refresh() { contentChanged(); }
    // Whether the item shows its drawing as a picture (the software scene graph, or no
    // window yet) rather than as triangles.
    bool rasterised() const;

signals:
    // After the item has drawn its document.
    void documentDrawn();

protected:
    bool drawsPicture() const override { return rasterised(); }
    bool drawPicture(QImage &target, QSizeF size, qreal dpr) override;
    void pictureDrawn() override;
    void prepareContent(QSizeF size, qreal dpr) override;
    void contentPrepared() override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *data) override;

private:
    QSharedPointer<const VectorDrawing> m_document;
    // The triangles for the next frame, in item coordinates (hardware scene graph).
    QList<QSGGeometry::ColoredPoint2D> m_vertices;
    bool m_verticesChanged = false;
};
