#pragma once

#include <QQuickPaintedItem>
#include <QTextDocument>

// Read-only rich text, no border, transparent background, filling the item.
class RichTextItem : public QQuickPaintedItem
{
    Q_OBJECT

public:
    explicit RichTextItem(QQuickItem *parent = nullptr);

    // Qt rich text, shown as it is (callers pass checked markup).
    QString richText() const { return m_richText; }
    void setRichText(const QString &text);
    QString plainText() const { return m_document.toPlainText(); }

    void paint(QPainter *painter) override;

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    QString m_richText;
    QTextDocument m_document;
};
