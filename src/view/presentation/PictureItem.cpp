#include "PictureItem.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <algorithm>
#include <cmath>

PictureItem::PictureItem(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
    setSmooth(true);
}

void PictureItem::setImage(const QImage &image)
{
    m_image = image;
    m_imageChanged = true;
    update();
}

qreal PictureItem::pixelScale() const
{
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QPointF origin = mapToScene(QPointF(0, 0));
    const QPointF unitX = mapToScene(QPointF(1, 0)) - origin;
    const QPointF unitY = mapToScene(QPointF(0, 1)) - origin;
    const qreal scale = std::max(std::hypot(unitX.x(), unitX.y()), std::hypot(unitY.x(), unitY.y()));
    // Bounded, so that a huge zoom cannot ask for a huge picture.
    return dpr * std::clamp(scale, 0.25, 4.0);
}

QSGNode *PictureItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(old);
    if (m_image.isNull() || width() <= 0 || height() <= 0) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        m_imageChanged = true;
    }
    if (m_imageChanged) {
        // Small pictures (text boxes) share atlas textures, so the renderer draws them together.
        node->setTexture(window()->createTextureFromImage(m_image, QQuickWindow::TextureCanUseAtlas));
        m_imageChanged = false;
    }
    node->setFiltering(smooth() ? QSGTexture::Linear : QSGTexture::Nearest);
    node->setRect(boundingRect());
    node->setSourceRect(QRectF(QPointF(0, 0), m_image.size()));
    return node;
}
