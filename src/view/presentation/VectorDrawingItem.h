#pragma once

#include "VectorDrawing.h"

#include <QQuickPaintedItem>
#include <QSharedPointer>

// Draws a VectorDrawing stretched to the item's size, and reports each time it has drawn
// a document.
class VectorDrawingItem : public QQuickPaintedItem
{
    Q_OBJECT

public:
    explicit VectorDrawingItem(QQuickItem *parent = nullptr);

    QSharedPointer<const VectorDrawing> document() const { return m_document; }
    void setDocument(const QSharedPointer<const VectorDrawing> &document);

    void paint(QPainter *painter) override;

signals:
    // After the item has painted its document (may come from the render thread).
    void documentDrawn();

private:
    QSharedPointer<const VectorDrawing> m_document;
};
