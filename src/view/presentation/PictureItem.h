#pragma once

#include <QImage>
#include <QQuickItem>

// Shows one picture scaled to the item's size, with smoothing.
class PictureItem : public QQuickItem
{
    Q_OBJECT

public:
    explicit PictureItem(QQuickItem *parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage &image);

    // Device pixels per item unit on screen: the window's pixel ratio times the scale of
    // the item and its ancestors (the whiteboard's zoom), so drawings made at it stay sharp.
    qreal pixelScale() const;

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    QImage m_image;
    bool m_imageChanged = false;
};
