#include "VectorDrawingItem.h"

#include <QPainter>

VectorDrawingItem::VectorDrawingItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setFillColor(Qt::transparent);
}

void VectorDrawingItem::setDocument(const QSharedPointer<const VectorDrawing> &document)
{
    m_document = document;
    update();
}

void VectorDrawingItem::paint(QPainter *painter)
{
    if (!m_document)
        return;
    m_document->render(*painter, QRectF(0, 0, width(), height()));
    emit documentDrawn();
}
