/*
 * Carries one stream's payloads from the GUI thread to a decoder thread and the results back:
 * pictures return as queued calls into a queue that a timer shows against the clock, while sound
 * goes straight from the decoder thread to its mixer channel. One counter bounds the payloads not
 * yet begun, another the pictures not yet shown. Payloads and pictures carry the generation they
 * were pushed under, so raising that number in a flush makes whatever is still under way stale.
 */
#include "codec/StreamPlayback.h"

#include "codec/AudioMixer.h"
#include "codec/FlvAudioDecoder.h"
#include "codec/FlvVideoDecoder.h"
#include "codec/MediaLog.h"

#include <QMutex>
#include <QThread>
#include <QVideoSink>
#include <QWaitCondition>

namespace codec {

namespace {
// A picture further than this from the clock means the stream's times jumped.
constexpr qint64 kClockJump = 3000;
// How long the first pictures wait for the stream's first sound to be heard (ms).
constexpr qint64 kSoundWait = 500;
// Dropped payloads are told at most this often per stream (ms).
constexpr qint64 kWarningInterval = 5000;
} // namespace

// The mutex guards both fields. The decoder thread raises held before it posts a picture and the
// playback lowers it once the picture is shown or discarded, so pictures still travelling between
// the threads count too.
struct PictureGate
{
    QMutex mutex;
    QWaitCondition freed;
    int held = 0;
    bool stopping = false;
};

// Lives on the playback's thread; owns the decoders.
class StreamPlayback::Worker : public QObject
{
public:
    Worker(StreamPlayback *playback, std::shared_ptr<AudioChannel> channel)
        : m_playback(playback)
        , m_name(playback->m_name)
        , m_channel(std::move(channel))
        , m_pending(playback->m_pendingPayloads)
        , m_gate(playback->m_gate)
    {}

    std::atomic<quint64> generation{0};
    std::atomic<int> deblocking{int(FlvVideoDecoder::Deblocking::ByStream)};

    void video(quint32 timestamp, const QByteArray &payload, quint64 gen)
    {
        // Counted down first, even for a stale payload, because the push counted it up; returning
        // before this would shrink the room for later payloads for good.
        --*m_pending;
        if (gen != generation)
            return;
        QList<Picture> pictures;
        m_video.setDeblocking(FlvVideoDecoder::Deblocking(deblocking.load()));
        const auto result = m_video.decode(timestamp, payload, &pictures);
        if (result == FlvVideoDecoder::Result::Dropped) {
            dropped(m_video.error());
            return;
        }
        for (const Picture &p : pictures) {
            {
                QMutexLocker lock(&m_gate->mutex);
                // Blocking here also holds back the sound payloads queued behind this one. The 100
                // ms limit on the wait matters: a flush with an empty queue wakes nobody, so the
                // changed generation is then noticed when the wait runs out.
                while (m_gate->held >= kMaxQueuedPictures && !m_gate->stopping && gen == generation)
                    m_gate->freed.wait(&m_gate->mutex, 100);
                if (m_gate->stopping || gen != generation)
                    return;
                ++m_gate->held;
            }
            QMetaObject::invokeMethod(
                m_playback, [pb = m_playback, p, gen] { pb->received(p, gen); }, Qt::QueuedConnection);
        }
    }

    void audio(quint32 timestamp, const QByteArray &payload, quint64 gen)
    {
        --*m_pending;
        if (gen != generation)
            return;
        QByteArray pcm;
        const auto result = m_audio.decode(payload, &pcm);
        if (result == FlvAudioDecoder::Result::Dropped) {
            dropped(m_audio.error());
            return;
        }
        if (pcm.isEmpty())
            return;
        if (!m_loggedFirstAudio) {
            m_loggedFirstAudio = true;
            qCInfo(zvMediaLog).noquote() << "first audio" << m_name << m_audio.sourceRate() << "Hz";
        }
        m_channel->write(timestamp, pcm);
    }

private:
    void dropped(const QString &reason)
    {
        if (!m_warned.isValid() || m_warned.elapsed() > kWarningInterval) {
            qCWarning(zvMediaLog).noquote() << "payload of" << m_name << "dropped:" << reason;
            m_warned.start();
        }
        QMetaObject::invokeMethod(
            m_playback, [pb = m_playback, reason] { emit pb->payloadDropped(reason); }, Qt::QueuedConnection);
    }

    StreamPlayback *m_playback;
    QString m_name;
    std::shared_ptr<AudioChannel> m_channel;
    std::shared_ptr<std::atomic<int>> m_pending;
    std::shared_ptr<PictureGate> m_gate;
    FlvVideoDecoder m_video;
    FlvAudioDecoder m_audio;
    QElapsedTimer m_warned;
    bool m_loggedFirstAudio = false;
};

StreamPlayback *StreamPlayback::attach(QObject *stream, const QString &name)
{
    return new StreamPlayback(name, stream);
}

StreamPlayback *StreamPlayback::of(const QObject *stream)
{
    return stream ? stream->findChild<StreamPlayback *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

StreamPlayback::StreamPlayback(const QString &name, QObject *parent)
    : QObject(parent)
    , m_name(name)
    , m_pendingPayloads(std::make_shared<std::atomic<int>>(0))
    , m_gate(std::make_shared<PictureGate>())
{
    m_channel = AudioMixer::instance()->openChannel();
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("decoder"));
    m_worker = new Worker(this, m_channel);
    // The worker has no parent, which moveToThread requires. Its constructor copies the channel,
    // counter and gate, so those must be set before it is made.
    m_worker->moveToThread(m_thread);
    m_thread->start();
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &StreamPlayback::present);
}

StreamPlayback::~StreamPlayback() { release(); }

void StreamPlayback::release()
{
    if (!m_thread)
        return;
    {
        // Stopping comes before the wait for the thread: a worker blocked on a full gate would
        // otherwise stay there, since the thread that frees places is the one waiting.
        QMutexLocker lock(&m_gate->mutex);
        m_gate->stopping = true;
        m_gate->freed.wakeAll();
    }
    m_thread->quit();
    m_thread->wait();
    // Deleted after the thread has ended, so no job can be using the decoders, and before the
    // channel closes, so the worker writes no sound to it afterwards.
    delete m_worker;
    m_worker = nullptr;
    delete m_thread;
    m_thread = nullptr;
    AudioMixer::instance()->closeChannel(m_channel);
    m_channel.reset();
    m_queue.clear();
    m_timer.stop();
}

void StreamPlayback::setDeblocking(int mode)
{
    // Clamped because the worker casts the number to the enum: 7 becomes 2, -1 becomes 0. It
    // applies from the next payload decoded.
    if (m_worker)
        m_worker->deblocking = qBound(0, mode, 2);
}

void StreamPlayback::setVolume(float volume)
{
    if (m_channel)
        m_channel->setVolume(volume);
}

void StreamPlayback::addVideoSink(QVideoSink *sink)
{
    if (!sink || m_sinks.contains(sink))
        return;
    m_sinks.append(sink);
}

void StreamPlayback::removeVideoSink(QVideoSink *sink) { m_sinks.removeAll(sink); }

void StreamPlayback::setPaused(bool on)
{
    if (on == m_paused)
        return;
    m_paused = on;
    flush();
    // Pictures after a pause refer to ones never decoded: wait for the next key picture.
    if (!on)
        m_needKey = true;
    emit pausedChanged();
}

void StreamPlayback::flush()
{
    ++m_generation;
    if (m_worker)
        m_worker->generation = m_generation;
    letGo(int(m_queue.size()));
    m_queue.clear();
    m_timer.stop();
    // With no wall base and no sound heard, the next picture sets a new base and the wait for the
    // first sound applies again.
    m_wallBase = -1;
    m_soundHeard = false;
    m_soundComing.invalidate();
    if (m_channel)
        m_channel->clear();
}

void StreamPlayback::pushVideo(quint32 timestamp, const QByteArray &payload)
{
    if (!m_worker || m_paused)
        return;
    const bool key = FlvVideoDecoder::isKeyOrConfig(payload);
    const bool config = payload.size() > 1 && (quint8(payload.at(0)) & 0x0F) == FlvVideoDecoder::Avc
        && payload.at(1) == 0;
    if (m_needKey && !key)
        return;
    // The count covers sound and video together. Key pictures are refused at the limit too; only
    // decoder configuration passes, since later payloads depend on it.
    if (*m_pendingPayloads >= kMaxPendingPayloads && !config) {
        // The decoder fell behind: skip to the next key picture.
        m_needKey = true;
        return;
    }
    m_needKey = false;
    ++*m_pendingPayloads;
    QMetaObject::invokeMethod(
        m_worker,
        [w = m_worker, timestamp, payload, gen = m_generation] { w->video(timestamp, payload, gen); },
        Qt::QueuedConnection);
}

void StreamPlayback::pushAudio(quint32 timestamp, const QByteArray &payload)
{
    if (!m_worker || m_paused)
        return;
    const bool config = payload.size() > 1 && (quint8(payload.at(0)) >> 4) == FlvAudioDecoder::Aac
        && payload.at(1) == 0;
    if (*m_pendingPayloads >= kMaxPendingPayloads && !config)
        return;
    if (!m_soundComing.isValid())
        m_soundComing.start();
    ++*m_pendingPayloads;
    QMetaObject::invokeMethod(
        m_worker,
        [w = m_worker, timestamp, payload, gen = m_generation] { w->audio(timestamp, payload, gen); },
        Qt::QueuedConnection);
}

void StreamPlayback::letGo(int pictures)
{
    if (pictures <= 0)
        return;
    QMutexLocker lock(&m_gate->mutex);
    m_gate->held = qMax(0, m_gate->held - pictures);
    m_gate->freed.wakeAll();
}

void StreamPlayback::received(const Picture &picture, quint64 generation)
{
    // The worker counted this picture before posting it, so its place must be given back even
    // though it is discarded.
    if (generation != m_generation || m_paused) {
        letGo(1);
        return;
    }
    // Pictures arrive in presentation order; a full queue gives up its oldest.
    if (m_queue.size() >= kMaxQueuedPictures) {
        m_queue.removeFirst();
        letGo(1);
    }
    m_queue.append(picture);
    if (!m_timer.isActive())
        present();
}

// Prefers the sound's clock, then the wall clock run on from the last base: with sound last read
// at 5000 and gone 200 ms later, it returns 5200. Negative results are states, not times:
// kStarting asks the caller to wait, kNoClock to choose a base.
qint64 StreamPlayback::clock()
{
    const qint64 audio = m_channel ? m_channel->clock() : AudioChannel::kNoClock;
    if (audio >= 0) {
        m_soundHeard = true;
        // The wall clock follows the sound, so that it goes on from there when the sound stops.
        m_wallBase = audio;
        m_wall.start();
        return audio;
    }
    if (audio == AudioChannel::kStarting)
        return audio;
    // Sound on its way that was never heard yet: the pictures wait for it, for a while, unless
    // there is no output to hear it on.
    if (!m_soundHeard && m_soundComing.isValid() && m_soundComing.elapsed() <= kSoundWait
        && AudioMixer::instance()->hasOutput())
        return AudioChannel::kStarting;
    return m_wallBase < 0 ? AudioChannel::kNoClock : m_wallBase + m_wall.elapsed();
}

void StreamPlayback::present()
{
    if (m_queue.isEmpty())
        return;
    qint64 now = clock();
    if (now == AudioChannel::kStarting) {
        // The stream's sound is about to be heard: its clock, not the wall, starts the pictures.
        m_timer.start(10);
        return;
    }
    const qint64 first = m_queue.first().time;
    // A first picture at 9000 against a clock of 1000 is 8000 away, so it counts as due now
    // instead of being held for eight seconds.
    if (now < 0 || qAbs(first - now) > kClockJump) {
        // No clock yet, or the stream's times jumped: the wall clock starts at this picture.
        m_wallBase = first;
        m_wall.start();
        now = first;
    }
    // Of the pictures that are due, only the latest is shown.
    int due = -1;
    // With pictures at 100, 140 and 180 and the clock at 150, due ends at 1: 140 is shown, 100 is
    // lost, two places are freed and the timer is set for 30 ms.
    for (int i = 0; i < m_queue.size() && m_queue.at(i).time <= now; ++i)
        due = i;
    if (due >= 0) {
        const Picture picture = m_queue.at(due);
        m_queue.remove(0, due + 1);
        letGo(due + 1);
        m_position = picture.time;
        const QSize size = picture.frame.size();
        if (size != m_frameSize) {
            m_frameSize = size;
            emit frameSizeChanged();
        }
        if (!m_loggedFirstFrame) {
            m_loggedFirstFrame = true;
            qCInfo(zvMediaLog).noquote() << "first video frame" << m_name
                                         << QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        }
        // A destroyed sink leaves a null pointer; removing it moves the next one into its place,
        // so the index advances only past live sinks.
        for (qsizetype i = 0; i < m_sinks.size();) {
            if (!m_sinks.at(i)) {
                m_sinks.removeAt(i);
                continue;
            }
            m_sinks.at(i)->setVideoFrame(picture.frame);
            ++i;
        }
        emit framePresented(picture.time);
    }
    // Looks again after at most 100 ms, however far off the next picture is, so that a change of
    // clock, such as sound starting or stopping, is soon followed.
    if (!m_queue.isEmpty())
        m_timer.start(int(qBound<qint64>(qint64(1), m_queue.first().time - now, qint64(100))));
}

} // namespace codec
