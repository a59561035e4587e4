#include "VectorDrawingItem.h"

#include <QList>
#include <QPainter>
#include <QPointer>
#include <QQuickWindow>
#include <QSemaphore>
#include <QThreadPool>

#include <cmath>

namespace {
// Items whose drawing is due before the next frame.
QList<QPointer<VectorDrawingItem>> &pendingItems()
{
    static QList<QPointer<VectorDrawingItem>> items;
    return items;
}
} // namespace

VectorDrawingItem::VectorDrawingItem(QQuickItem *parent)
    : PictureItem(parent)
{}

VectorDrawingItem::~VectorDrawingItem() = default;

void VectorDrawingItem::setDocument(const QSharedPointer<const VectorDrawing> &document)
{
    m_document = document;
    scheduleDrawing();
}

void VectorDrawingItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    PictureItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        scheduleDrawing();
}

void VectorDrawingItem::itemChange(ItemChange change, const ItemChangeData &value)
{
    PictureItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged)
        scheduleDrawing();
}

void VectorDrawingItem::scheduleDrawing()
{
    if (!m_pending) {
        m_pending = true;
        pendingItems().append(this);
    }
    polish();
}

QImage VectorDrawingItem::draw(qreal dpr) const
{
    const QSize pixels(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
    if (!m_document || pixels.isEmpty())
        return QImage();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    m_document->render(painter, QRectF(0, 0, width(), height()));
    return image;
}

// Draws every due item: the documents are immutable and each image has one writer, so
// the drawings run in parallel; the items take their pictures back on the GUI thread.
void VectorDrawingItem::drawPending()
{
    QList<QPointer<VectorDrawingItem>> items;
    items.swap(pendingItems());
    QList<VectorDrawingItem *> due;
    for (const QPointer<VectorDrawingItem> &item : std::as_const(items)) {
        if (item && item->m_pending && item->window()) {
            item->m_pending = false;
            item->m_drawDpr = item->pixelScale();
            due.append(item);
        } else if (item) {
            item->m_pending = false;
        }
    }
    QThreadPool *pool = QThreadPool::globalInstance();
    const int chunks = qMin(qsizetype(pool->maxThreadCount()), due.size());
    if (chunks > 1) {
        QSemaphore done;
        for (int c = 0; c < chunks; ++c) {
            pool->start([&due, &done, c, chunks] {
                for (qsizetype i = c; i < due.size(); i += chunks)
                    due[i]->m_drawn = due[i]->draw(due[i]->m_drawDpr);
                done.release();
            });
        }
        done.acquire(chunks);
    } else {
        for (VectorDrawingItem *item : std::as_const(due))
            item->m_drawn = item->draw(item->m_drawDpr);
    }
    for (VectorDrawingItem *item : std::as_const(due)) {
        item->setImage(item->m_drawn);
        item->m_drawn = QImage();
        if (item->m_document)
            emit item->documentDrawn();
    }
}

void VectorDrawingItem::updatePolish()
{
    if (m_pending)
        drawPending();
}
