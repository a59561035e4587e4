#include "RichTextItem.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QQuickWindow>

#include <cmath>

RichTextItem::RichTextItem(QQuickItem *parent)
    : PictureItem(parent)
{
    m_document.setDocumentMargin(2);
    m_document.setUndoRedoEnabled(false);
}

void RichTextItem::setRichText(const QString &text)
{
    if (text == m_richText)
        return;
    m_richText = text;
    m_document.setHtml(text);
    polish();
}

void RichTextItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    PictureItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        polish();
}

void RichTextItem::itemChange(ItemChange change, const ItemChangeData &value)
{
    PictureItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged)
        polish();
}

void RichTextItem::updatePolish()
{
    const qreal dpr = pixelScale();
    const QSize pixels(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
    if (pixels.isEmpty()) {
        setImage(QImage());
        return;
    }
    m_document.setTextWidth(width());
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setClipRect(QRectF(0, 0, width(), height()));
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    context.clip = QRectF(0, 0, width(), height());
    m_document.documentLayout()->draw(&painter, context);
    painter.end();
    setImage(image);
}
