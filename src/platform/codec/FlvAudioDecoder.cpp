#include "codec/FlvAudioDecoder.h"

#include "codec/MediaLog.h"

#include <cstring>
#include <optional>

#include "FFmpeg.h"

namespace codec {

namespace {

constexpr int kMaxAudioConfig = 64;
constexpr int kTagRates[4] = {5512, 11025, 22050, 44100};

struct Setup
{
    AVCodecID codec = AV_CODEC_ID_NONE;
    int rate = 0;
    int channels = 1;
};

// What the tag's first byte says about the decoder; AAC's and Speex's rate and channels
// come from their own configuration or are fixed.
Setup setupFor(quint8 b)
{
    const int format = b >> 4;
    const int rate = kTagRates[(b >> 2) & 3];
    const bool wide = (b >> 1) & 1;
    const int channels = (b & 1) ? 2 : 1;
    switch (format) {
    case FlvAudioDecoder::PcmPlatform:
    case FlvAudioDecoder::PcmLittleEndian:
        return {wide ? AV_CODEC_ID_PCM_S16LE : AV_CODEC_ID_PCM_U8, rate, channels};
    case FlvAudioDecoder::Adpcm:
        return {AV_CODEC_ID_ADPCM_SWF, rate, channels};
    case FlvAudioDecoder::Mp3:
        return {AV_CODEC_ID_MP3, rate, channels};
    case FlvAudioDecoder::Mp3At8k:
        return {AV_CODEC_ID_MP3, 8000, channels};
    case FlvAudioDecoder::Nellymoser16k:
        return {AV_CODEC_ID_NELLYMOSER, 16000, 1};
    case FlvAudioDecoder::Nellymoser8k:
        return {AV_CODEC_ID_NELLYMOSER, 8000, 1};
    case FlvAudioDecoder::Nellymoser:
        return {AV_CODEC_ID_NELLYMOSER, rate, channels};
    case FlvAudioDecoder::G711ALaw:
        return {AV_CODEC_ID_PCM_ALAW, 8000, channels};
    case FlvAudioDecoder::G711MuLaw:
        return {AV_CODEC_ID_PCM_MULAW, 8000, channels};
    case FlvAudioDecoder::Aac:
        return {AV_CODEC_ID_AAC, 44100, 2};
    case FlvAudioDecoder::Speex:
        return {AV_CODEC_ID_SPEEX, 16000, 1};
    default:
        return {};
    }
}

} // namespace

struct FlvAudioDecoder::Private
{
    int format = -1;
    quint8 header = 0;
    AVCodecContext *ctx = nullptr;
    // Made by the first open, on the decoding thread: FFmpeg loads there.
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    SwrContext *swr = nullptr;
    int swrRate = 0;
    int swrChannels = 0;
    int swrFormat = -1;
    int sourceRate = 0;
    bool haveAacConfig = false;
    bool toldFormatChange = false;

    ~Private()
    {
        close();
        av_packet_free(&packet);
        av_frame_free(&frame);
    }

    void close()
    {
        avcodec_free_context(&ctx);
        swr_free(&swr);
        swrRate = swrChannels = 0;
        swrFormat = -1;
        format = -1;
        haveAacConfig = false;
    }

    static support::Failure fail(const QString &text) { return support::fail("sound decoder", text); }

    support::Expected<void> open(quint8 b, const uchar *extra, int extraSize)
    {
        close();
        if (const auto made = ffmpeg::makeDecodingBuffers(&packet, &frame); !made)
            return fail(made.error().reason);
        const Setup s = setupFor(b);
        const AVCodec *codec = avcodec_find_decoder(s.codec);
        if (!codec)
            return fail(QStringLiteral("no decoder for sound format %1").arg(b >> 4));
        ctx = avcodec_alloc_context3(codec);
        if (!ctx)
            return fail(QStringLiteral("out of memory"));
        ctx->sample_rate = s.rate;
        av_channel_layout_default(&ctx->ch_layout, s.channels);
        if (extraSize > 0) {
            ctx->extradata = static_cast<uint8_t *>(
                av_mallocz(size_t(extraSize) + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!ctx->extradata)
                return fail(QStringLiteral("out of memory"));
            std::memcpy(ctx->extradata, extra, size_t(extraSize));
            ctx->extradata_size = extraSize;
        }
        if (avcodec_open2(ctx, codec, nullptr) < 0) {
            avcodec_free_context(&ctx);
            return fail(QStringLiteral("audio decoder %1 did not open").arg(codec->name));
        }
        format = b >> 4;
        header = b;
        return {};
    }

    support::Expected<void> resampler(const AVFrame *f)
    {
        const int channels = f->ch_layout.nb_channels;
        if (swr && swrRate == f->sample_rate && swrChannels == channels && swrFormat == f->format)
            return {};
        swr_free(&swr);
        AVChannelLayout out;
        av_channel_layout_default(&out, OutputFormat::channels);
        AVChannelLayout in;
        av_channel_layout_default(&in, channels);
        const int r = swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, OutputFormat::rate, &in,
                                          AVSampleFormat(f->format), f->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        if (r < 0 || swr_init(swr) < 0) {
            swr_free(&swr);
            return fail(QStringLiteral("no resampler from %1 Hz").arg(f->sample_rate));
        }
        swrRate = f->sample_rate;
        swrChannels = channels;
        swrFormat = f->format;
        return {};
    }

    support::Expected<Result> feed(const uchar *data, int size, QByteArray *pcm)
    {
        if (const auto sent = sendPayload(ctx, packet, data, size, AV_NOPTS_VALUE, AV_NOPTS_VALUE, false);
            !sent)
            return sent.error();
        bool any = false;
        std::optional<support::Failure> unconverted;
        while (avcodec_receive_frame(ctx, frame) == 0) {
            const bool sound = frame->sample_rate > 0 && frame->nb_samples > 0
                && frame->ch_layout.nb_channels > 0;
            const auto converter = sound ? resampler(frame) : support::Expected<void>();
            if (!converter)
                unconverted = converter.error();
            if (sound && converter) {
                sourceRate = frame->sample_rate;
                const int room = swr_get_out_samples(swr, frame->nb_samples);
                const qsizetype before = pcm->size();
                pcm->resize(before + qsizetype(room) * OutputFormat::bytesPerFrame);
                auto *out = reinterpret_cast<uint8_t *>(pcm->data() + before);
                const int n = swr_convert(swr, &out, room, const_cast<const uint8_t **>(frame->extended_data),
                                          frame->nb_samples);
                pcm->resize(before + qsizetype(qMax(n, 0)) * OutputFormat::bytesPerFrame);
                any = any || n > 0;
            }
            av_frame_unref(frame);
        }
        // Sound that no resampler takes is lost: say why, unless other sound came out.
        if (!any && unconverted)
            return *unconverted;
        return any ? Result::Samples : Result::Pending;
    }
};

FlvAudioDecoder::FlvAudioDecoder()
    : d(std::make_unique<Private>())
{}

FlvAudioDecoder::~FlvAudioDecoder() = default;

int FlvAudioDecoder::sourceRate() const { return d->sourceRate; }
int FlvAudioDecoder::format() const { return d->format; }

support::Expected<FlvAudioDecoder::Result> FlvAudioDecoder::decode(const QByteArray &payload, QByteArray *pcm)
{
    using support::fail;
    if (payload.size() < 2)
        return fail("malformed sound payload", QStringLiteral("truncated sound payload"));
    const auto *p = reinterpret_cast<const uchar *>(payload.constData());
    const int size = int(payload.size());
    const quint8 b = p[0];
    const int format = b >> 4;
    if (format == ExHeader)
        return fail("unsupported sound format", QStringLiteral("enhanced RTMP sound is not supported"));
    if (setupFor(b).codec == AV_CODEC_ID_NONE)
        return fail("unsupported sound format", QStringLiteral("unknown sound format %1").arg(format));
    if (format == Aac) {
        if (p[1] == 0) {
            if (size - 2 < 2 || size - 2 > kMaxAudioConfig)
                return fail("malformed sound payload", QStringLiteral("invalid AAC configuration"));
            if (const auto opened = d->open(b, p + 2, size - 2); !opened)
                return opened.error();
            d->haveAacConfig = true;
            return Result::Pending;
        }
        if (p[1] != 1)
            return fail("malformed sound payload", QStringLiteral("unknown AAC packet type %1").arg(p[1]));
        if (!d->haveAacConfig)
            return fail("sound before configuration", QStringLiteral("AAC sound before its configuration"));
        if (size < 3)
            return fail("malformed sound payload", QStringLiteral("truncated AAC payload"));
        return d->feed(p + 2, size - 2, pcm);
    }
    // A new sound format, rate or channel count (AAC keeps its configuration's) reopens.
    if (!d->ctx || d->header != b) {
        if (d->ctx && d->format != format && !d->toldFormatChange) {
            // Once: a stream that keeps switching would otherwise fill the log.
            d->toldFormatChange = true;
            qCWarning(zvMediaLog) << "sound format changed from" << d->format << "to" << format;
        }
        if (const auto opened = d->open(b, nullptr, 0); !opened)
            return opened.error();
    }
    return d->feed(p + 1, size - 1, pcm);
}

} // namespace codec
