#include "codec/AudioEncoder.h"

#include "capture/Capture.h"
#include "codec/EncoderThread.h"
#include "codec/MediaLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cstring>

namespace codec {

namespace {

constexpr int kSpeexRate = 16000;
// FLV sound format 11 (Speex), 16-bit, mono; Speex is always 16 kHz.
constexpr char kSpeexHeader = char(0xB2);
// Samples more than this far from where the last ones ended start a new run.
constexpr qint64 kGapUs = 200000;

struct Settings
{
    int quality = 6;
    int framesPerPacket = 1;
    bool operator==(const Settings &) const = default;
};

} // namespace

struct AudioEncoder::Worker
{
    EncoderThread thread{QStringLiteral("audio encoder")};
    Settings settings;
    AVCodecContext *ctx = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    QByteArray buffer;         // samples not yet encoded
    qint64 bufferStartUs = -1; // capture time of the first of them
    qint64 nextPts = 0;

    ~Worker() { close(); }

    void close()
    {
        avcodec_free_context(&ctx);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }

    bool open(const Settings &s)
    {
        close();
        routeFfmpegLog();
        settings = s;
        const AVCodec *codec = avcodec_find_encoder_by_name("libspeex");
        if (!codec) {
            qCWarning(zvMediaLog) << "no Speex encoder";
            return false;
        }
        ctx = avcodec_alloc_context3(codec);
        ctx->sample_rate = kSpeexRate;
        ctx->sample_fmt = AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&ctx->ch_layout, 1);
        ctx->time_base = AVRational{1, kSpeexRate};
        ctx->bit_rate = 0; // constant bit rate by quality
        av_opt_set_int(ctx->priv_data, "cbr_quality", s.quality, 0);
        av_opt_set_int(ctx->priv_data, "frames_per_packet", s.framesPerPacket, 0);
        if (avcodec_open2(ctx, codec, nullptr) < 0) {
            qCWarning(zvMediaLog) << "cannot open the Speex encoder";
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

    struct Output
    {
        quint32 timestampMs;
        QByteArray payload;
    };

    QList<Output> encode(const QByteArray &pcm, qint64 timeUs, const Settings &s)
    {
        QList<Output> out;
        if ((!ctx || !(s == settings)) && !open(s))
            return out;
        const qint64 expected = bufferStartUs + qint64(buffer.size() / 2) * 1000000 / kSpeexRate;
        if (bufferStartUs < 0 || std::abs(timeUs - expected) > kGapUs) {
            buffer.clear();
            bufferStartUs = timeUs;
        }
        buffer += pcm;
        const qsizetype frameBytes = qsizetype(ctx->frame_size) * 2;
        while (buffer.size() >= frameBytes) {
            if (av_frame_make_writable(frame) < 0)
                break;
            std::memcpy(frame->data[0], buffer.constData(), size_t(frameBytes));
            frame->pts = nextPts;
            nextPts += ctx->frame_size;
            const quint32 ts = quint32(bufferStartUs / 1000);
            buffer.remove(0, frameBytes);
            bufferStartUs += qint64(ctx->frame_size) * 1000000 / kSpeexRate;
            if (avcodec_send_frame(ctx, frame) < 0)
                break;
            while (avcodec_receive_packet(ctx, packet) == 0) {
                QByteArray payload;
                payload.reserve(packet->size + 1);
                payload.append(kSpeexHeader);
                payload.append(reinterpret_cast<const char *>(packet->data), packet->size);
                out.append({ts, payload});
                av_packet_unref(packet);
            }
        }
        return out;
    }
};

AudioEncoder::AudioEncoder(capture::Microphone *device, QObject *parent)
    : rtmp::MediaSource(parent)
    , m_device(device)
    , m_worker(std::make_shared<Worker>())
{}

AudioEncoder::~AudioEncoder()
{
    if (m_capturing && m_device) {
        QObject::disconnect(m_link);
        m_device->release();
    }
    // The worker's thread ends before its state goes, so no job runs on freed state.
    m_worker->thread.stop();
    m_worker.reset();
}

AudioEncoder *AudioEncoder::of(capture::Microphone *device)
{
    if (!device)
        return nullptr;
    if (auto *e = device->findChild<AudioEncoder *>(QString(), Qt::FindDirectChildrenOnly))
        return e;
    return new AudioEncoder(device, device);
}

void AudioEncoder::connectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&rtmp::MediaSource::audioFrame))
        QMetaObject::invokeMethod(this, &AudioEncoder::updateCapture, Qt::QueuedConnection);
}

void AudioEncoder::disconnectNotify(const QMetaMethod &signal)
{
    if (!signal.isValid() || signal == QMetaMethod::fromSignal(&rtmp::MediaSource::audioFrame))
        QMetaObject::invokeMethod(this, &AudioEncoder::updateCapture, Qt::QueuedConnection);
}

void AudioEncoder::updateCapture()
{
    const bool wanted = m_device
        && isSignalConnected(QMetaMethod::fromSignal(&rtmp::MediaSource::audioFrame));
    if (wanted == m_capturing)
        return;
    m_capturing = wanted;
    if (!wanted) {
        QObject::disconnect(m_link);
        if (m_device)
            m_device->release();
        return;
    }
    if (m_device->codec() != capture::codec::Speex || m_device->rate() != 16)
        qCWarning(zvMediaLog) << "microphone" << m_device->name() << "is not set to Speex at 16 kHz:"
                              << "nothing is encoded";
    m_link = connect(
        m_device, &capture::Microphone::samplesCaptured, this, [this](const QByteArray &pcm, qint64 timeUs) {
            if (!m_device || m_device->codec() != capture::codec::Speex || m_device->rate() != 16)
                return;
            const Settings settings{m_device->encodeQuality(), m_device->framesPerPacket()};
            std::weak_ptr<Worker> weak = m_worker;
            QPointer<AudioEncoder> self(this);
            m_worker->thread.post([weak, self, pcm, timeUs, settings] {
                const std::shared_ptr<Worker> worker = weak.lock();
                if (!worker)
                    return;
                for (const Worker::Output &o : worker->encode(pcm, timeUs, settings)) {
                    QMetaObject::invokeMethod(
                        self.data(),
                        [self, o] {
                            if (!self || !self->m_capturing)
                                return;
                            ++self->m_encoded;
                            emit self->audioFrame(o.timestampMs, o.payload);
                        },
                        Qt::QueuedConnection);
                }
            });
        });
    m_device->acquire();
}

} // namespace codec
