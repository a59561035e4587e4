#pragma once

#include "vo/Forward.h"
#include "vo/MediaData.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QVideoSink>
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

// The video surface of a tile: shows the pictures of the played stream it is given.
class ExtendedVideoBase : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *stream READ stream WRITE setStream NOTIFY streamChanged)
    // The sink of the surface's video output.
    Q_PROPERTY(QVideoSink *videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)
    // Whether the video output may be made: not while the media backend loads (MediaBackend).
    Q_PROPERTY(bool surfaceReady READ surfaceReady NOTIFY surfaceReadyChanged)

public:
    explicit ExtendedVideoBase(QQuickItem *parent = nullptr);
    ~ExtendedVideoBase() override;

    QObject *stream() const { return m_stream; }
    void setStream(QObject *stream);
    QVideoSink *videoSink() const;
    void setVideoSink(QVideoSink *sink);
    bool surfaceReady() const;

signals:
    void streamChanged();
    void videoSinkChanged();
    void surfaceReadyChanged();

private:
    void detach();
    void attach();

    QPointer<QObject> m_stream;
    QPointer<QObject> m_sink;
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
