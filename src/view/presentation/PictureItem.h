#pragma once

#include <QImage>
#include <QQuickItem>

// Shows one picture scaled to the item's size, with smoothing. The picture may be a part of
// a larger one that other items show parts of (a page of pictures drawn together): those
// items share one texture, which the renderer draws in one batch.
class PictureItem : public QQuickItem
{
    Q_OBJECT

public:
    explicit PictureItem(QQuickItem *parent = nullptr);

    // The item's own picture (a copy when it is a part of a page).
    QImage image() const;
    // Its size in pixels.
    QSize imageSize() const { return m_part.isEmpty() ? m_image.size() : m_part.size(); }
    void setImage(const QImage &image);
    // The part of page inside pixels as the picture.
    void setImage(const QImage &page, const QRect &pixels);

    // Device pixels per item unit on screen: the window's pixel ratio times the scale of
    // the item and its ancestors (the whiteboard's zoom), so drawings made at it stay sharp.
    qreal pixelScale() const;

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    QImage m_image;
    // Of m_image, the part shown; empty when all of it.
    QRect m_part;
    bool m_imageChanged = false;
};
