#pragma once

#include "vo/Forward.h"
#include "vo/MediaData.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QSize>
#include <QVideoFrame>
#include <QtQml/qqmlregistration.h>

// The drawn pause/resume button of a video tile: black at opacity 0.2, with two white
// bars ("pause") or a stepped white triangle ("play") centred on it.
class VideoControlButton : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString state READ buttonState WRITE setButtonState NOTIFY buttonStateChanged)

public:
    static inline const QString PAUSE = QStringLiteral("pause");
    static inline const QString PLAY = QStringLiteral("play");

    explicit VideoControlButton(QQuickItem *parent = nullptr);

    QString buttonState() const { return m_state; }
    void setButtonState(const QString &state);

    // The icon's rectangles for a button of the given size, in the button's coordinates.
    static QList<QRectF> iconRects(const QString &state, double width, double height);

    void paint(QPainter *painter) override;

signals:
    void buttonStateChanged();

private:
    QString m_state = PAUSE;
};

// The video surface of a tile: the pictures of the played stream it is given, stretched
// over the surface and smoothly scaled. The scene graph draws them from the decoded
// pictures, so that a tile never starts Qt Multimedia's backend (GStreamer, whose plugin
// registry a first start would scan while the room is joined).
class ExtendedVideoBase : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *stream READ stream WRITE setStream NOTIFY streamChanged)
    // Size of the picture shown; empty while there is none.
    Q_PROPERTY(QSize frameSize READ frameSize NOTIFY frameChanged)

public:
    explicit ExtendedVideoBase(QQuickItem *parent = nullptr);
    ~ExtendedVideoBase() override;

    QObject *stream() const { return m_stream; }
    void setStream(QObject *stream);
    QVideoFrame frame() const { return m_frame; }
    QSize frameSize() const { return m_frame.size(); }
    // Shows `frame` (an invalid one: nothing) until the next.
    void setFrame(const QVideoFrame &frame);

signals:
    void streamChanged();
    void frameChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    void detach();
    void attach();

    QPointer<QObject> m_stream;
    QMetaObject::Connection m_pictures;
    QVideoFrame m_frame;
    bool m_frameDirty = false;
};

// One tile of the broadcast tab: the stream's video, its participant's name and company as
// tool tip, and the pause/resume button over the video while the pointer is over the tile
// (or, on a touch screen, after a tap). The button pauses and resumes only this client's
// playing of the stream.
class VideoPlayerBase : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MediaData *mediaData READ mediaDataObject NOTIFY mediaDataChanged)
    Q_PROPERTY(QObject *stream READ stream NOTIFY streamChanged)
    Q_PROPERTY(double aspectRatio READ aspectRatio NOTIFY mediaDataChanged)
    Q_PROPERTY(QString toolTip READ toolTip NOTIFY mediaDataChanged)
    Q_PROPERTY(VideoControlButton *controlButton READ controlButton WRITE setControlButton NOTIFY
                   controlButtonChanged)

public:
    explicit VideoPlayerBase(QQuickItem *parent = nullptr);

    MediaDataPtr mediaData() const { return m_mediaData; }
    MediaData *mediaDataObject() const { return m_mediaData.data(); }
    // Takes the record: tool tip, size and aspect ratio come from it.
    void setMediaData(const MediaDataPtr &record);
    QObject *stream() const { return m_stream; }
    void attachNetStream(QObject *stream);
    double aspectRatio() const { return m_aspectRatio; }
    QString toolTip() const { return m_toolTip; }
    VideoControlButton *controlButton() const { return m_controlButton; }
    void setControlButton(VideoControlButton *button);

    // A press of the control button: pause or resume, by the button's state.
    Q_INVOKABLE void controlButtonPressed();

signals:
    void mediaDataChanged();
    void streamChanged();
    void controlButtonChanged();

private:
    MediaDataPtr m_mediaData;
    QPointer<QObject> m_stream;
    double m_aspectRatio = qQNaN();
    QString m_toolTip;
    QPointer<VideoControlButton> m_controlButton;
};
