#include "PictureItem.h"

#include <QHash>
#include <QMutex>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <algorithm>
#include <cmath>

namespace {

// A texture of one picture in one window, shared by the nodes that show parts of it and
// deleted with the last of them (nodes live and die on the render thread).
struct SharedTexture
{
    QSGTexture *texture = nullptr;
    int users = 0;
    QQuickWindow *window = nullptr;
    qint64 key = 0;
};

QMutex &texturesLock()
{
    static QMutex lock;
    return lock;
}

QHash<QPair<QQuickWindow *, qint64>, SharedTexture *> &textures()
{
    static QHash<QPair<QQuickWindow *, qint64>, SharedTexture *> known;
    return known;
}

SharedTexture *acquire(QQuickWindow *window, const QImage &image, bool part)
{
    QMutexLocker locked(&texturesLock());
    SharedTexture *&shared = textures()[qMakePair(window, image.cacheKey())];
    if (!shared) {
        shared = new SharedTexture;
        shared->window = window;
        shared->key = image.cacheKey();
        // Small pictures of their own (text boxes) share atlas textures, so the renderer
        // draws them together; a page is one texture already.
        shared->texture = window->createTextureFromImage(
            image, part ? QQuickWindow::CreateTextureOptions() : QQuickWindow::TextureCanUseAtlas);
    }
    ++shared->users;
    return shared;
}

void release(SharedTexture *shared)
{
    if (!shared)
        return;
    QMutexLocker locked(&texturesLock());
    if (--shared->users > 0)
        return;
    textures().remove(qMakePair(shared->window, shared->key));
    delete shared->texture;
    delete shared;
}

// The image node of a picture, holding its share of the texture.
class PictureNode : public QSGNode
{
public:
    explicit PictureNode(QSGImageNode *image)
        : m_image(image)
    {
        appendChildNode(image);
    }
    ~PictureNode() override { release(m_texture); }

    QSGImageNode *image() const { return m_image; }
    void setTexture(SharedTexture *texture)
    {
        m_image->setTexture(texture->texture);
        release(m_texture);
        m_texture = texture;
    }

private:
    QSGImageNode *m_image;
    SharedTexture *m_texture = nullptr;
};

} // namespace

PictureItem::PictureItem(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
    setSmooth(true);
}

QImage PictureItem::image() const { return m_part.isEmpty() ? m_image : m_image.copy(m_part); }

void PictureItem::setImage(const QImage &image) { setImage(image, QRect()); }

void PictureItem::setImage(const QImage &page, const QRect &pixels)
{
    m_image = page;
    m_part = pixels == page.rect() ? QRect() : pixels;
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
    auto *node = static_cast<PictureNode *>(old);
    if (m_image.isNull() || width() <= 0 || height() <= 0) {
        delete node;
        return nullptr;
    }
    if (!node) {
        QSGImageNode *image = window()->createImageNode();
        image->setOwnsTexture(false);
        node = new PictureNode(image);
        m_imageChanged = true;
    }
    if (m_imageChanged) {
        node->setTexture(acquire(window(), m_image, !m_part.isEmpty()));
        m_imageChanged = false;
    }
    QSGImageNode *image = node->image();
    image->setFiltering(smooth() ? QSGTexture::Linear : QSGTexture::Nearest);
    image->setRect(boundingRect());
    image->setSourceRect(m_part.isEmpty() ? QRectF(QPointF(0, 0), m_image.size()) : QRectF(m_part));
    return node;
}
