#pragma once

#include "DrawnPictureItem.h"

#include <QString>

// Read-only rich text, no border, transparent background, filling the item, shown as a
// picture. The text is converted, parsed, laid out and drawn in a document of the drawing
// thread's own, so that the texts of a slide are made side by side.
class RichTextItem : public DrawnPictureItem
{
    Q_OBJECT

public:
    explicit RichTextItem(QQuickItem *parent = nullptr);

    // Qt rich text, shown as it is (callers pass checked markup).
    QString richText() const;
    void setRichText(const QString &text);
    // Text in another markup, turned into Qt rich text by convert, a function of the text
    // alone that runs on the drawing thread.
    using Converter = QString (*)(const QString &);
    void setText(const QString &text, Converter convert);
    QString plainText() const;
    // Draws again before the next frame (the zoom changed).
    void refresh() { scheduleDrawing(); }

protected:
    bool drawPicture(QImage &target, QSizeF size, qreal dpr) override;

private:
    QString m_text;
    Converter m_convert = nullptr;
    // The converted text, made once per text where it is first needed.
    mutable QString m_converted;
    mutable bool m_convertedValid = false;
};
