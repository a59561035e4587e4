#include "codec/AudioMixer.h"

#include "capture/EchoCanceller.h"

#include "codec/FlvAudioDecoder.h"
#include "codec/MediaLog.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QElapsedTimer>
#include <QMediaDevices>

#include <algorithm>
#include <cstring>

namespace codec {

namespace {

constexpr qint64 kBytesPerMs = qint64(OutputFormat::rate) * OutputFormat::bytesPerFrame / 1000;
constexpr double kMsPerByte = 1.0 / double(kBytesPerMs);
// How long a channel's clock holds after its sound stopped being taken, and how long sound
// that has just come counts as about to be heard (ms).
constexpr qint64 kClockHold = 300;
// Sound the audio device holds ahead of what is heard (ms).
constexpr qint64 kDeviceBufferMs = 100;
// Sound the mix says it has ready for each read (ms): it has always more, being endless.
constexpr qint64 kAvailableMs = 40;

qint64 monotonicMs()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

// The default audio device; started, read and stopped on the mixer's thread.
class DeviceOutput : public AudioOutput
{
public:
    explicit DeviceOutput(const QAudioDevice &device)
        : m_device(device)
    {}
    void start(QIODevice *source) override
    {
        QAudioFormat format;
        format.setSampleRate(OutputFormat::rate);
        format.setChannelCount(OutputFormat::channels);
        format.setSampleFormat(QAudioFormat::Int16);
        m_sink = std::make_unique<QAudioSink>(m_device, format);
        m_sink->setBufferSize(int(kBytesPerMs * kDeviceBufferMs));
        m_sink->start(source);
    }
    void stop() override
    {
        if (m_sink)
            m_sink->stop();
        m_sink.reset();
    }
    qint64 pendingBytes() const override
    {
        return m_sink ? qMax<qint64>(0, m_sink->bufferSize() - m_sink->bytesFree()) : 0;
    }

private:
    QAudioDevice m_device;
    std::unique_ptr<QAudioSink> m_sink;
};

} // namespace

// The output's view of the mix: an endless sequential device, read on the mixer's thread.
class AudioMixer::Source : public QIODevice
{
public:
    explicit Source(AudioMixer *mixer)
        : m_mixer(mixer)
    {
        // Unbuffered: what the output has not taken is still in the mix, and the clock says so.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        return kBytesPerMs * kAvailableMs + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override { return m_mixer->read(data, maxSize); }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    AudioMixer *m_mixer;
};

void AudioChannel::write(qint64 time, const QByteArray &pcm)
{
    QMutexLocker lock(&bufferMutex);
    if (discard)
        return;
    if (head > 0 && head * 2 > buffer.size()) {
        buffer.remove(0, head);
        for (Anchor &a : anchors)
            a.offset -= head;
        head = 0;
    }
    if (headTime < 0 || buffer.size() == head) {
        anchors.clear();
        headTime = double(time) - double(buffer.size() - head) * kMsPerByte;
        pendingSince = monotonicMs();
    } else {
        const double end = anchors.empty()
            ? headTime + double(buffer.size() - head) * kMsPerByte
            : anchors.back().time + double(buffer.size() - anchors.back().offset) * kMsPerByte;
        if (qAbs(double(time) - end) > kGapMs)
            anchors.push_back({buffer.size(), double(time)});
    }
    buffer.append(pcm);
    const qsizetype over = buffer.size() - head - AudioMixer::kChannelLimit;
    if (over > 0)
        advance(over - over % OutputFormat::bytesPerFrame);
}

void AudioChannel::advance(qsizetype bytes)
{
    head += bytes;
    headTime += double(bytes) * kMsPerByte;
    while (!anchors.empty() && anchors.front().offset <= head) {
        headTime = anchors.front().time + double(head - anchors.front().offset) * kMsPerByte;
        anchors.pop_front();
    }
}

void AudioChannel::clear()
{
    QMutexLocker lock(&bufferMutex);
    buffer.clear();
    anchors.clear();
    head = 0;
    headTime = -1;
    heardTime = -1;
    handedTime = -1;
}

qint64 AudioChannel::queuedMs() const
{
    QMutexLocker lock(&bufferMutex);
    return qint64(double(buffer.size() - head) * kMsPerByte);
}

void AudioChannel::setVolume(float v)
{
    QMutexLocker lock(&bufferMutex);
    volume = qBound(0.0f, v, 1.0f);
}

qint64 AudioChannel::clock() const
{
    QMutexLocker lock(&bufferMutex);
    const qint64 now = monotonicMs();
    // Sound that stopped coming, or an output that stopped taking it, stops being the clock.
    if (heardTime >= 0 && now - heardAt <= kClockHold)
        return qMin(heardTime + (now - heardAt), qint64(handedTime));
    if (!discard && buffer.size() > head && now - pendingSince <= kClockHold)
        return kStarting;
    return kNoClock;
}

AudioMixer *AudioMixer::instance()
{
    static AudioMixer *mixer = new AudioMixer;
    return mixer;
}

// The mixer lives until the application ends; its thread stops before the statics go.
AudioMixer::AudioMixer()
    : m_thread(QStringLiteral("audio mixer"), WorkerThread::Lifetime::Application)
{
    m_thread.adopt(this);
}

AudioMixer::~AudioMixer() = default;

void AudioMixer::setOutput(std::unique_ptr<AudioOutput> output)
{
    // The call waits for the mixer's thread.
    Q_ASSERT(!m_thread.isCurrent());
    QMetaObject::invokeMethod(
        this,
        [this, out = output.release()] {
            if (m_output)
                m_output->stop();
            m_output.reset(out);
            {
                QMutexLocker lock(&m_channelsMutex);
                m_noDevice = false;
            }
            if (m_started) {
                m_started = false;
                startOutput();
            }
        },
        Qt::BlockingQueuedConnection);
}

bool AudioMixer::hasOutput() const
{
    QMutexLocker lock(&m_channelsMutex);
    return !m_noDevice;
}

void AudioMixer::startOutput()
{
    Q_ASSERT(m_thread.isCurrent());
    if (m_started)
        return;
    m_started = true;
    if (!m_source)
        m_source = new Source(this);
    if (!m_output) {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) {
            qCInfo(zvMediaLog) << "no audio output device: played sound is decoded and discarded";
            QMutexLocker lock(&m_channelsMutex);
            m_noDevice = true;
            for (auto &c : m_channels) {
                QMutexLocker cl(&c->bufferMutex);
                c->discard = true;
            }
            return;
        }
        m_output = std::make_unique<DeviceOutput>(device);
    }
    m_output->start(m_source);
}

std::shared_ptr<AudioChannel> AudioMixer::openChannel()
{
    auto channel = std::make_shared<AudioChannel>();
    {
        QMutexLocker lock(&m_channelsMutex);
        channel->discard = m_noDevice;
        m_channels.push_back(channel);
    }
    QMetaObject::invokeMethod(
        this, [this] { startOutput(); }, Qt::QueuedConnection);
    return channel;
}

void AudioMixer::closeChannel(const std::shared_ptr<AudioChannel> &channel)
{
    QMutexLocker lock(&m_channelsMutex);
    m_channels.erase(std::remove(m_channels.begin(), m_channels.end(), channel), m_channels.end());
}

qint64 AudioMixer::latencyBytes() const { return m_output ? m_output->pendingBytes() : 0; }

qint64 AudioMixer::read(char *data, qint64 maxSize)
{
    // The output reads where it was started, so that its buffer is read there too.
    Q_ASSERT(m_thread.isCurrent());
    maxSize -= maxSize % OutputFormat::bytesPerFrame;
    if (maxSize <= 0)
        return 0;
    auto *out = reinterpret_cast<qint16 *>(data);
    std::memset(data, 0, size_t(maxSize));
    QMutexLocker lock(&m_channelsMutex);
    const qint64 latency = latencyBytes();
    for (auto &c : m_channels) {
        QMutexLocker cl(&c->bufferMutex);
        const qint64 available = c->buffer.size() - c->head;
        const qint64 n = qMin(available, maxSize);
        const auto *in = reinterpret_cast<const qint16 *>(c->buffer.constData() + c->head);
        if (c->volume >= 1.0f) {
            for (qint64 i = 0; i < n / 2; ++i)
                out[i] = qint16(qBound(-32768, out[i] + in[i], 32767));
        } else {
            const int gain = int(c->volume * 256);
            for (qint64 i = 0; i < n / 2; ++i)
                out[i] = qint16(qBound(-32768, out[i] + ((in[i] * gain) >> 8), 32767));
        }
        if (n > 0) {
            c->advance(n);
            // What is heard now lies the output's buffer behind what was just handed over.
            c->heardTime = qMax<qint64>(0, qint64(c->headTime - double(latency) * kMsPerByte));
            c->heardAt = monotonicMs();
            c->handedTime = c->headTime;
        }
    }
    lock.unlock();
    // What goes to the speakers is the far end an echo-cancelling microphone takes out.
    capture::EchoCanceller::playedAudio(out, maxSize / OutputFormat::bytesPerFrame, OutputFormat::channels,
                                        OutputFormat::rate);
    return maxSize;
}

} // namespace codec
