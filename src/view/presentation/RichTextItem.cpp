#include "RichTextItem.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>

RichTextItem::RichTextItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setFillColor(Qt::transparent);
    m_document.setDocumentMargin(2);
    // The text is the server's: no resource (picture, style sheet) is ever fetched for it.
    m_document.setUndoRedoEnabled(false);
}

void RichTextItem::setRichText(const QString &text)
{
    if (text == m_richText)
        return;
    m_richText = text;
    m_document.setHtml(text);
    update();
}

void RichTextItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.width() != oldGeometry.width())
        m_document.setTextWidth(newGeometry.width());
}

void RichTextItem::paint(QPainter *painter)
{
    painter->save();
    painter->setClipRect(QRectF(0, 0, width(), height()));
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    context.clip = QRectF(0, 0, width(), height());
    m_document.documentLayout()->draw(painter, context);
    painter->restore();
}
