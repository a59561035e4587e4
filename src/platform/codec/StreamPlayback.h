#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QTimer>
#include <QVideoFrame>

#include <memory>

class QVideoSink;

namespace codec {

class AudioChannel;
struct Picture;
class WorkerThread;

// The pictures and sound of one played stream. Payloads (FLV tag bodies) come in on the
// GUI thread, wait in the stream's PlayQueue and are decoded on threads that every played
// stream shares: pictures on one of a few picture threads, sound on the sound thread, so
// that sound never waits for pictures nor for the GUI thread. The pictures go to every
// attached QVideoSink at their time on the stream's audio clock (the wall clock while the
// stream has no sound heard), the sound into the AudioMixer. A stream costs no thread and
// no decoder until its first payload; at most kMaxVideoStreams streams decode pictures and
// kMaxSoundStreams sound at once, and a stream beyond them waits for a place. Each kind of
// payload refused is logged once per stream, with its reason. Called on the GUI thread.
class StreamPlayback : public QObject
{
    Q_OBJECT
    // Size of the last picture shown; empty before the first.
    Q_PROPERTY(QSize frameSize READ frameSize NOTIFY frameSizeChanged)
    Q_PROPERTY(bool paused READ paused WRITE setPaused NOTIFY pausedChanged)

public:
    // A playback owned by `stream` (its QObject parent) for the stream named `name`.
    static StreamPlayback *attach(QObject *stream, const QString &name);
    // The playback of a stream; null when it has none (or it was freed).
    static StreamPlayback *of(const QObject *stream);

    ~StreamPlayback() override;

    QString name() const { return m_name; }
    QSize frameSize() const { return m_frameSize; }
    bool paused() const { return m_paused; }
    // Stops showing and hearing (and queuing) while paused; resuming waits for a key picture.
    void setPaused(bool on);

    // Deblocking of Sorenson H.263 pictures: 0 as the stream asks, 1 never, 2 always.
    void setDeblocking(int mode);

    // Loudness of the stream's sound in the mix, 0 to 1.
    void setVolume(float volume);

    // The sinks that show the pictures; a sink that goes away is forgotten.
    void addVideoSink(QVideoSink *sink);
    void removeVideoSink(QVideoSink *sink);

    // Forgets what is queued and restarts the clock (after a seek or a new file); pictures
    // start again at a key picture.
    void flush();
    // Frees the decoders (on their threads: the caller never waits for one); later payloads
    // are ignored.
    void release();
    bool released() const { return m_released; }

    // Stream time (ms) of the picture shown last; -1 before the first.
    qint64 position() const { return m_position; }
    // Bytes of encoded payloads waiting for the decoders.
    qsizetype queuedBytes() const;

    // Pictures decoded ahead of their time, at most this many and this many bytes (at
    // least one picture whatever its size).
    static constexpr int kMaxQueuedPictures = 8;
    static constexpr qint64 kMaxQueuedPictureBytes = 24 << 20;
    // Sound decoded ahead of what is heard (ms); the rest waits encoded.
    static constexpr qint64 kSoundAheadMs = 1000;
    // Streams whose pictures, and whose sound, are decoded at once.
    static constexpr int kMaxVideoStreams = 20;
    static constexpr int kMaxSoundStreams = 20;
    // Streams that decode pictures, or sound, now (all playbacks together).
    static int videoStreamsDecoding();
    static int soundStreamsDecoding();

public slots:
    void pushAudio(quint32 timestamp, const QByteArray &payload);
    void pushVideo(quint32 timestamp, const QByteArray &payload);

signals:
    void frameSizeChanged();
    void pausedChanged();
    // A picture went to the sinks.
    void framePresented(qint64 time);
    // The picture shown now, for surfaces that draw it themselves (no QVideoSink, whose
    // making starts Qt Multimedia's backend).
    void pictureShown(const QVideoFrame &frame);
    // A kind of payload refused for the first time in this stream, with the reason.
    void payloadDropped(const QString &reason);

private:
    struct Shared;
    class DecoderWorker;
    class VideoWorker;
    class AudioWorker;
    explicit StreamPlayback(const QString &name, QObject *parent);
    bool onOwnThread() const;
    bool takeVideoPlace();
    bool takeSoundPlace();
    void collect();
    void present();
    qint64 clock();
    void shownChanged();
    void wakeVideoWorker();
    void refused(const char *kind, const QString &reason);

    QString m_name;
    std::shared_ptr<Shared> m_shared;
    WorkerThread *m_videoThread = nullptr; // of m_videoWorker
    VideoWorker *m_videoWorker = nullptr;
    AudioWorker *m_audioWorker = nullptr;
    std::shared_ptr<AudioChannel> m_channel;
    float m_volume = 1;
    QList<QPointer<QVideoSink>> m_sinks;
    QList<Picture> m_queue;
    QTimer m_timer;
    QElapsedTimer m_wall;
    qint64 m_wallBase = -1;
    QElapsedTimer m_soundComing; // since the first sound payload after a flush
    bool m_soundHeard = false;
    qint64 m_position = -1;
    QSize m_frameSize;
    bool m_paused = false;
    bool m_released = false;
    bool m_loggedFirstFrame = false;
};

} // namespace codec
