#pragma once

#include "Shape.h"

class RichTextItem;

// A text on the whiteboard: the record's HTML shown as read-only rich text.
class TextBox : public Shape
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Shape views are built by the whiteboard")
    // The HTML as given; reads the default paragraph while empty.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)

public:
    static inline const QString kShapeClassName = QStringLiteral(
        "dv.view.presentation.whiteboard.graphics::TextBox");

    explicit TextBox(QQuickItem *parent = nullptr);

    static QString defaultText();

    QString text() const;
    void setText(const QString &html);
    RichTextItem *textElement() const { return m_textElement; }

    void redraw() override;
    ShapeVOPtr GetShapeData() const override;
    void SetShapeData(const ShapeVOPtr &record) override;
    void zoomChanged() override;
    bool keptForRevisit() const override { return true; }
    qint64 pictureArea() const override;
    void setParked(bool parked) override;

signals:
    void textChanged();

private:
    QString m_text;
    RichTextItem *m_textElement = nullptr;
};
