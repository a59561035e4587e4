/*
 * Turns rich text into the picture DrawnPictureItem shows. Setting a text only stores it and asks
 * for a drawing; conversion waits until richText() is first read, usually by drawPicture. Drawing
 * and plain text each parse the result in a document local to the call.
 */
#include "RichTextItem.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>

namespace {
void fillDocument(QTextDocument &document, const QString &richText)
{
    // The margin counts inside the text width: an item 100 wide leaves 96 for the lines.
    document.setDocumentMargin(2);
    document.setUndoRedoEnabled(false);
    document.setHtml(richText);
}
} // namespace

RichTextItem::RichTextItem(QQuickItem *parent)
    : DrawnPictureItem(parent)
{}

void RichTextItem::setRichText(const QString &text) { setText(text, nullptr); }

void RichTextItem::setText(const QString &text, Converter convert)
{
    // The same text with another converter is still a change, as it may give other markup.
    if (text == m_text && convert == m_convert)
        return;
    m_text = text;
    m_convert = convert;
    m_converted.clear();
    m_convertedValid = false;
    scheduleDrawing();
}

QString RichTextItem::richText() const
{
    if (!m_convert)
        return m_text;
    // A flag marks the conversion as done, so an empty result is not converted again.
    if (!m_convertedValid) {
        m_converted = m_convert(m_text);
        m_convertedValid = true;
    }
    return m_converted;
}

QString RichTextItem::plainText() const
{
    QTextDocument document;
    fillDocument(document, richText());
    return document.toPlainText();
}

bool RichTextItem::drawPicture(QImage &target, QSizeF size, qreal dpr)
{
    QTextDocument document;
    fillDocument(document, richText());
    document.setTextWidth(size.width());
    QPainter painter(&target);
    // Scaled by the painter rather than by the picture's pixel ratio: text on a picture of a
    // ratio below 1 would keep its full size and run out of its box.
    painter.scale(dpr, dpr);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The box is in item units because the painter is already scaled: 100 by 50 at a dpr of 2
    // covers 200 by 100 pixels. Text beyond it is cut off.
    const QRectF box(QPointF(0, 0), size);
    painter.setClipRect(box);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    context.clip = box;
    document.documentLayout()->draw(&painter, context);
    painter.end();
    return true;
}
