#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QTimer>
#include <QVideoFrame>

#include <atomic>
#include <memory>

class QThread;
class QVideoSink;

namespace codec {

class AudioChannel;
struct Picture;
struct PictureGate;

// The pictures and sound of one played stream. Payloads (FLV tag bodies) come in on the
// GUI thread and are decoded on a thread of the stream's own; its pictures go to every
// attached QVideoSink at their time on the stream's audio clock (the wall clock while the
// stream has no sound heard), its sound into the AudioMixer. Queues are bounded: when
// decoding or the sinks fall behind, pictures are lost, never memory.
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

    // Forgets what is queued and restarts the clock (after a seek or a new file).
    void flush();
    // Frees the decoders and their thread; later payloads are ignored.
    void release();
    bool released() const { return !m_thread; }

    // Stream time (ms) of the picture shown last; -1 before the first.
    qint64 position() const { return m_position; }

    // Bounds of the queues (encoded payloads waiting for the decoder, pictures waiting
    // for their time).
    static constexpr int kMaxPendingPayloads = 120;
    static constexpr int kMaxQueuedPictures = 8;

public slots:
    void pushAudio(quint32 timestamp, const QByteArray &payload);
    void pushVideo(quint32 timestamp, const QByteArray &payload);

signals:
    void frameSizeChanged();
    void pausedChanged();
    // A picture went to the sinks.
    void framePresented(qint64 time);
    void payloadDropped(const QString &reason);

private:
    class Worker;
    explicit StreamPlayback(const QString &name, QObject *parent);
    void received(const Picture &picture, quint64 generation);
    void present();
    qint64 clock();
    void letGo(int pictures);

    QString m_name;
    QThread *m_thread = nullptr;
    Worker *m_worker = nullptr;
    std::shared_ptr<AudioChannel> m_channel;
    std::shared_ptr<std::atomic<int>> m_pendingPayloads;
    // Pictures decoded and not yet shown or dropped: the decoder waits while there are
    // kMaxQueuedPictures of them, so a server that sends ahead is paced, not skipped.
    std::shared_ptr<PictureGate> m_gate;
    QList<QPointer<QVideoSink>> m_sinks;
    QList<Picture> m_queue;
    QTimer m_timer;
    QElapsedTimer m_wall;
    qint64 m_wallBase = -1;
    QElapsedTimer m_soundComing; // since the first sound payload after a flush
    bool m_soundHeard = false;
    qint64 m_position = -1;
    quint64 m_generation = 0;
    QSize m_frameSize;
    bool m_paused = false;
    bool m_needKey = false;
    bool m_loggedFirstFrame = false;
};

} // namespace codec
