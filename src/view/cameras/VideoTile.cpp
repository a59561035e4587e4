#include "VideoTile.h"
#include "VideoFrameImage.h"

#include "codec/StreamPlayback.h"
#include "events/media/ScreenCaptureEvent.h"
#include "events/media/UserVideoEvent.h"
#include "vo/MediaData.h"
#include "vo/ScreenCaptureData.h"
#include "vo/UserVideoData.h"
#include "vo/graphics/ShapeGeometry.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QSGTexture>

#include <cmath>
#include <memory>

VideoControlButton::VideoControlButton(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{}

void VideoControlButton::setButtonState(const QString &state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit buttonStateChanged();
    update();
}

QList<QRectF> VideoControlButton::iconRects(const QString &state, double width, double height)
{
    QList<QRectF> rects;
    double iconWidth = 0;
    double iconHeight = 0;
    if (state == PAUSE) {
        const double w = std::floor(width / 6);
        const double h = std::floor(height / 2);
        rects = {QRectF(0, 0, w, h), QRectF(w + w / 2, 0, w, h)};
        iconWidth = w + w / 2 + w;
        iconHeight = h;
    } else if (state == PLAY) {
        double x = 0;
        double y = 0;
        for (double h = std::floor(height / 2); h > 0; h -= 2) {
            rects.append(QRectF(x, y, 1, h));
            iconWidth = x + 1;
            iconHeight = std::max(iconHeight, y + h);
            x += 1;
            y += 1;
        }
    }
    const double left = std::floor((width - iconWidth) / 2);
    const double top = std::floor((height - iconHeight) / 2);
    for (QRectF &r : rects)
        r.translate(left, top);
    return rects;
}

void VideoControlButton::paint(QPainter *painter)
{
    painter->fillRect(QRectF(0, 0, width(), height()), QColor(0, 0, 0, 51));
    for (const QRectF &r : iconRects(m_state, width(), height()))
        painter->fillRect(r, QColor(0xFF, 0xFF, 0xFF));
}

ExtendedVideoBase::ExtendedVideoBase(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

ExtendedVideoBase::~ExtendedVideoBase() { detach(); }

void ExtendedVideoBase::setStream(QObject *stream)
{
    if (m_stream == stream)
        return;
    detach();
    m_stream = stream;
    attach();
    setFrame({});
    emit streamChanged();
}

void ExtendedVideoBase::setFrame(const QVideoFrame &frame)
{
    if (!frame.isValid() && !m_frame.isValid())
        return;
    const bool resized = frame.size() != m_frame.size();
    m_frame = frame;
    m_frameDirty = true;
    update();
    if (resized || frame.isValid())
        emit frameChanged();
}

void ExtendedVideoBase::detach()
{
    disconnect(m_pictures);
    m_pictures = {};
}

void ExtendedVideoBase::attach()
{
    if (!m_stream)
        return;
    if (codec::StreamPlayback *playback = codec::StreamPlayback::of(m_stream))
        m_pictures = connect(playback, &codec::StreamPlayback::pictureShown, this,
                             &ExtendedVideoBase::setFrame);
}

namespace {
// Owns the texture it shows.
struct PictureNode : QSGSimpleTextureNode
{
    std::unique_ptr<QSGTexture> picture;
};
} // namespace

QSGNode *ExtendedVideoBase::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<PictureNode *>(old);
    if (m_frameDirty) {
        m_frameDirty = false;
        const QImage image = videoFrameImage(m_frame);
        if (image.isNull()) {
            delete node;
            return nullptr;
        }
        std::unique_ptr<QSGTexture> texture(window()->createTextureFromImage(image));
        if (!texture)
            return node;
        if (!node) {
            node = new PictureNode;
            node->setFiltering(QSGTexture::Linear);
        }
        node->setTexture(texture.get());
        node->picture = std::move(texture);
    }
    if (node)
        node->setRect(boundingRect());
    return node;
}

VideoPlayerBase::VideoPlayerBase(QQuickItem *parent)
    : QQuickItem(parent)
{}

void VideoPlayerBase::setMediaData(const MediaDataPtr &record)
{
    m_mediaData = record;
    if (record) {
        m_toolTip = record->userName;
        if (!record->userCompany.isEmpty())
            m_toolTip += QStringLiteral(", ") + record->userCompany;
        // A size that gives no shape would make the tile's size NaN, which never settles
        // and moves every tile beside it: such a tile takes a camera's usual 4:3. Sizes and
        // the ratio stay within the bounds that any layout can take.
        const double width = shapegeometry::size(record->width), height = shapegeometry::size(record->height);
        const bool shaped = width > 0 && height > 0;
        setSize(shaped ? QSizeF(width, height) : QSizeF(320, 240));
        m_aspectRatio = shapegeometry::aspectRatio(width, height);
        if (shaped && (width != record->width || height != record->height || m_aspectRatio != width / height))
            shapegeometry::logRefused(
                QStringLiteral("video tile of %1: size %2 x %3 taken as %4 x %5, ratio %6")
                    .arg(record->userId.left(64))
                    .arg(record->width)
                    .arg(record->height)
                    .arg(width)
                    .arg(height)
                    .arg(m_aspectRatio));
    }
    emit mediaDataChanged();
}

void VideoPlayerBase::attachNetStream(QObject *stream)
{
    if (m_stream == stream)
        return;
    m_stream = stream;
    emit streamChanged();
}

void VideoPlayerBase::setControlButton(VideoControlButton *button)
{
    if (m_controlButton == button)
        return;
    m_controlButton = button;
    emit controlButtonChanged();
}

void VideoPlayerBase::controlButtonPressed()
{
    if (!m_controlButton)
        return;
    const bool pause = m_controlButton->buttonState() == VideoControlButton::PAUSE;
    if (const auto camera = qSharedPointerObjectCast<UserVideoData>(m_mediaData)) {
        UserVideoEvent event(pause ? UserVideoEvent::PAUSE : UserVideoEvent::RESUME, camera);
        event.dispatch();
    } else if (const auto screen = qSharedPointerObjectCast<ScreenCaptureData>(m_mediaData)) {
        ScreenCaptureEvent event(pause ? ScreenCaptureEvent::PAUSE : ScreenCaptureEvent::RESUME, screen);
        event.dispatch();
    }
    m_controlButton->setButtonState(pause ? VideoControlButton::PLAY : VideoControlButton::PAUSE);
}
