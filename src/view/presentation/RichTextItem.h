#pragma once

#include "DrawnPictureItem.h"

#include <QString>

// Read-only rich text, no border, transparent background, filling the item, shown as a
// picture. The text is parsed, laid out and drawn in a document of the drawing thread's
// own, so that the texts of a slide are made side by side.
class RichTextItem : public DrawnPictureItem
{
    Q_OBJECT

public:
    explicit RichTextItem(QQuickItem *parent = nullptr);

    // Qt rich text, shown as it is (callers pass checked markup).
    QString richText() const { return m_richText; }
    void setRichText(const QString &text);
    QString plainText() const;
    // Draws again before the next frame (the zoom changed).
    void refresh() { scheduleDrawing(); }

protected:
    QImage drawPicture(QSizeF size, qreal dpr) override;

private:
    QString m_richText;
};
