/*
 * Shows a vector drawing either as coloured triangles in a scene graph node or, where rasterised()
 * holds, as a picture painted by drawPicture(). On the triangle path prepareContent() fills
 * m_vertices, contentPrepared() marks them changed and asks for an update, and updatePaintNode()
 * then copies them into the node. Both paths end by emitting documentDrawn(), but only while a
 * document is set.
 */
#include "VectorDrawingItem.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGRendererInterface>
#include <QSGVertexColorMaterial>

#include <algorithm>
#include <cmath>

VectorDrawingItem::VectorDrawingItem(QQuickItem *parent)
    : DrawnPictureItem(parent)
{}

VectorDrawingItem::~VectorDrawingItem() = default;

void VectorDrawingItem::setDocument(const QSharedPointer<const VectorDrawing> &document)
{
    m_document = document;
    contentChanged();
}

bool VectorDrawingItem::rasterised() const
{
    return !window() || window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
}

// Triangles are built on the thread pool beside the pictures of the other items.
void VectorDrawingItem::prepareContent(QSizeF size, qreal dpr)
{
    // Cleared first, so that no document or an empty size leaves no vertices, which makes
    // updatePaintNode() remove the node.
    m_vertices.clear();
    const QSizeF own = m_document ? m_document->size() : QSizeF();
    if (VectorDrawing::drawable(own) && size.width() > 0 && size.height() > 0) {
        // The larger scale sets the detail: a 100x50 drawing in a 200x200 item has sx 2 and sy 4
        // and asks for triangles at 4 * dpr. The vertices themselves are scaled without dpr, as
        // they are in item coordinates.
        const double sx = size.width() / own.width(), sy = size.height() / own.height();
        const QList<VectorDrawing::Vertex> triangles = m_document->triangles(std::max(sx, sy) * dpr);
        m_vertices.resize(triangles.size());
        QSGGeometry::ColoredPoint2D *out = m_vertices.data();
        for (const VectorDrawing::Vertex &v : triangles) {
            (out++)->set(float(v.pos.x() * sx), float(v.pos.y() * sy), uchar(qRed(v.color)),
                         uchar(qGreen(v.color)), uchar(qBlue(v.color)), uchar(qAlpha(v.color)));
        }
    }
}

void VectorDrawingItem::contentPrepared()
{
    m_verticesChanged = true;
    update();
    if (m_document)
        emit documentDrawn();
}

QSGNode *VectorDrawingItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *data)
{
    if (rasterised())
        return PictureItem::updatePaintNode(old, data);
    // Must stay below the branch above: the cast holds only for a node built by the code here.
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
        // A new node has no vertices yet, so the copy below must run even if the triangles are
        // unchanged.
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

bool VectorDrawingItem::drawPicture(QImage &target, QSizeF size, qreal dpr)
{
    if (!m_document)
        return false;
    QPainter painter(&target);
    painter.scale(dpr, dpr);
    m_document->render(painter, QRectF(QPointF(0, 0), size));
    return true;
}

void VectorDrawingItem::pictureDrawn()
{
    if (m_document)
        emit documentDrawn();
}
