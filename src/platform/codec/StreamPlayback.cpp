#include "codec/StreamPlayback.h"

#include "codec/AudioMixer.h"
#include "codec/FlvAudioDecoder.h"
#include "codec/FlvVideoDecoder.h"
#include "codec/MediaLog.h"
#include "codec/PlayQueue.h"
#include "codec/WorkerThread.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <QVideoSink>

#include <atomic>
#include <memory>
#include <vector>

namespace codec {

namespace {
// A picture further than this from the clock means the stream's times jumped.
constexpr qint64 kClockJump = 3000;
// How long the first pictures wait for the stream's first sound to be heard (ms).
constexpr qint64 kSoundWait = 500;
// Payloads a decoder takes in one go before the other streams on its thread have their turn.
constexpr int kPicturesInOneGo = 2;
constexpr int kSoundInOneGo = 8;
// How often a sound decoder looks again whether the output has taken enough (ms).
constexpr int kSoundRetryMs = 20;
// How often pictures waiting for the stream's sound look whether it is heard (ms).
constexpr int kSoundStartPollMs = 10;
// The longest wait for the next picture's time before the clock is read again (ms).
constexpr qint64 kLongestPresentWaitMs = 100;

// Streams that hold a place to decode pictures, and sound (GUI thread only).
int g_videoStreams = 0;
int g_soundStreams = 0;

// The threads that every played stream's decoders share: a few for pictures, the least
// busy one taken by each new stream, and one for sound. They run until the application ends.
// Called on the GUI thread.
class DecoderThreads
{
public:
    static DecoderThreads &instance()
    {
        static DecoderThreads *threads = new DecoderThreads;
        return *threads;
    }

    WorkerThread *forPictures()
    {
        if (m_pictures.empty()) {
            const int count = qBound(1, QThread::idealThreadCount() / 2, kMaxPictureThreads);
            for (int i = 0; i < count; ++i)
                m_pictures.push_back({start(QStringLiteral("pictures %1").arg(i + 1)), 0});
        }
        auto least = m_pictures.begin();
        for (auto it = m_pictures.begin(); it != m_pictures.end(); ++it)
            if (it->streams < least->streams)
                least = it;
        ++least->streams;
        return least->thread.get();
    }

    void leave(const WorkerThread *thread)
    {
        for (auto &p : m_pictures)
            if (p.thread.get() == thread)
                --p.streams;
    }

    WorkerThread *forSound()
    {
        if (!m_sound)
            m_sound = start(QStringLiteral("sound"));
        return m_sound.get();
    }

    // Enough for 20 streams of camera pictures; more would only contend for the cores.
    static constexpr int kMaxPictureThreads = 4;

private:
    struct PictureThread
    {
        std::unique_ptr<WorkerThread> thread;
        int streams;
    };

    static std::unique_ptr<WorkerThread> start(const QString &name)
    {
        // The decoders go with their thread, before the statics go.
        return std::make_unique<WorkerThread>(name, WorkerThread::Lifetime::Application);
    }

    std::vector<PictureThread> m_pictures;
    std::unique_ptr<WorkerThread> m_sound;
};

bool isAvcConfig(const QByteArray &p)
{
    return p.size() > 1 && (quint8(p.at(0)) & 0x0F) == FlvVideoDecoder::Avc && (quint8(p.at(0)) & 0x80) == 0
        && p.at(1) == 0;
}

bool isAacConfig(const QByteArray &p)
{
    return p.size() > 1 && (quint8(p.at(0)) >> 4) == FlvAudioDecoder::Aac && p.at(1) == 0;
}

qint64 pictureBytes(const Picture &p)
{
    return qint64(p.frame.width()) * p.frame.height()
        * (p.frame.pixelFormat() == QVideoFrameFormat::Format_BGRA8888 ? 4 : 2);
}

} // namespace

// What a playback and its decoders share across their threads.
struct StreamPlayback::Shared
{
    QString name; // set before any decoder runs
    std::atomic<int> deblocking{int(FlvVideoDecoder::Deblocking::ByStream)};
    StreamPlayback *owner = nullptr; // read and written on the GUI thread only

    // Guards the queue and everything below it: what the decoders take from it and give back.
    QMutex queueMutex;
    PlayQueue queue;
    quint64 generation = 0;
    bool stopped = false;
    struct Decoded
    {
        Picture picture;
        quint64 generation;
    };
    QList<Decoded> decoded; // pictures for the GUI thread to take
    qint64 decodedBytes = 0;
    int shown = 0; // pictures in the GUI thread's queue, waiting for their time
    qint64 shownBytes = 0;
    bool videoBusy = false; // the picture decoder has a turn posted or running
    bool audioBusy = false;
    bool collectPosted = false;
    QSet<QByteArray> kindsTold;
    QStringList toTell; // reasons of kinds first seen, for the GUI thread's signal

    bool gateOpen() const
    {
        const int held = int(decoded.size()) + shown;
        return held == 0 || (held < kMaxQueuedPictures && decodedBytes + shownBytes < kMaxQueuedPictureBytes);
    }

    // Has the GUI thread take the pictures and reasons; queueMutex is held.
    void notify(const std::shared_ptr<Shared> &self)
    {
        if (collectPosted || !QCoreApplication::instance())
            return;
        collectPosted = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak = std::weak_ptr<Shared>(self)] {
                if (const auto s = weak.lock(); s && s->owner)
                    s->owner->collect();
            },
            Qt::QueuedConnection);
    }

    // Logs a kind of refusal the first time the stream meets it; queueMutex is held.
    void refused(const std::shared_ptr<Shared> &self, const char *kind, const QString &reason)
    {
        if (kindsTold.contains(kind))
            return;
        kindsTold.insert(kind);
        qCWarning(zvMediaLog).noquote() << "stream" << name << "refused:" << reason;
        toTell.append(reason);
        notify(self);
    }

    // Queues a payload and tells what the queue's bounds cost; queueMutex is held.
    void push(const std::shared_ptr<Shared> &self, PlayQueue::Kind kind, PlayQueue::Entry entry)
    {
        const qsizetype size = entry.payload.size();
        const bool video = kind == PlayQueue::Video;
        const PlayQueue::Dropped dropped = queue.push(kind, std::move(entry));
        // One refused while the queue waits for a key picture was not refused for its size.
        if (dropped.refused && !dropped.waitingForKey)
            refused(self, video ? "video payload too large" : "sound payload too large",
                    QStringLiteral("a %1 payload of %2 bytes is larger than the play queue")
                        .arg(video ? QStringLiteral("video") : QStringLiteral("sound"))
                        .arg(size));
        else if (dropped.pictures || dropped.sound)
            refused(
                self, "play queue full",
                QStringLiteral("the play queue holds %1 s or %2 MB of media: its oldest pictures are dropped")
                    .arg(PlayQueue::kMaxMediaMs / 1000)
                    .arg(PlayQueue::kMaxBytes >> 20));
    }
};

// A decoder of one played stream that lives on a decoder thread and decodes there in turns;
// schedule() is called on any thread.
class StreamPlayback::DecoderWorker : public QObject
{
public:
    explicit DecoderWorker(std::shared_ptr<Shared> shared)
        : m_shared(std::move(shared))
    {}

    // A turn after the turns already asked for, of this stream and the others on the thread.
    void schedule()
    {
        QMetaObject::invokeMethod(
            this, [this] { drain(); }, Qt::QueuedConnection);
    }

protected:
    // Decodes a few payloads, on the worker's thread.
    virtual void drain() = 0;

    const std::shared_ptr<Shared> m_shared;
};

// Decodes one stream's pictures on a picture thread, a few payloads per turn, while fewer
// than kMaxQueuedPictures wait to be shown.
class StreamPlayback::VideoWorker : public DecoderWorker
{
public:
    using DecoderWorker::DecoderWorker;

private:
    void drain() override
    {
        Q_ASSERT(QThread::currentThread() == thread());
        Shared &s = *m_shared;
        for (int turn = 0; turn < kPicturesInOneGo; ++turn) {
            PlayQueue::Entry entry;
            quint64 generation = 0;
            {
                QMutexLocker lock(&s.queueMutex);
                if (s.stopped || !s.gateOpen() || !s.queue.pop(PlayQueue::Video, &entry)) {
                    s.videoBusy = false;
                    return;
                }
                generation = s.generation;
            }
            QList<Picture> pictures;
            m_decoder.setDeblocking(FlvVideoDecoder::Deblocking(s.deblocking.load()));
            const auto result = m_decoder.decode(entry.timestamp, entry.payload, &pictures);
            QMutexLocker lock(&s.queueMutex);
            if (!result)
                s.refused(m_shared, result.error().kind, result.error().reason);
            if (generation != s.generation || s.stopped || pictures.isEmpty())
                continue;
            for (const Picture &p : std::as_const(pictures)) {
                s.decoded.append({p, generation});
                s.decodedBytes += pictureBytes(p);
            }
            s.notify(m_shared);
        }
        // Other streams on this thread have their turn first.
        schedule();
    }

    FlvVideoDecoder m_decoder;
};

// Decodes one stream's sound on the sound thread into its channel of the mix, while the
// channel holds less than kSoundAheadMs that is not heard yet: sound needs nothing of the
// GUI thread.
class StreamPlayback::AudioWorker : public DecoderWorker
{
public:
    AudioWorker(std::shared_ptr<Shared> shared, std::shared_ptr<AudioChannel> channel)
        : DecoderWorker(std::move(shared))
        , m_channel(std::move(channel))
        , m_retry(this)
    {
        m_retry.setSingleShot(true);
        m_retry.setInterval(kSoundRetryMs);
        QObject::connect(&m_retry, &QTimer::timeout, this, [this] { drain(); });
    }

private:
    void drain() override
    {
        Q_ASSERT(QThread::currentThread() == thread());
        Shared &s = *m_shared;
        for (int turn = 0; turn < kSoundInOneGo; ++turn) {
            const bool full = m_channel->queuedMs() >= kSoundAheadMs;
            PlayQueue::Entry entry;
            quint64 generation = 0;
            {
                QMutexLocker lock(&s.queueMutex);
                if (s.stopped || s.queue.isEmpty(PlayQueue::Audio)) {
                    s.audioBusy = false;
                    return;
                }
                if (full) {
                    m_retry.start();
                    return;
                }
                s.queue.pop(PlayQueue::Audio, &entry);
                generation = s.generation;
            }
            QByteArray pcm;
            const auto result = m_decoder.decode(entry.payload, &pcm);
            QMutexLocker lock(&s.queueMutex);
            if (!result)
                s.refused(m_shared, result.error().kind, result.error().reason);
            if (generation != s.generation || s.stopped || pcm.isEmpty())
                continue;
            if (!m_loggedFirstAudio) {
                m_loggedFirstAudio = true;
                qCInfo(zvMediaLog).noquote() << "first audio" << s.name << m_decoder.sourceRate() << "Hz";
            }
            m_channel->write(entry.timestamp, pcm);
        }
        schedule();
    }

    std::shared_ptr<AudioChannel> m_channel;
    FlvAudioDecoder m_decoder;
    QTimer m_retry;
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

bool StreamPlayback::onOwnThread() const { return QThread::currentThread() == thread(); }

int StreamPlayback::videoStreamsDecoding() { return g_videoStreams; }
int StreamPlayback::soundStreamsDecoding() { return g_soundStreams; }

StreamPlayback::StreamPlayback(const QString &name, QObject *parent)
    : QObject(parent)
    , m_name(name)
    , m_shared(std::make_shared<Shared>())
{
    m_shared->name = name;
    m_shared->owner = this;
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &StreamPlayback::present);
}

StreamPlayback::~StreamPlayback() { release(); }

void StreamPlayback::release()
{
    Q_ASSERT(onOwnThread());
    if (m_released)
        return;
    m_released = true;
    {
        QMutexLocker lock(&m_shared->queueMutex);
        m_shared->stopped = true;
        m_shared->owner = nullptr;
        m_shared->queue.clear();
        m_shared->decoded.clear();
    }
    // The decoders go on their own threads, after whatever payload they are decoding.
    if (m_videoWorker) {
        DecoderThreads::instance().leave(m_videoThread);
        m_videoThread = nullptr;
        m_videoWorker->deleteLater();
        m_videoWorker = nullptr;
        --g_videoStreams;
    }
    if (m_audioWorker) {
        m_audioWorker->deleteLater();
        m_audioWorker = nullptr;
        --g_soundStreams;
    }
    if (m_channel)
        AudioMixer::instance()->closeChannel(m_channel);
    m_channel.reset();
    m_queue.clear();
    m_timer.stop();
}

bool StreamPlayback::takeVideoPlace()
{
    if (g_videoStreams >= kMaxVideoStreams) {
        refused(
            "no picture decoder",
            QStringLiteral("pictures wait: %1 streams are decoding pictures already").arg(kMaxVideoStreams));
        return false;
    }
    ++g_videoStreams;
    m_videoThread = DecoderThreads::instance().forPictures();
    m_videoWorker = new VideoWorker(m_shared);
    m_videoThread->adopt(m_videoWorker);
    return true;
}

bool StreamPlayback::takeSoundPlace()
{
    if (g_soundStreams >= kMaxSoundStreams) {
        refused("no sound decoder",
                QStringLiteral("sound waits: %1 streams are decoding sound already").arg(kMaxSoundStreams));
        return false;
    }
    ++g_soundStreams;
    m_channel = AudioMixer::instance()->openChannel();
    m_channel->setVolume(m_volume);
    m_audioWorker = new AudioWorker(m_shared, m_channel);
    DecoderThreads::instance().forSound()->adopt(m_audioWorker);
    return true;
}

void StreamPlayback::refused(const char *kind, const QString &reason)
{
    QMutexLocker lock(&m_shared->queueMutex);
    m_shared->refused(m_shared, kind, reason);
}

void StreamPlayback::setDeblocking(int mode) { m_shared->deblocking = qBound(0, mode, 2); }

void StreamPlayback::setVolume(float volume)
{
    m_volume = volume;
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

qsizetype StreamPlayback::queuedBytes() const
{
    QMutexLocker lock(&m_shared->queueMutex);
    return m_shared->queue.bytes();
}

void StreamPlayback::setPaused(bool on)
{
    if (on == m_paused)
        return;
    m_paused = on;
    // Pictures after a pause refer to ones never decoded: the queue waits for a key picture.
    flush();
    emit pausedChanged();
}

void StreamPlayback::flush()
{
    Q_ASSERT(onOwnThread());
    {
        QMutexLocker lock(&m_shared->queueMutex);
        ++m_shared->generation;
        m_shared->queue.clear();
        m_shared->decoded.clear();
        m_shared->decodedBytes = 0;
        m_shared->shown = 0;
        m_shared->shownBytes = 0;
    }
    m_queue.clear();
    m_timer.stop();
    m_wallBase = -1;
    m_soundHeard = false;
    m_soundComing.invalidate();
    if (m_channel)
        m_channel->clear();
}

void StreamPlayback::pushVideo(quint32 timestamp, const QByteArray &payload)
{
    Q_ASSERT(onOwnThread());
    if (m_released || m_paused)
        return;
    const QString unsupported = FlvVideoDecoder::headerRefusal(payload);
    if (!unsupported.isEmpty()) {
        refused(payload.isEmpty()                    ? "empty video payload"
                    : (quint8(payload.at(0)) & 0x80) ? "enhanced video header"
                                                     : "unknown video codec",
                unsupported);
        return;
    }
    if (!m_videoWorker && !takeVideoPlace())
        return;
    PlayQueue::Entry entry;
    entry.timestamp = timestamp;
    entry.payload = payload;
    entry.config = isAvcConfig(payload);
    entry.key = !entry.config && FlvVideoDecoder::isKeyOrConfig(payload);
    QMutexLocker lock(&m_shared->queueMutex);
    m_shared->push(m_shared, PlayQueue::Video, std::move(entry));
    wakeVideoWorker();
}

void StreamPlayback::pushAudio(quint32 timestamp, const QByteArray &payload)
{
    Q_ASSERT(onOwnThread());
    if (m_released || m_paused)
        return;
    if (!m_audioWorker && !takeSoundPlace())
        return;
    if (!m_soundComing.isValid())
        m_soundComing.start();
    PlayQueue::Entry entry;
    entry.timestamp = timestamp;
    entry.payload = payload;
    entry.config = isAacConfig(payload);
    QMutexLocker lock(&m_shared->queueMutex);
    m_shared->push(m_shared, PlayQueue::Audio, std::move(entry));
    if (!m_shared->audioBusy && !m_shared->queue.isEmpty(PlayQueue::Audio)) {
        m_shared->audioBusy = true;
        m_audioWorker->schedule();
    }
}

void StreamPlayback::collect()
{
    Q_ASSERT(onOwnThread());
    QStringList reasons;
    {
        QMutexLocker lock(&m_shared->queueMutex);
        m_shared->collectPosted = false;
        reasons.swap(m_shared->toTell);
        for (const Shared::Decoded &d : std::as_const(m_shared->decoded)) {
            if (d.generation == m_shared->generation && !m_paused)
                m_queue.append(d.picture);
        }
        m_shared->decoded.clear();
        m_shared->decodedBytes = 0;
    }
    for (const QString &reason : std::as_const(reasons))
        emit payloadDropped(reason);
    if (m_released)
        return;
    shownChanged();
    if (!m_timer.isActive())
        present();
}

// The GUI thread's queue changed: the decoder may go on while it has room.
void StreamPlayback::shownChanged()
{
    qint64 bytes = 0;
    for (const Picture &p : std::as_const(m_queue))
        bytes += pictureBytes(p);
    QMutexLocker lock(&m_shared->queueMutex);
    m_shared->shown = int(m_queue.size());
    m_shared->shownBytes = bytes;
    wakeVideoWorker();
}

// Gives the picture decoder a turn, unless it has one or nothing to do; queueMutex is held.
void StreamPlayback::wakeVideoWorker()
{
    if (m_videoWorker && !m_shared->videoBusy && !m_shared->queue.isEmpty(PlayQueue::Video)
        && m_shared->gateOpen()) {
        m_shared->videoBusy = true;
        m_videoWorker->schedule();
    }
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
    Q_ASSERT(onOwnThread());
    if (m_queue.isEmpty())
        return;
    qint64 now = clock();
    if (now == AudioChannel::kStarting) {
        // The stream's sound is about to be heard: its clock, not the wall, starts the pictures.
        m_timer.start(kSoundStartPollMs);
        return;
    }
    const qint64 first = m_queue.first().time;
    if (now < 0 || qAbs(first - now) > kClockJump) {
        // No clock yet, or the stream's times jumped: the wall clock starts at this picture.
        m_wallBase = first;
        m_wall.start();
        now = first;
    }
    // Of the pictures that are due, only the latest is shown.
    int due = -1;
    for (int i = 0; i < m_queue.size() && m_queue.at(i).time <= now; ++i)
        due = i;
    if (due >= 0) {
        const Picture picture = m_queue.at(due);
        m_queue.remove(0, due + 1);
        shownChanged();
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
        for (qsizetype i = 0; i < m_sinks.size();) {
            if (!m_sinks.at(i)) {
                m_sinks.removeAt(i);
                continue;
            }
            m_sinks.at(i)->setVideoFrame(picture.frame);
            ++i;
        }
        emit pictureShown(picture.frame);
        emit framePresented(picture.time);
    }
    if (!m_queue.isEmpty())
        m_timer.start(int(qBound<qint64>(1, m_queue.first().time - now, kLongestPresentWaitMs)));
}

} // namespace codec
