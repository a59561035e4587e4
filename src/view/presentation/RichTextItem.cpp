#include "RichTextItem.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>

#include <cmath>

namespace {
void fillDocument(QTextDocument &document, const QString &richText)
{
    document.setDocumentMargin(2);
    document.setUndoRedoEnabled(false);
    document.setHtml(richText);
}
} // namespace

RichTextItem::RichTextItem(QQuickItem *parent)
    : DrawnPictureItem(parent)
{}

void RichTextItem::setRichText(const QString &text)
{
    if (text == m_richText)
        return;
    m_richText = text;
    scheduleDrawing();
}

QString RichTextItem::plainText() const
{
    QTextDocument document;
    fillDocument(document, m_richText);
    return document.toPlainText();
}

QImage RichTextItem::drawPicture(QSizeF size, qreal dpr)
{
    const QSize pixels(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)));
    if (pixels.isEmpty())
        return QImage();
    QTextDocument document;
    fillDocument(document, m_richText);
    document.setTextWidth(size.width());
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Scaled by the painter rather than by the picture's pixel ratio: text on a picture of a
    // ratio below 1 would keep its full size and run out of its box.
    painter.scale(dpr, dpr);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF box(QPointF(0, 0), size);
    painter.setClipRect(box);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    context.clip = box;
    document.documentLayout()->draw(&painter, context);
    painter.end();
    return image;
}
