#pragma once

#include "PictureItem.h"

#include <QTextDocument>

// Read-only rich text, no border, transparent background, filling the item. The text is
// laid out and drawn on the GUI thread (a text document may not be used from the render
// thread), then shown as a picture.
class RichTextItem : public PictureItem
{
    Q_OBJECT

public:
    explicit RichTextItem(QQuickItem *parent = nullptr);

    // Qt rich text, shown as it is (callers pass checked markup).
    QString richText() const { return m_richText; }
    void setRichText(const QString &text);
    QString plainText() const { return m_document.toPlainText(); }
    // Draws again before the next frame (the zoom changed).
    void refresh() { polish(); }

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void updatePolish() override;

private:
    QString m_richText;
    QTextDocument m_document;
};
