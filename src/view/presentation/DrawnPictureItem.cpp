#include "DrawnPictureItem.h"

#include "vo/graphics/ShapeGeometry.h"

#include <QList>
#include <QPointer>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
// Items whose drawing is due before the next frame.
QList<QPointer<DrawnPictureItem>> &pendingItems()
{
    static QList<QPointer<DrawnPictureItem>> items;
    return items;
}

// Pixels of the pictures that all items hold (GUI thread only).
qint64 &heldPixels()
{
    static qint64 held = 0;
    return held;
}

qint64 area(QSize pixels) { return pixels.isEmpty() ? 0 : qint64(pixels.width()) * pixels.height(); }
} // namespace

DrawnPictureItem::DrawnPictureItem(QQuickItem *parent)
    : PictureItem(parent)
{}

DrawnPictureItem::~DrawnPictureItem() { holdPixels(0); }

void DrawnPictureItem::setParked(bool parked)
{
    if (parked == m_parked)
        return;
    const qint64 pixels = m_heldPixels;
    holdPixels(0);
    m_parked = parked;
    holdPixels(pixels);
}

void DrawnPictureItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    PictureItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        contentChanged();
}

void DrawnPictureItem::itemChange(ItemChange change, const ItemChangeData &value)
{
    PictureItem::itemChange(change, value);
    // Taken out of its window, the item draws nothing until it is in one again, and its
    // picture, which it would draw anew there, leaves room for those shown.
    if (change == ItemSceneChange && !value.window) {
        holdPixels(0);
        setImage(QImage());
    } else if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged) {
        contentChanged();
    }
}

void DrawnPictureItem::scheduleDrawing()
{
    if (!m_pending) {
        m_pending = true;
        pendingItems().append(this);
    }
    polish();
}

QSize DrawnPictureItem::pixelsFor(QSizeF size, qreal dpr)
{
    auto pixels = [](double v) {
        return std::isfinite(v) ? int(std::ceil(std::clamp(v, 0.0, double(shapegeometry::kMaxPictureSide))))
                                : 0;
    };
    return QSize(pixels(size.width() * dpr), pixels(size.height() * dpr));
}

qreal DrawnPictureItem::boundedScale(QSizeF size, qreal dpr)
{
    const double side = shapegeometry::kMaxPictureSide;
    if (!(dpr > 0) || !std::isfinite(dpr))
        return 1;
    const double longest = std::max(size.width(), size.height());
    return longest * dpr > side ? side / longest : dpr;
}

// Draws the due pictures at a lower resolution when, with those that the other items hold,
// they would pass the budget.
void DrawnPictureItem::keepWithinBudget(const QList<DrawnPictureItem *> &due)
{
    qint64 wanted = 0, released = 0;
    for (DrawnPictureItem *item : due) {
        if (!item->m_parked)
            released += item->m_heldPixels;
        if (item->m_drawsPicture)
            wanted += area(pixelsFor(item->m_drawSize, item->m_drawDpr));
    }
    const qint64 available = std::max<qint64>(0, shapegeometry::kPictureBudget - (heldPixels() - released));
    static bool over = false;
    if (wanted <= available) {
        over = false;
        return;
    }
    // Sides are whole pixels: a little below the ratio of the areas, until all fit.
    double factor = std::sqrt(double(available) / double(wanted));
    auto scaledArea = [&due](double f) {
        qint64 pixels = 0;
        for (DrawnPictureItem *item : due) {
            if (item->m_drawsPicture)
                pixels += area(pixelsFor(item->m_drawSize, item->m_drawDpr * f));
        }
        return pixels;
    };
    for (int i = 0; i < 64 && factor > 0 && scaledArea(factor) > available; ++i)
        factor *= 0.9;
    if (scaledArea(factor) > available)
        factor = 0;
    if (!over) {
        over = true;
        shapegeometry::logRefused(QStringLiteral("pictures of %1 pixels drawn at %2 of their resolution: "
                                                 "more than %3 pixels in all")
                                      .arg(wanted)
                                      .arg(factor, 0, 'g', 3)
                                      .arg(shapegeometry::kPictureBudget));
    }
    for (DrawnPictureItem *item : due) {
        if (item->m_drawsPicture)
            item->m_drawDpr *= factor;
    }
}

void DrawnPictureItem::holdPixels(qint64 pixels)
{
    if (!m_parked)
        heldPixels() += pixels - m_heldPixels;
    m_heldPixels = pixels;
}

namespace {
constexpr int kPageLimit = 2048;
constexpr QImage::Format kPictureFormat = QImage::Format_ARGB32_Premultiplied;
} // namespace

// Places the due pictures on pages, shelf by shelf, a pixel apart, on pages about as wide
// as they are high: neighbours in the stacking in runs that about fill a page, so that they
// share a texture, each run tallest first, so that its shelves waste little. Pictures of
// more than half a page, or alone, are their own. The pages start transparent.
QList<QImage> DrawnPictureItem::packIntoPages(const QList<DrawnPictureItem *> &due)
{
    struct Cell
    {
        DrawnPictureItem *item;
        QSize size; // the picture and its gap
    };
    QList<Cell> cells;
    double area = 0;
    int widest = 0;
    for (DrawnPictureItem *item : due) {
        item->m_page = -1;
        if (!item->m_drawsPicture)
            continue;
        const QSize cell = pixelsFor(item->m_drawSize, item->m_drawDpr) + QSize(1, 1);
        if (cell.width() <= 1 || cell.height() <= 1 || cell.width() > kPageLimit / 2
            || cell.height() > kPageLimit / 2)
            continue;
        cells.append({item, cell});
        area += double(cell.width()) * cell.height();
        widest = std::max(widest, cell.width());
    }
    QList<QImage> pages;
    if (cells.size() < 2)
        return pages;
    const int width = std::clamp(int(std::ceil(std::sqrt(area))), widest, kPageLimit);
    const double runArea = 0.9 * width * kPageLimit;
    QList<int> heights;
    int x = 0, shelf = 0, shelfHeight = 0;
    auto newPage = [&] {
        heights.append(0);
        x = shelf = shelfHeight = 0;
    };
    for (qsizetype from = 0, to = 0; from < cells.size(); from = to) {
        double taken = 0;
        do {
            taken += double(cells[to].size.width()) * cells[to].size.height();
            ++to;
        } while (to < cells.size()
                 && taken + double(cells[to].size.width()) * cells[to].size.height() <= runArea);
        std::stable_sort(cells.begin() + from, cells.begin() + to,
                         [](const Cell &a, const Cell &b) { return a.size.height() > b.size.height(); });
        newPage();
        for (qsizetype i = from; i < to; ++i) {
            const QSize cell = cells[i].size;
            if (x + cell.width() > width) {
                shelf += shelfHeight;
                x = 0;
                shelfHeight = 0;
            }
            if (shelf + cell.height() > kPageLimit)
                newPage();
            cells[i].item->m_page = int(heights.size() - 1);
            cells[i].item->m_part = QRect(QPoint(x, shelf), cell - QSize(1, 1));
            x += cell.width();
            shelfHeight = std::max(shelfHeight, cell.height());
            heights.last() = std::max(heights.last(), shelf + shelfHeight);
        }
    }
    for (int height : std::as_const(heights)) {
        // Zeroed memory is transparent, and the system hands it out without writing it.
        const qsizetype bytesPerLine = qsizetype(width) * 4;
        void *bits = std::calloc(size_t(bytesPerLine) * size_t(height), 1);
        if (!bits)
            return {};
        pages.append(
            QImage(static_cast<uchar *>(bits), width, height, bytesPerLine, kPictureFormat, std::free, bits));
    }
    return pages;
}

// Draws every due item: each picture (or part of a page) has one writer and each item's
// content one reader, so the drawings run in parallel; the items take their pictures back on
// the GUI thread.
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
            item->m_drawSize = item->size();
            item->m_drawDpr = item->m_drawsPicture ? boundedScale(item->m_drawSize, item->pixelScale())
                                                   : item->pixelScale();
            due.append(item);
        }
    }
    keepWithinBudget(due);
    QList<QImage> pages = packIntoPages(due);
    if (pages.isEmpty()) {
        for (DrawnPictureItem *item : std::as_const(due))
            item->m_page = -1;
    }
    QList<uchar *> pageBits;
    for (QImage &page : pages)
        pageBits.append(page.bits());
    auto work = [&pages, &pageBits](DrawnPictureItem *item) {
        if (!item->m_drawsPicture) {
            item->prepareContent(item->m_drawSize, item->m_drawDpr);
            return;
        }
        const QSize pixels = pixelsFor(item->m_drawSize, item->m_drawDpr);
        item->m_drewPicture = false;
        if (pixels.isEmpty())
            return;
        if (item->m_page >= 0) {
            const QImage &page = pages.at(item->m_page);
            const qsizetype bytesPerLine = page.bytesPerLine();
            QImage part(pageBits.at(item->m_page) + item->m_part.y() * bytesPerLine + item->m_part.x() * 4,
                        pixels.width(), pixels.height(), bytesPerLine, kPictureFormat);
            // Written before it is read: the system maps the page's memory in once, for this
            // thread, rather than first as zeros to read.
            part.fill(Qt::transparent);
            item->m_drewPicture = item->drawPicture(part, item->m_drawSize, item->m_drawDpr);
            return;
        }
        QImage own(pixels, kPictureFormat);
        own.fill(Qt::transparent);
        item->m_drewPicture = item->drawPicture(own, item->m_drawSize, item->m_drawDpr);
        if (item->m_drewPicture)
            item->m_drawn = own;
    };
    QThreadPool *pool = QThreadPool::globalInstance();
    const int chunks = int(qMin(qsizetype(pool->maxThreadCount()), due.size()));
    if (chunks > 1) {
        QSemaphore done;
        for (int c = 0; c < chunks; ++c) {
            // Neighbours in the order, which lie side by side on a page, go to one thread, so
            // that threads seldom map in memory next to each other's.
            pool->start([&due, &done, &work, c, chunks] {
                const qsizetype from = due.size() * c / chunks, to = due.size() * (c + 1) / chunks;
                for (qsizetype i = from; i < to; ++i)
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
            item->holdPixels(0);
            item->contentPrepared();
            continue;
        }
        item->holdPixels(item->m_drewPicture ? area(pixelsFor(item->m_drawSize, item->m_drawDpr)) : 0);
        if (!item->m_drewPicture)
            item->setImage(QImage());
        else if (item->m_page >= 0)
            item->setImage(pages.at(item->m_page), item->m_part);
        else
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
