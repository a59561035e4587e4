#include "codec/FlvVideoDecoder.h"

#include "codec/MediaLog.h"

#include <QVideoFrameFormat>

#include <cstring>
#include <map>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libpostproc/postprocess.h>
#include <libswscale/swscale.h>
}

namespace codec {

namespace {

// An AVC configuration or a frame larger than this is not a picture of a participant.
constexpr int kMaxAvcConfig = 64 * 1024;
constexpr int kMaxPictureSide = 4096;

AVCodecID ffmpegCodec(int codecId)
{
    switch (codecId) {
    case FlvVideoDecoder::SorensonH263:
        return AV_CODEC_ID_FLV1;
    case FlvVideoDecoder::ScreenVideo:
        return AV_CODEC_ID_FLASHSV;
    case FlvVideoDecoder::Vp6:
        return AV_CODEC_ID_VP6F;
    case FlvVideoDecoder::Vp6Alpha:
        return AV_CODEC_ID_VP6A;
    case FlvVideoDecoder::ScreenVideo2:
        return AV_CODEC_ID_FLASHSV2;
    case FlvVideoDecoder::Avc:
        return AV_CODEC_ID_H264;
    default:
        return AV_CODEC_ID_NONE;
    }
}

quint32 readBE(const uchar *p, int n)
{
    quint32 v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

// An AVCDecoderConfigurationRecord whose parameter sets all lie inside it.
bool validAvcConfig(const uchar *p, int size, int *lengthSize)
{
    if (size < 7 || size > kMaxAvcConfig || p[0] != 1)
        return false;
    *lengthSize = (p[4] & 3) + 1;
    if (*lengthSize == 3)
        return false;
    int pos = 5;
    for (int set = 0; set < 2; ++set) {
        if (pos >= size)
            return false;
        const int count = set == 0 ? (p[pos] & 0x1F) : p[pos];
        ++pos;
        for (int i = 0; i < count; ++i) {
            if (pos + 2 > size)
                return false;
            const int len = int(readBE(p + pos, 2));
            pos += 2;
            if (len == 0 || pos + len > size)
                return false;
            pos += len;
        }
        if (set == 0 && count == 0)
            return false;
    }
    return true;
}

// Every NAL unit's length field stays inside the payload.
bool validNalUnits(const uchar *p, int size, int lengthSize)
{
    int pos = 0;
    while (pos < size) {
        if (pos + lengthSize > size)
            return false;
        const quint32 len = readBE(p + pos, lengthSize);
        pos += lengthSize;
        if (len > quint32(size - pos))
            return false;
        pos += int(len);
    }
    return size > 0;
}

// The deblocking flag and the quantizer of a Sorenson H.263 picture header; false when the
// payload does not start with one.
bool sorensonHeader(const uchar *p, int size, bool *deblock, int *quantizer)
{
    qint64 bit = 0;
    const auto read = [&](int n) {
        quint32 v = 0;
        for (int i = 0; i < n; ++i, ++bit)
            v = (v << 1) | ((p[bit >> 3] >> (7 - (bit & 7))) & 1);
        return v;
    };
    if (size < 10 || read(17) != 1)
        return false;
    read(5 + 8); // version, temporal reference
    const quint32 format = read(3);
    if (format == 0)
        read(16);
    else if (format == 1)
        read(32);
    read(2); // picture type
    *deblock = read(1) != 0;
    *quantizer = int(read(5));
    return true;
}

// The deblocking filter of FFmpeg's post-processing library, over one picture size.
class Deblocker
{
public:
    bool warned = false; // that the filter could not run

    ~Deblocker()
    {
        reset();
        if (m_mode)
            pp_free_mode(m_mode);
    }

    // Filters a YUV 4:2:0 picture coded with `quantizer` into planes of its own.
    bool run(const AVFrame *f, int quantizer, const uint8_t *planes[3], int strides[3])
    {
        if (!m_mode)
            m_mode = pp_get_mode_by_name_and_quality("hb:a,vb:a", PP_QUALITY_MAX);
        if (!m_mode)
            return false;
        if (f->width != m_width || f->height != m_height) {
            reset();
            m_context = pp_get_context(f->width, f->height, PP_FORMAT_420 | PP_CPU_CAPS_AUTO);
            if (!m_context
                || av_image_alloc(m_data, m_linesize, FFALIGN(f->width, 16), FFALIGN(f->height, 16),
                                  AV_PIX_FMT_YUV420P, 32)
                    < 0) {
                reset();
                return false;
            }
            m_width = f->width;
            m_height = f->height;
        }
        const int mbWidth = (f->width + 15) / 16;
        m_qp.assign(size_t(mbWidth) * size_t((f->height + 15) / 16), int8_t(quantizer));
        const uint8_t *src[3] = {f->data[0], f->data[1], f->data[2]};
        pp_postprocess(src, f->linesize, m_data, m_linesize, f->width, f->height, m_qp.data(), mbWidth,
                       m_mode, m_context, 0);
        for (int i = 0; i < 3; ++i) {
            planes[i] = m_data[i];
            strides[i] = m_linesize[i];
        }
        return true;
    }

private:
    void reset()
    {
        if (m_context)
            pp_free_context(m_context);
        m_context = nullptr;
        av_freep(&m_data[0]);
        m_width = m_height = 0;
    }

    pp_mode *m_mode = nullptr;
    pp_context *m_context = nullptr;
    uint8_t *m_data[4] = {};
    int m_linesize[4] = {};
    int m_width = 0;
    int m_height = 0;
    std::vector<int8_t> m_qp;
};

// A decoded picture as a QVideoFrame; a YUV 4:2:0 one through `deblocker` when it is given.
QVideoFrame toVideoFrame(const AVFrame *f, SwsContext **sws, Deblocker *deblocker, int quantizer)
{
    if (f->width <= 0 || f->height <= 0 || f->width > kMaxPictureSide || f->height > kMaxPictureSide)
        return {};
    const auto fmt = AVPixelFormat(f->format);
    const bool yuv = fmt == AV_PIX_FMT_YUV420P || fmt == AV_PIX_FMT_YUVJ420P;
    // Pictures with alpha or in RGB keep their colours and transparency as BGRA.
    const bool rgb = fmt == AV_PIX_FMT_YUVA420P || fmt == AV_PIX_FMT_BGR24 || fmt == AV_PIX_FMT_RGB24
        || fmt == AV_PIX_FMT_BGRA || fmt == AV_PIX_FMT_RGBA || fmt == AV_PIX_FMT_ARGB;
    QVideoFrameFormat format(QSize(f->width, f->height),
                             rgb ? QVideoFrameFormat::Format_BGRA8888 : QVideoFrameFormat::Format_YUV420P);
    if (fmt == AV_PIX_FMT_YUVJ420P || f->color_range == AVCOL_RANGE_JPEG)
        format.setColorRange(QVideoFrameFormat::ColorRange_Full);
    QVideoFrame frame(format);
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    if (yuv) {
        const uint8_t *src[3] = {f->data[0], f->data[1], f->data[2]};
        int srcStride[3] = {f->linesize[0], f->linesize[1], f->linesize[2]};
        if (deblocker && !deblocker->run(f, quantizer, src, srcStride) && !deblocker->warned) {
            deblocker->warned = true;
            qCWarning(zvMediaLog) << "deblocking filter unavailable; pictures shown as decoded";
        }
        for (int plane = 0; plane < 3; ++plane) {
            const int h = plane == 0 ? f->height : (f->height + 1) / 2;
            const int w = plane == 0 ? f->width : (f->width + 1) / 2;
            uchar *dst = frame.bits(plane);
            const int dstStride = frame.bytesPerLine(plane);
            for (int y = 0; y < h; ++y)
                std::memcpy(dst + y * dstStride, src[plane] + y * srcStride[plane], size_t(w));
        }
    } else {
        const AVPixelFormat target = rgb ? AV_PIX_FMT_BGRA : AV_PIX_FMT_YUV420P;
        *sws = sws_getCachedContext(*sws, f->width, f->height, fmt, f->width, f->height, target, SWS_BILINEAR,
                                    nullptr, nullptr, nullptr);
        if (!*sws) {
            frame.unmap();
            return {};
        }
        uint8_t *dst[4] = {};
        int dstStride[4] = {};
        for (int plane = 0; plane < frame.planeCount() && plane < 4; ++plane) {
            dst[plane] = frame.bits(plane);
            dstStride[plane] = frame.bytesPerLine(plane);
        }
        sws_scale(*sws, f->data, f->linesize, 0, f->height, dst, dstStride);
    }
    frame.unmap();
    return frame;
}

} // namespace

struct FlvVideoDecoder::Private
{
    // One decoder per codec id: a stray payload of another codec leaves the others as they are.
    struct Slot
    {
        AVCodecContext *ctx = nullptr;
        int nalLengthSize = 4;
        bool haveAvcConfig = false;
    };
    std::map<int, Slot> decoders;
    int codecId = 0;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    SwsContext *sws = nullptr;
    Deblocker deblocker;
    Deblocking deblocking = Deblocking::ByStream;
    // Quantizer of the Sorenson picture being decoded when it is to be deblocked; 0: not.
    int deblockQuantizer = 0;
    QString error;

    ~Private()
    {
        for (auto &[id, slot] : decoders)
            avcodec_free_context(&slot.ctx);
        av_packet_free(&packet);
        av_frame_free(&frame);
        sws_freeContext(sws);
    }

    Slot *slot(int id)
    {
        auto it = decoders.find(id);
        return it == decoders.end() || !it->second.ctx ? nullptr : &it->second;
    }

    Slot *open(int id, const uchar *extra, int extraSize)
    {
        Slot &s = decoders[id];
        avcodec_free_context(&s.ctx);
        s = Slot();
        const AVCodec *codec = avcodec_find_decoder(ffmpegCodec(id));
        if (!codec)
            return fail(QStringLiteral("no decoder for video codec %1").arg(id));
        AVCodecContext *ctx = avcodec_alloc_context3(codec);
        if (!ctx)
            return fail(QStringLiteral("out of memory"));
        // One thread per stream: no frame-thread delay before the first picture.
        ctx->thread_count = 1;
        if (id == Avc)
            ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
        if (extraSize > 0 || id == Vp6 || id == Vp6Alpha) {
            // VP6 reads its crop adjustment from a one-byte configuration, set per payload.
            const int size = qMax(extraSize, 1);
            ctx->extradata = static_cast<uint8_t *>(av_mallocz(size_t(size) + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!ctx->extradata) {
                avcodec_free_context(&ctx);
                return fail(QStringLiteral("out of memory"));
            }
            if (extraSize > 0)
                std::memcpy(ctx->extradata, extra, size_t(extraSize));
            ctx->extradata_size = size;
        }
        if (avcodec_open2(ctx, codec, nullptr) < 0) {
            avcodec_free_context(&ctx);
            return fail(QStringLiteral("video decoder %1 did not open").arg(codec->name));
        }
        s.ctx = ctx;
        return &s;
    }

    Slot *fail(const QString &text)
    {
        error = text;
        return nullptr;
    }

    Result feed(AVCodecContext *ctx, const uchar *data, int size, bool key, qint64 dts, qint64 pts,
                QList<Picture> *pictures)
    {
        if (av_new_packet(packet, size) < 0) {
            error = QStringLiteral("out of memory");
            return Result::Dropped;
        }
        std::memcpy(packet->data, data, size_t(size));
        packet->dts = dts;
        packet->pts = pts;
        if (key)
            packet->flags |= AV_PKT_FLAG_KEY;
        const int sent = avcodec_send_packet(ctx, packet);
        av_packet_unref(packet);
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            error = QStringLiteral("the decoder refused the payload");
            return Result::Dropped;
        }
        bool any = false;
        while (avcodec_receive_frame(ctx, frame) == 0) {
            QVideoFrame vf = toVideoFrame(frame, &sws, deblockQuantizer > 0 ? &deblocker : nullptr,
                                          deblockQuantizer);
            const qint64 t = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp
                                                                            : pts;
            av_frame_unref(frame);
            if (!vf.isValid())
                continue;
            pictures->append({vf, t});
            any = true;
        }
        return any ? Result::Pictures : Result::Pending;
    }

    void switchTo(int id)
    {
        if (codecId && id != codecId)
            qCWarning(zvMediaLog) << "video codec changed from" << codecId << "to" << id;
        codecId = id;
    }
};

FlvVideoDecoder::FlvVideoDecoder()
    : d(std::make_unique<Private>())
{
    routeFfmpegLog();
}

FlvVideoDecoder::~FlvVideoDecoder() = default;

int FlvVideoDecoder::codecId() const { return d->codecId; }
void FlvVideoDecoder::setDeblocking(Deblocking mode) { d->deblocking = mode; }
FlvVideoDecoder::Deblocking FlvVideoDecoder::deblocking() const { return d->deblocking; }
QString FlvVideoDecoder::error() const { return d->error; }

bool FlvVideoDecoder::isKeyOrConfig(const QByteArray &payload)
{
    if (payload.isEmpty())
        return false;
    const auto b = quint8(payload.at(0));
    if ((b >> 4) == 1)
        return true;
    return (b & 0x0F) == Avc && payload.size() > 1 && payload.at(1) == 0;
}

FlvVideoDecoder::Result FlvVideoDecoder::decode(quint32 timestamp, const QByteArray &payload,
                                                QList<Picture> *pictures)
{
    d->error.clear();
    if (payload.isEmpty()) {
        d->error = QStringLiteral("empty video payload");
        return Result::Dropped;
    }
    const auto *p = reinterpret_cast<const uchar *>(payload.constData());
    const int size = int(payload.size());
    const int frameType = p[0] >> 4;
    const int id = p[0] & 0x0F;
    const bool key = frameType == 1;
    if (ffmpegCodec(id) == AV_CODEC_ID_NONE) {
        d->error = QStringLiteral("unknown video codec id %1").arg(id);
        return Result::Dropped;
    }
    // A command frame (seek start/end) carries no picture.
    if (frameType == 5)
        return Result::Pending;

    if (id == Avc) {
        if (size < 5) {
            d->error = QStringLiteral("truncated AVC payload");
            return Result::Dropped;
        }
        const int packetType = p[1];
        // Composition time: a signed 24-bit offset of the picture from its decoding time.
        qint32 cts = qint32(readBE(p + 2, 3));
        if (cts & 0x800000)
            cts -= 0x1000000;
        if (packetType == 0) {
            int lengthSize = 4;
            if (!validAvcConfig(p + 5, size - 5, &lengthSize)) {
                d->error = QStringLiteral("invalid AVC configuration");
                return Result::Dropped;
            }
            Private::Slot *slot = d->open(Avc, p + 5, size - 5);
            if (!slot)
                return Result::Dropped;
            slot->nalLengthSize = lengthSize;
            slot->haveAvcConfig = true;
            d->switchTo(Avc);
            return Result::Pending;
        }
        if (packetType == 2)
            return Result::Pending;
        if (packetType != 1) {
            d->error = QStringLiteral("unknown AVC packet type %1").arg(packetType);
            return Result::Dropped;
        }
        Private::Slot *slot = d->slot(Avc);
        if (!slot || !slot->haveAvcConfig) {
            d->error = QStringLiteral("AVC picture before its configuration");
            return Result::Dropped;
        }
        if (!validNalUnits(p + 5, size - 5, slot->nalLengthSize)) {
            d->error = QStringLiteral("AVC NAL unit runs past the payload");
            return Result::Dropped;
        }
        d->switchTo(Avc);
        return d->feed(slot->ctx, p + 5, size - 5, key, timestamp, qint64(timestamp) + cts, pictures);
    }

    int offset = 1;
    if (id == Vp6 || id == Vp6Alpha) {
        // The adjustment byte (crop); VP6 with alpha then names where its alpha plane starts.
        if (size < (id == Vp6Alpha ? 5 : 3)) {
            d->error = QStringLiteral("truncated VP6 payload");
            return Result::Dropped;
        }
        offset = 2;
    } else if (size < 2) {
        d->error = QStringLiteral("truncated video payload");
        return Result::Dropped;
    }
    Private::Slot *slot = d->slot(id);
    if (!slot)
        slot = d->open(id, nullptr, 0);
    if (!slot)
        return Result::Dropped;
    d->switchTo(id);
    if (id == Vp6 || id == Vp6Alpha)
        slot->ctx->extradata[0] = p[1];
    d->deblockQuantizer = 0;
    if (id == SorensonH263 && d->deblocking != Deblocking::Never) {
        bool flag = false;
        int quantizer = 0;
        if (sorensonHeader(p + 1, size - 1, &flag, &quantizer)
            && (flag || d->deblocking == Deblocking::Always))
            d->deblockQuantizer = qMax(1, quantizer);
    }
    return d->feed(slot->ctx, p + offset, size - offset, key, timestamp, timestamp, pictures);
}

} // namespace codec
