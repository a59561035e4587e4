#include "VectorDrawingItem.h"

#include <QList>
#include <QPainter>
#include <QPointer>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGRendererInterface>
#include <QSGVertexColorMaterial>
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

bool VectorDrawingItem::rasterised() const
{
    return !window() || window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
}

void VectorDrawingItem::scheduleDrawing()
{
    if (!rasterised()) {
        m_trianglesDue = true;
    } else if (!m_pending) {
        m_pending = true;
        pendingItems().append(this);
    }
    polish();
}

void VectorDrawingItem::buildTriangles()
{
    m_trianglesDue = false;
    m_vertices.clear();
    const QSizeF own = m_document ? m_document->size() : QSizeF();
    if (own.width() > 0 && own.height() > 0 && width() > 0 && height() > 0) {
        const QList<VectorDrawing::Vertex> &triangles = m_document->triangles();
        const double sx = width() / own.width(), sy = height() / own.height();
        m_vertices.reserve(triangles.size());
        for (const VectorDrawing::Vertex &v : triangles) {
            QSGGeometry::ColoredPoint2D p;
            p.set(float(v.pos.x() * sx), float(v.pos.y() * sy), uchar(qRed(v.color)), uchar(qGreen(v.color)),
                  uchar(qBlue(v.color)), uchar(qAlpha(v.color)));
            m_vertices.append(p);
        }
    }
    m_verticesChanged = true;
    update();
    if (m_document)
        emit documentDrawn();
}

QSGNode *VectorDrawingItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *data)
{
    if (rasterised())
        return PictureItem::updatePaintNode(old, data);
    auto *node = static_cast<QSGGeometryNode *>(old);
    if (m_vertices.isEmpty()) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = new QSGGeometryNode;
        auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0);
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        node->setGeometry(geometry);
        node->setMaterial(new QSGVertexColorMaterial);
        node->setFlags(QSGNode::OwnsGeometry | QSGNode::OwnsMaterial);
        m_verticesChanged = true;
    }
    if (m_verticesChanged) {
        QSGGeometry *geometry = node->geometry();
        geometry->allocate(int(m_vertices.size()));
        std::copy(m_vertices.cbegin(), m_vertices.cend(), geometry->vertexDataAsColoredPoint2D());
        node->markDirty(QSGNode::DirtyGeometry);
        m_verticesChanged = false;
    }
    return node;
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
        if (item && item->m_pending && item->window() && item->rasterised()) {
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
    if (m_trianglesDue)
        buildTriangles();
    if (m_pending)
        drawPending();
}
