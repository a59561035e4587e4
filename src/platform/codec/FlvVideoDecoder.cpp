#include "codec/FlvVideoDecoder.h"

#include "codec/MediaLog.h"

#include <QVideoFrameFormat>

#include <cstring>
#include <map>

#include "FFmpeg.h"

namespace codec {

namespace {

// An AVC configuration larger than this is not a participant's.
constexpr int kMaxAvcConfig = 64 * 1024;
constexpr int kMaxPictureSide = FlvVideoDecoder::kMaxPictureSide;
constexpr qint64 kMaxPicturePixels = FlvVideoDecoder::kMaxPicturePixels;

bool sizeAdmitted(qint64 width, qint64 height)
{
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide
        && width * height <= kMaxPicturePixels;
}

QString sizeRefusal(qint64 width, qint64 height)
{
    return QStringLiteral("a picture of %1x%2 is declared, beyond %3x%3 or %4 pixels")
        .arg(width)
        .arg(height)
        .arg(kMaxPictureSide)
        .arg(kMaxPicturePixels);
}

// Reads a bit string MSB first; reads past the end give zeros and set `over`.
class Bits
{
public:
    Bits(const uchar *data, qsizetype size)
        : m_data(data)
        , m_size(size)
    {}
    quint32 read(int n)
    {
        quint32 v = 0;
        for (int i = 0; i < n; ++i, ++m_bit) {
            if ((m_bit >> 3) >= m_size) {
                m_over = true;
                v <<= 1;
                continue;
            }
            v = (v << 1) | ((m_data[m_bit >> 3] >> (7 - (m_bit & 7))) & 1);
        }
        return v;
    }
    // Exp-Golomb codes of H.264, at most 32 bits long.
    quint32 ue()
    {
        int zeros = 0;
        while (read(1) == 0) {
            if (m_over || ++zeros > 31) {
                m_over = true;
                return 0;
            }
        }
        return zeros ? quint32((quint64(1) << zeros) - 1 + read(zeros)) : 0;
    }
    qint32 se()
    {
        const quint32 v = ue();
        return (v & 1) ? qint32((v + 1) / 2) : -qint32(v / 2);
    }
    bool over() const { return m_over; }

private:
    const uchar *m_data;
    qsizetype m_size;
    qint64 m_bit = 0;
    bool m_over = false;
};

// The coded size of an H.264 sequence parameter set (a NAL unit, header byte first); false
// when it cannot be read.
bool spsSize(const uchar *nal, int size, qint64 *width, qint64 *height)
{
    // Without the emulation prevention bytes; the size lies in the first few dozen bytes.
    QByteArray rbsp;
    const int end = qMin(size, 256);
    rbsp.reserve(end);
    for (int i = 1; i < end; ++i) {
        if (i + 2 < end && nal[i] == 0 && nal[i + 1] == 0 && nal[i + 2] == 3) {
            rbsp.append('\0').append('\0');
            i += 2;
            continue;
        }
        rbsp.append(char(nal[i]));
    }
    Bits b(reinterpret_cast<const uchar *>(rbsp.constData()), rbsp.size());
    const quint32 profile = b.read(8);
    b.read(16); // constraints, level
    b.ue();     // parameter set id
    static constexpr quint32 kHighProfiles[] = {100, 110, 122, 244, 44,  83,  86,
                                                118, 128, 138, 139, 134, 135, 144};
    if (std::find(std::begin(kHighProfiles), std::end(kHighProfiles), profile) != std::end(kHighProfiles)) {
        const quint32 chroma = b.ue();
        if (chroma == 3)
            b.read(1);
        b.ue();
        b.ue();
        b.read(1);
        if (b.read(1)) { // scaling matrices
            for (int i = 0; i < (chroma == 3 ? 12 : 8) && !b.over(); ++i) {
                if (!b.read(1))
                    continue;
                const int count = i < 6 ? 16 : 64;
                int last = 8, next = 8;
                for (int j = 0; j < count && !b.over(); ++j) {
                    if (next != 0) {
                        const qint32 delta = b.se();
                        if (delta < -128 || delta > 127)
                            return false;
                        next = (last + delta + 256) % 256;
                    }
                    last = next == 0 ? last : next;
                }
            }
        }
    }
    b.ue(); // log2 of the largest frame number
    const quint32 pocType = b.ue();
    if (pocType == 0) {
        b.ue();
    } else if (pocType == 1) {
        b.read(1);
        b.se();
        b.se();
        const quint32 cycle = b.ue();
        if (cycle > 255)
            return false;
        for (quint32 i = 0; i < cycle && !b.over(); ++i)
            b.se();
    }
    b.ue(); // reference frames
    b.read(1);
    const qint64 mbWidth = qint64(b.ue()) + 1;
    const qint64 mapHeight = qint64(b.ue()) + 1;
    const bool frameMbsOnly = b.read(1);
    if (b.over())
        return false;
    *width = mbWidth * 16;
    *height = mapHeight * 16 * (frameMbsOnly ? 1 : 2);
    return true;
}

// Why a sequence parameter set is refused; empty when its size is admitted.
QString spsRefusal(const uchar *nal, int size)
{
    qint64 width = 0, height = 0;
    if (!spsSize(nal, size, &width, &height))
        return QStringLiteral("an AVC sequence parameter set that cannot be read");
    return sizeAdmitted(width, height) ? QString() : sizeRefusal(width, height);
}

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

// The NAL length size of an AVCDecoderConfigurationRecord whose parameter sets all lie inside
// it; an over-limit failure tells a sequence parameter set whose picture size is not admitted.
support::Expected<int> avcLengthSize(const uchar *p, int size)
{
    const support::Failure invalid{support::kMalformed, QStringLiteral("invalid AVC configuration")};
    if (size < 7 || size > kMaxAvcConfig || p[0] != 1)
        return invalid;
    const int lengthSize = (p[4] & 3) + 1;
    if (lengthSize == 3)
        return invalid;
    QString refusal;
    int pos = 5;
    for (int set = 0; set < 2; ++set) {
        if (pos >= size)
            return invalid;
        const int count = set == 0 ? (p[pos] & 0x1F) : p[pos];
        ++pos;
        for (int i = 0; i < count; ++i) {
            if (pos + 2 > size)
                return invalid;
            const int len = int(readBE(p + pos, 2));
            pos += 2;
            if (len == 0 || pos + len > size)
                return invalid;
            if (set == 0 && refusal.isEmpty())
                refusal = spsRefusal(p + pos, len);
            pos += len;
        }
        if (set == 0 && count == 0)
            return invalid;
    }
    if (!refusal.isEmpty())
        return support::Failure{support::kOverLimit, refusal};
    return lengthSize;
}

// Every NAL unit's length field stays inside the payload; an over-limit failure tells a
// sequence parameter set sent with the pictures whose picture size is not admitted.
support::Expected<void> checkNalUnits(const uchar *p, int size, int lengthSize)
{
    const support::Failure invalid{support::kMalformed, QStringLiteral("AVC NAL unit runs past the payload")};
    QString refusal;
    int pos = 0;
    while (pos < size) {
        if (pos + lengthSize > size)
            return invalid;
        const quint32 len = readBE(p + pos, lengthSize);
        pos += lengthSize;
        if (len > quint32(size - pos))
            return invalid;
        if (len > 0 && (p[pos] & 0x1F) == 7 && refusal.isEmpty())
            refusal = spsRefusal(p + pos, int(len));
        pos += int(len);
    }
    if (size <= 0)
        return invalid;
    if (!refusal.isEmpty())
        return support::Failure{support::kOverLimit, refusal};
    return {};
}

// The size, deblocking flag and quantizer of a Sorenson H.263 picture header; false when the
// payload does not start with one.
bool sorensonHeader(const uchar *p, int size, QSize *pictureSize, bool *deblock, int *quantizer)
{
    if (size < 10)
        return false;
    Bits b(p, size);
    if (b.read(17) != 1)
        return false;
    b.read(5 + 8); // version, temporal reference
    static constexpr int kSizes[8][2] = {{0, 0},    {0, 0},     {352, 288}, {176, 144},
                                         {128, 96}, {320, 240}, {160, 120}, {0, 0}};
    const quint32 format = b.read(3);
    int width = kSizes[format][0], height = kSizes[format][1];
    if (format == 0) {
        width = int(b.read(8));
        height = int(b.read(8));
    } else if (format == 1) {
        width = int(b.read(16));
        height = int(b.read(16));
    }
    *pictureSize = QSize(width, height);
    b.read(2); // picture type
    *deblock = b.read(1) != 0;
    *quantizer = int(b.read(5));
    return true;
}

// Why the picture size that a payload's own header declares is refused (the codec's data,
// after the FLV byte); empty when it is admitted or the header declares none.
QString declaredSizeRefusal(int id, const uchar *p, int size)
{
    qint64 width = 0, height = 0;
    switch (id) {
    case FlvVideoDecoder::SorensonH263: {
        QSize declared;
        bool deblock = false;
        int quantizer = 0;
        if (!sorensonHeader(p, size, &declared, &deblock, &quantizer))
            return {};
        width = declared.width();
        height = declared.height();
        break;
    }
    case FlvVideoDecoder::ScreenVideo:
    case FlvVideoDecoder::ScreenVideo2:
        // Block width and picture width, block height and picture height: 4 and 12 bits each.
        if (size < 4)
            return {};
        width = ((p[0] & 0x0F) << 8) | p[1];
        height = ((p[2] & 0x0F) << 8) | p[3];
        break;
    case FlvVideoDecoder::Vp6:
    case FlvVideoDecoder::Vp6Alpha: {
        // A key picture's header gives its size in macroblocks, after the adjustment byte (and
        // the alpha offset) and, with separated coefficients or profile 0, a 16-bit offset.
        int at = id == FlvVideoDecoder::Vp6Alpha ? 4 : 1;
        if (size < at + 2 || (p[at] & 0x80))
            return {};
        const bool separated = p[at] & 1;
        const bool profile0 = ((p[at + 1] >> 1) & 3) == 0;
        at += 2 + ((separated || profile0) ? 2 : 0);
        if (size < at + 2)
            return {};
        height = qint64(p[at]) * 16;
        width = qint64(p[at + 1]) * 16;
        break;
    }
    default:
        return {};
    }
    if (width <= kMaxPictureSide && height <= kMaxPictureSide && width * height <= kMaxPicturePixels)
        return {};
    return sizeRefusal(width, height);
}

// Copies the three planes of a YUV 4:2:0 picture.
void copyPlanes(const AVFrame *f, const uint8_t *const src[3], const int srcStride[3], uchar *const dst[3],
                const int dstStride[3])
{
    for (int plane = 0; plane < 3; ++plane) {
        const int h = plane == 0 ? f->height : (f->height + 1) / 2;
        const int w = plane == 0 ? f->width : (f->width + 1) / 2;
        for (int y = 0; y < h; ++y)
            std::memcpy(dst[plane] + y * dstStride[plane], src[plane] + y * srcStride[plane], size_t(w));
    }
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

    // Filters a YUV 4:2:0 picture coded with `quantizer` into `dst`. The filter writes whole
    // blocks of 8 pixels: a picture of whole macroblocks is filtered straight into `dst`
    // (no copy), any other through planes of its own rounded up to macroblocks, then copied.
    bool run(const AVFrame *f, int quantizer, uchar *const dst[3], const int dstStride[3])
    {
        if (!m_mode)
            m_mode = pp_get_mode_by_name_and_quality("hb:a,vb:a", PP_QUALITY_MAX);
        if (!m_mode)
            return false;
        if (f->width != m_width || f->height != m_height) {
            reset();
            m_context = pp_get_context(f->width, f->height, PP_FORMAT_420 | PP_CPU_CAPS_AUTO);
            if (!m_context)
                return false;
            m_width = f->width;
            m_height = f->height;
        }
        const bool wholeMacroblocks = f->width % 16 == 0 && f->height % 16 == 0;
        if (!wholeMacroblocks && !m_data[0]
            && av_image_alloc(m_data, m_linesize, FFALIGN(f->width, 16), FFALIGN(f->height, 16),
                              AV_PIX_FMT_YUV420P, 32)
                < 0) {
            reset();
            return false;
        }
        const int mbWidth = (f->width + 15) / 16;
        m_qp.assign(size_t(mbWidth) * size_t((f->height + 15) / 16), int8_t(quantizer));
        const uint8_t *src[3] = {f->data[0], f->data[1], f->data[2]};
        if (wholeMacroblocks) {
            pp_postprocess(src, f->linesize, const_cast<uint8_t **>(dst), dstStride, f->width, f->height,
                           m_qp.data(), mbWidth, m_mode, m_context, 0);
            return true;
        }
        pp_postprocess(src, f->linesize, m_data, m_linesize, f->width, f->height, m_qp.data(), mbWidth,
                       m_mode, m_context, 0);
        const uint8_t *filtered[3] = {m_data[0], m_data[1], m_data[2]};
        copyPlanes(f, filtered, m_linesize, dst, dstStride);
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
    // Qt maps a YUV 4:2:0 frame by rows of chroma, which a side of odd length does not have
    // (one row divides by zero): such pictures go as BGRA.
    const bool even = f->width % 2 == 0 && f->height % 2 == 0;
    const bool yuv = even && (fmt == AV_PIX_FMT_YUV420P || fmt == AV_PIX_FMT_YUVJ420P);
    // Pictures with alpha or in RGB keep their colours and transparency as BGRA.
    const bool rgb = !even || fmt == AV_PIX_FMT_YUVA420P || fmt == AV_PIX_FMT_BGR24 || fmt == AV_PIX_FMT_RGB24
        || fmt == AV_PIX_FMT_BGRA || fmt == AV_PIX_FMT_RGBA || fmt == AV_PIX_FMT_ARGB;
    QVideoFrameFormat format(QSize(f->width, f->height),
                             rgb ? QVideoFrameFormat::Format_BGRA8888 : QVideoFrameFormat::Format_YUV420P);
    if (fmt == AV_PIX_FMT_YUVJ420P || f->color_range == AVCOL_RANGE_JPEG)
        format.setColorRange(QVideoFrameFormat::ColorRange_Full);
    QVideoFrame frame(format);
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    if (yuv) {
        uchar *dst[3] = {frame.bits(0), frame.bits(1), frame.bits(2)};
        const int dstStride[3] = {frame.bytesPerLine(0), frame.bytesPerLine(1), frame.bytesPerLine(2)};
        if (!deblocker || !deblocker->run(f, quantizer, dst, dstStride)) {
            if (deblocker && !deblocker->warned) {
                deblocker->warned = true;
                qCWarning(zvMediaLog) << "deblocking filter unavailable; pictures shown as decoded";
            }
            const uint8_t *src[3] = {f->data[0], f->data[1], f->data[2]};
            copyPlanes(f, src, f->linesize, dst, dstStride);
        }
    } else {
        const AVPixelFormat target = rgb ? AV_PIX_FMT_BGRA : AV_PIX_FMT_YUV420P;
        *sws = sws_getCachedContext(*sws, f->width, f->height, fmt, f->width, f->height, target, SWS_BILINEAR,
                                    nullptr, nullptr, nullptr);
        if (!*sws) {
            frame.unmap();
            return {};
        }
        // The scaler writes whole blocks of pixels past a line's end: into padded planes of its
        // own, then the picture's lines into the frame.
        uint8_t *dst[4] = {};
        int dstStride[4] = {};
        if (av_image_alloc(dst, dstStride, FFALIGN(f->width, 64), f->height + 2, target, 64) < 0) {
            frame.unmap();
            return {};
        }
        sws_scale(*sws, f->data, f->linesize, 0, f->height, dst, dstStride);
        for (int plane = 0; plane < frame.planeCount() && plane < 4; ++plane) {
            const int h = plane == 0 ? f->height : (f->height + 1) / 2;
            const int bytes = rgb ? f->width * 4 : plane == 0 ? f->width : (f->width + 1) / 2;
            const int n = qMin(bytes, frame.bytesPerLine(plane));
            for (int y = 0; y < h; ++y)
                std::memcpy(frame.bits(plane) + y * frame.bytesPerLine(plane),
                            dst[plane] + y * dstStride[plane], size_t(n));
        }
        av_freep(&dst[0]);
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
    // Made by the first open, on the decoding thread: FFmpeg loads there.
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    SwsContext *sws = nullptr;
    Deblocker deblocker;
    Deblocking deblocking = Deblocking::ByStream;
    // Quantizer of the Sorenson picture being decoded when it is to be deblocked; 0: not.
    int deblockQuantizer = 0;
    bool toldCodecChange = false;
    // Why the last AVC configuration was refused; its pictures are refused for it too.
    QString avcRefusal;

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

    support::Expected<Slot *> open(int id, const uchar *extra, int extraSize)
    {
        Slot &s = decoders[id];
        avcodec_free_context(&s.ctx);
        s = Slot();
        if (const auto made = ffmpeg::makeDecodingBuffers(&packet, &frame); !made)
            return fail(made.error().reason);
        const AVCodec *codec = avcodec_find_decoder(ffmpegCodec(id));
        if (!codec)
            return fail(QStringLiteral("no decoder for video codec %1").arg(id));
        AVCodecContext *ctx = avcodec_alloc_context3(codec);
        if (!ctx)
            return fail(QStringLiteral("out of memory"));
        // One thread per stream: no frame-thread delay before the first picture.
        ctx->thread_count = 1;
        // What no header check below catches: the decoder itself refuses larger pictures.
        ctx->max_pixels = kMaxPicturePixels;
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

    static support::Failure fail(const QString &text) { return support::fail("video decoder", text); }

    support::Expected<Result> feed(AVCodecContext *ctx, const uchar *data, int size, bool key, qint64 dts,
                                   qint64 pts, QList<Picture> *pictures)
    {
        if (const auto sent = sendPayload(ctx, packet, data, size, dts, pts, key); !sent)
            return sent.error();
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
        if (codecId && id != codecId && !toldCodecChange) {
            // Once: a stream that keeps switching would otherwise fill the log.
            toldCodecChange = true;
            qCWarning(zvMediaLog) << "video codec changed from" << codecId << "to" << id;
        }
        codecId = id;
    }
};

FlvVideoDecoder::FlvVideoDecoder()
    : d(std::make_unique<Private>())
{}

FlvVideoDecoder::~FlvVideoDecoder() = default;

int FlvVideoDecoder::codecId() const { return d->codecId; }
void FlvVideoDecoder::setDeblocking(Deblocking mode) { d->deblocking = mode; }
FlvVideoDecoder::Deblocking FlvVideoDecoder::deblocking() const { return d->deblocking; }

QString FlvVideoDecoder::headerRefusal(const QByteArray &payload)
{
    if (payload.isEmpty())
        return QStringLiteral("empty video payload");
    const auto b = quint8(payload.at(0));
    if (b & 0x80) {
        // The extended header of enhanced RTMP: a packet type, then the codec's FourCC.
        QString fourCc;
        for (int i = 1; i < 5 && i < payload.size(); ++i) {
            const char c = payload.at(i);
            fourCc += (c >= 0x20 && c < 0x7F) ? QChar::fromLatin1(c) : QChar(u'?');
        }
        return QStringLiteral("enhanced RTMP video (codec \"%1\") is not supported").arg(fourCc);
    }
    if (ffmpegCodec(b & 0x0F) == AV_CODEC_ID_NONE)
        return QStringLiteral("unknown video codec id %1").arg(b & 0x0F);
    return {};
}

bool FlvVideoDecoder::isKeyOrConfig(const QByteArray &payload)
{
    if (payload.isEmpty())
        return false;
    const auto b = quint8(payload.at(0));
    if ((b >> 4) == 1)
        return true;
    return (b & 0x0F) == Avc && payload.size() > 1 && payload.at(1) == 0;
}

support::Expected<FlvVideoDecoder::Result>
FlvVideoDecoder::decode(quint32 timestamp, const QByteArray &payload, QList<Picture> *pictures)
{
    using support::fail;
    if (payload.isEmpty())
        return fail("malformed video payload", QStringLiteral("empty video payload"));
    const QString header = headerRefusal(payload);
    if (!header.isEmpty())
        return fail("unsupported video codec", header);
    const auto *p = reinterpret_cast<const uchar *>(payload.constData());
    const int size = int(payload.size());
    const int frameType = p[0] >> 4;
    const int id = p[0] & 0x0F;
    const bool key = frameType == 1;
    // A command frame (seek start/end) carries no picture.
    if (frameType == 5)
        return Result::Pending;

    if (id == Avc) {
        if (size < 5)
            return fail("malformed video payload", QStringLiteral("truncated AVC payload"));
        const int packetType = p[1];
        // Composition time: a signed 24-bit offset of the picture from its decoding time.
        qint32 cts = qint32(readBE(p + 2, 3));
        if (cts & 0x800000)
            cts -= 0x1000000;
        if (packetType == 0) {
            const auto lengthSize = avcLengthSize(p + 5, size - 5);
            if (!lengthSize && lengthSize.error().kind != support::kOverLimit)
                return fail("malformed video payload", lengthSize.error().reason);
            if (!lengthSize) {
                // Pictures of the old configuration must not follow the new one, and the new
                // one's pictures are refused for the same reason.
                if (Private::Slot *old = d->slot(Avc))
                    old->haveAvcConfig = false;
                d->avcRefusal = lengthSize.error().reason;
                return fail("picture too large", d->avcRefusal);
            }
            d->avcRefusal.clear();
            const auto opened = d->open(Avc, p + 5, size - 5);
            if (!opened)
                return opened.error();
            Private::Slot *slot = *opened;
            slot->nalLengthSize = *lengthSize;
            slot->haveAvcConfig = true;
            d->switchTo(Avc);
            return Result::Pending;
        }
        if (packetType == 2)
            return Result::Pending;
        if (packetType != 1)
            return fail("malformed video payload",
                        QStringLiteral("unknown AVC packet type %1").arg(packetType));
        Private::Slot *slot = d->slot(Avc);
        if ((!slot || !slot->haveAvcConfig) && !d->avcRefusal.isEmpty())
            return fail("picture too large", d->avcRefusal);
        if (!slot || !slot->haveAvcConfig)
            return fail("picture before configuration",
                        QStringLiteral("AVC picture before its configuration"));
        if (const auto units = checkNalUnits(p + 5, size - 5, slot->nalLengthSize); !units)
            return fail(units.error().kind == support::kOverLimit ? "picture too large"
                                                                  : "malformed video payload",
                        units.error().reason);
        d->switchTo(Avc);
        return d->feed(slot->ctx, p + 5, size - 5, key, timestamp, qint64(timestamp) + cts, pictures);
    }

    int offset = 1;
    if (id == Vp6 || id == Vp6Alpha) {
        // The adjustment byte (crop); VP6 with alpha then names where its alpha plane starts.
        if (size < (id == Vp6Alpha ? 5 : 3))
            return fail("malformed video payload", QStringLiteral("truncated VP6 payload"));
        offset = 2;
    } else if (size < 2) {
        return fail("malformed video payload", QStringLiteral("truncated video payload"));
    }
    const QString refusal = declaredSizeRefusal(id, p + 1, size - 1);
    if (!refusal.isEmpty())
        return fail("picture too large", refusal);
    Private::Slot *slot = d->slot(id);
    if (!slot) {
        const auto opened = d->open(id, nullptr, 0);
        if (!opened)
            return opened.error();
        slot = *opened;
    }
    d->switchTo(id);
    if (id == Vp6 || id == Vp6Alpha)
        slot->ctx->extradata[0] = p[1];
    d->deblockQuantizer = 0;
    if (id == SorensonH263 && d->deblocking != Deblocking::Never) {
        bool flag = false;
        int quantizer = 0;
        QSize declared;
        if (sorensonHeader(p + 1, size - 1, &declared, &flag, &quantizer)
            && (flag || d->deblocking == Deblocking::Always))
            d->deblockQuantizer = qMax(1, quantizer);
    }
    return d->feed(slot->ctx, p + offset, size - offset, key, timestamp, timestamp, pictures);
}

} // namespace codec
