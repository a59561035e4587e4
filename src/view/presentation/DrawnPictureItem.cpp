#include "DrawnPictureItem.h"

#include <QList>
#include <QPointer>
#include <QSemaphore>
#include <QThreadPool>

namespace {
// Items whose drawing is due before the next frame.
QList<QPointer<DrawnPictureItem>> &pendingItems()
{
    static QList<QPointer<DrawnPictureItem>> items;
    return items;
}
} // namespace

DrawnPictureItem::DrawnPictureItem(QQuickItem *parent)
    : PictureItem(parent)
{}

DrawnPictureItem::~DrawnPictureItem() = default;

void DrawnPictureItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    PictureItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        contentChanged();
}

void DrawnPictureItem::itemChange(ItemChange change, const ItemChangeData &value)
{
    PictureItem::itemChange(change, value);
    // Taken out of its window, the item draws nothing until it is in one again.
    if ((change == ItemSceneChange && value.window) || change == ItemDevicePixelRatioHasChanged)
        contentChanged();
}

void DrawnPictureItem::scheduleDrawing()
{
    if (!m_pending) {
        m_pending = true;
        pendingItems().append(this);
    }
    polish();
}

// Draws every due item: each picture has one writer and each item's content one reader,
// so the drawings run in parallel; the items take their pictures back on the GUI thread.
void DrawnPictureItem::drawPending()
{
    QList<QPointer<DrawnPictureItem>> items;
    items.swap(pendingItems());
    QList<DrawnPictureItem *> due;
    for (const QPointer<DrawnPictureItem> &item : std::as_const(items)) {
        if (!item)
            continue;
        const bool draw = item->m_pending && item->window();
        item->m_pending = false;
        if (draw) {
            item->m_drawsPicture = item->drawsPicture();
            item->m_drawDpr = item->m_drawsPicture ? item->pixelScale() : 1;
            item->m_drawSize = item->size();
            due.append(item);
        }
    }
    auto work = [](DrawnPictureItem *item) {
        if (item->m_drawsPicture)
            item->m_drawn = item->drawPicture(item->m_drawSize, item->m_drawDpr);
        else
            item->prepareContent(item->m_drawSize);
    };
    QThreadPool *pool = QThreadPool::globalInstance();
    const int chunks = int(qMin(qsizetype(pool->maxThreadCount()), due.size()));
    if (chunks > 1) {
        QSemaphore done;
        for (int c = 0; c < chunks; ++c) {
            pool->start([&due, &done, &work, c, chunks] {
                for (qsizetype i = c; i < due.size(); i += chunks)
                    work(due[i]);
                done.release();
            });
        }
        done.acquire(chunks);
    } else {
        for (DrawnPictureItem *item : std::as_const(due))
            work(item);
    }
    for (DrawnPictureItem *item : std::as_const(due)) {
        if (!item->m_drawsPicture) {
            item->contentPrepared();
            continue;
        }
        item->setImage(item->m_drawn);
        item->m_drawn = QImage();
        item->pictureDrawn();
    }
}

void DrawnPictureItem::updatePolish()
{
    if (m_pending)
        drawPending();
}
