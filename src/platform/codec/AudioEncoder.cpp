#include "codec/AudioEncoder.h"

#include "capture/Capture.h"
#include "codec/MediaLog.h"

#include "FFmpeg.h"

#include <cstring>

namespace codec {

namespace {

constexpr int kSpeexRate = 16000;
// Samples more than this far from where the last ones ended start a new run.
constexpr qint64 kGapUs = 200000;

struct Settings
{
    bool nellymoser = false;
    int sampleRate = kSpeexRate; // of the encoded sound
    int quality = 6;
    int framesPerPacket = 1;
    bool operator==(const Settings &) const = default;
};

Settings settingsOf(const capture::Microphone &device)
{
    Settings s;
    s.nellymoser = device.codec() == capture::codec::Nellymoser;
    s.sampleRate = s.nellymoser ? device.sampleRate() : kSpeexRate;
    s.quality = device.encodeQuality();
    s.framesPerPacket = device.framesPerPacket();
    return s;
}

// The first byte of an FLV audio payload: sound format, rate, 16-bit, mono. Speex is format
// 11 at any rate field; Nellymoser at 8 and 16 kHz has formats of its own (5 and 4), at the
// other rates format 6 with the rate field (5.5, 11, 22, 44 kHz).
char flvAudioHeader(const Settings &s)
{
    constexpr int k16Bit = 0x02;
    if (!s.nellymoser)
        return char(11 << 4 | k16Bit);
    switch (s.sampleRate) {
    case 8000:
        return char(5 << 4 | k16Bit);
    case 16000:
        return char(4 << 4 | k16Bit);
    case 11025:
        return char(6 << 4 | 1 << 2 | k16Bit);
    case 22050:
        return char(6 << 4 | 2 << 2 | k16Bit);
    case 44100:
        return char(6 << 4 | 3 << 2 | k16Bit);
    }
    return char(6 << 4 | k16Bit); // 5.5 kHz
}

} // namespace

struct AudioEncoder::Worker : EncoderWorker
{
    using EncoderWorker::EncoderWorker;
    Settings settings;
    AVCodecContext *ctx = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    SwrContext *swr = nullptr; // when the device captures at another rate than the codec's
    int swrInputRate = 0;
    QByteArray buffer;      // samples at the codec's rate not yet encoded
    qint64 runStartUs = -1; // capture time of the first sample of the run
    qint64 runSamples = 0;  // samples of the run encoded before the buffer
    qint64 nextPts = 0;
    QList<qint64> frameTimesUs; // capture times of the frames handed to the codec, not yet out
    QByteArray pending;         // Nellymoser frames gathered into one packet
    qint64 pendingUs = 0;
    int pendingFrames = 0;
    void *const logStream = newLogStream();

    ~Worker() { close(); }

    void close()
    {
        avcodec_free_context(&ctx);
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&swr);
        swrInputRate = 0;
        buffer.clear();
        runStartUs = -1;
        frameTimesUs.clear();
        pending.clear();
        pendingFrames = 0;
    }

    bool open(const Settings &s)
    {
        close();
        settings = s;
        const char *name = s.nellymoser ? "nellymoser" : "libspeex";
        const AVCodec *codec = avcodec_find_encoder_by_name(name);
        if (!codec) {
            qCWarning(zvMediaLog) << "no encoder" << name;
            return false;
        }
        ctx = avcodec_alloc_context3(codec);
        ctx->sample_rate = s.sampleRate;
        ctx->sample_fmt = s.nellymoser ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&ctx->ch_layout, 1);
        ctx->time_base = AVRational{1, s.sampleRate};
        ctx->opaque = logStream;
        if (s.nellymoser) {
            // 5.5 kHz is a rate of the FLV format the encoder counts as unofficial.
            ctx->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
        } else {
            ctx->bit_rate = 0; // constant bit rate by quality
            av_opt_set_int(ctx->priv_data, "cbr_quality", s.quality, 0);
            av_opt_set_int(ctx->priv_data, "frames_per_packet", s.framesPerPacket, 0);
        }
        if (avcodec_open2(ctx, codec, nullptr) < 0) {
            qCWarning(zvMediaLog) << "cannot open the encoder" << name << "at" << s.sampleRate;
            avcodec_free_context(&ctx);
            return false;
        }
        frame = av_frame_alloc();
        frame->format = ctx->sample_fmt;
        frame->nb_samples = ctx->frame_size;
        av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
        av_frame_get_buffer(frame, 0);
        packet = av_packet_alloc();
        return true;
    }

    // The samples at the codec's rate; empty when they cannot be converted.
    QByteArray atCodecRate(const QByteArray &pcm, int inputRate)
    {
        if (inputRate == settings.sampleRate)
            return pcm;
        if (!swr || swrInputRate != inputRate) {
            swr_free(&swr);
            AVChannelLayout mono;
            av_channel_layout_default(&mono, 1);
            if (swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_S16, settings.sampleRate, &mono,
                                    AV_SAMPLE_FMT_S16, inputRate, 0, nullptr)
                    < 0
                || swr_init(swr) < 0) {
                swr_free(&swr);
                return {};
            }
            swrInputRate = inputRate;
        }
        const int inCount = int(pcm.size() / 2);
        QByteArray out(qsizetype(swr_get_out_samples(swr, inCount)) * 2, Qt::Uninitialized);
        auto *outData = reinterpret_cast<uint8_t *>(out.data());
        const auto *inData = reinterpret_cast<const uint8_t *>(pcm.constData());
        const int n = swr_convert(swr, &outData, int(out.size() / 2), &inData, inCount);
        out.resize(n > 0 ? qsizetype(n) * 2 : 0);
        return out;
    }

    struct Output
    {
        quint32 timestampMs;
        QByteArray payload;
    };

    QList<Output> encode(const QByteArray &input, qint64 timeUs, int inputRate, const Settings &s)
    {
        Q_ASSERT(onWorkerThread());
        QList<Output> out;
        if ((!ctx || !(s == settings)) && !open(s))
            return out;
        const QByteArray pcm = atCodecRate(input, inputRate);
        const auto timeOf = [&](qint64 samples) { return runStartUs + samples * 1000000 / s.sampleRate; };
        if (runStartUs < 0 || std::abs(timeUs - timeOf(runSamples + buffer.size() / 2)) > kGapUs) {
            buffer.clear();
            runStartUs = timeUs;
            runSamples = 0;
        }
        buffer += pcm;
        const qsizetype frameSamples = ctx->frame_size;
        while (buffer.size() >= frameSamples * 2) {
            if (av_frame_make_writable(frame) < 0)
                break;
            const auto *samples = reinterpret_cast<const qint16 *>(buffer.constData());
            if (s.nellymoser) {
                auto *f = reinterpret_cast<float *>(frame->data[0]);
                for (qsizetype i = 0; i < frameSamples; ++i)
                    f[i] = float(samples[i]) / 32768.0f;
            } else {
                std::memcpy(frame->data[0], samples, size_t(frameSamples) * 2);
            }
            frame->pts = nextPts;
            nextPts += frameSamples;
            frameTimesUs.append(timeOf(runSamples));
            buffer.remove(0, frameSamples * 2);
            runSamples += frameSamples;
            if (avcodec_send_frame(ctx, frame) < 0)
                break;
            while (avcodec_receive_packet(ctx, packet) == 0) {
                collect(out);
                av_packet_unref(packet);
            }
        }
        return out;
    }

    // A packet of the codec becomes a payload of its own (Speex packs its frames itself), or,
    // for Nellymoser, part of one that carries framesPerPacket frames. Its time is the
    // capture time of its first frame.
    void collect(QList<Output> &out)
    {
        const int frames = packet->duration > 0 ? int(qMax<qint64>(1, packet->duration / ctx->frame_size))
                                                : 1;
        const qint64 firstUs = frameTimesUs.isEmpty() ? runStartUs : frameTimesUs.first();
        frameTimesUs.remove(0, qMin<qsizetype>(frames, frameTimesUs.size()));
        if (!settings.nellymoser) {
            out.append({quint32(firstUs / 1000), header() + bytes()});
            return;
        }
        if (pendingFrames == 0)
            pendingUs = firstUs;
        pending += bytes();
        if (++pendingFrames < settings.framesPerPacket)
            return;
        out.append({quint32(pendingUs / 1000), header() + pending});
        pending.clear();
        pendingFrames = 0;
    }

    QByteArray header() const { return QByteArray(1, flvAudioHeader(settings)); }
    QByteArray bytes() const
    {
        return QByteArray(reinterpret_cast<const char *>(packet->data), packet->size);
    }
};

AudioEncoder::AudioEncoder(capture::Microphone *device, QObject *parent)
    : DeviceEncoder(device, QStringLiteral("audio encoder"), parent)
    , m_device(device)
    , m_worker(std::make_shared<Worker>(workerThread()))
{}

AudioEncoder::~AudioEncoder() { finish(); }

AudioEncoder *AudioEncoder::of(capture::Microphone *device)
{
    if (!device)
        return nullptr;
    if (auto *e = device->findChild<AudioEncoder *>(QString(), Qt::FindDirectChildrenOnly))
        return e;
    return new AudioEncoder(device, device);
}

QMetaObject::Connection AudioEncoder::connectDevice()
{
    return connect(m_device, &capture::Microphone::samplesCaptured, this, &AudioEncoder::onSamples);
}

void AudioEncoder::onSamples(const QByteArray &pcm, qint64 timeUs, int sampleRate)
{
    Q_ASSERT(onOwnThread());
    if (!m_device)
        return;
    const Settings settings = settingsOf(*m_device);
    std::weak_ptr<Worker> weak = m_worker;
    QPointer<AudioEncoder> self(this);
    workerThread().post([weak, self, pcm, timeUs, sampleRate, settings] {
        const std::shared_ptr<Worker> worker = weak.lock();
        if (!worker)
            return;
        for (const Worker::Output &o : worker->encode(pcm, timeUs, sampleRate, settings)) {
            QMetaObject::invokeMethod(
                self.data(),
                [self, o] {
                    if (!self || !self->capturing())
                        return;
                    ++self->m_encoded;
                    emit self->audioFrame(o.timestampMs, o.payload);
                },
                Qt::QueuedConnection);
        }
    });
}

} // namespace codec
