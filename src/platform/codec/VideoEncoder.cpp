#include "codec/VideoEncoder.h"

#include "capture/Capture.h"
#include "codec/MediaLog.h"

#include <QImage>

#include "FFmpeg.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <iterator>

namespace codec {

namespace {

// Pictures waiting for the worker beyond which new ones are dropped.
constexpr int kMaxPendingPictures = 3;
// Sides of the encoded pictures: Screen Video writes each in 12 bits.
constexpr int kSmallestSide = 16;
constexpr int kLargestSide = 4000;
// Of a device that states no picture rate.
constexpr double kDefaultFps = 15;
// The longest time between key frames, in seconds.
constexpr double kLongestKeyFrameGapS = 2;
// Of a camera with no fixed quality and no bandwidth to hold: 1 the coarsest, 100 the finest.
constexpr int kDefaultQuality = 80;

// Bits kept of each colour channel at the screen budget's quality levels, finest first.
constexpr int kColourBits[] = {8, 6, 5, 4, 3};
constexpr int kCoarsestLevel = int(std::size(kColourBits)) - 1;
// Screen key frames spaced so as to fit the budget are still at most this far apart, so
// that a late viewer does not wait long for a picture.
constexpr qint64 kLongestKeyIntervalUs = 10000000;
// The most FFmpeg's H.263 encoder takes as a key-frame interval; the camera sets its own.
constexpr int kLongestCameraGop = 600;
// Of the camera's bandwidth: what its rate control aims at on average, and the peak rate of
// its buffer model. Under 1, so that the ceiling (CameraBudget) is left for the pictures the
// quantiser cannot hold.
constexpr double kCameraAverageShare = 0.8;
constexpr double kCameraPeakShare = 0.9;

struct Settings
{
    VideoCodec codec = VideoCodec::SorensonH263;
    int width = 0;
    int height = 0;
    double fps = 0;
    int bandwidth = 0;
    int quality = 0;
    int gop = 1;
    bool operator==(const Settings &) const = default;
};

int flvCodecId(VideoCodec c)
{
    switch (c) {
    case VideoCodec::SorensonH263:
        return 2;
    case VideoCodec::ScreenVideo1:
        return 3;
    case VideoCodec::ScreenVideo2:
        return 6;
    }
    return 2;
}

Settings settingsOf(const capture::Camera &device, VideoCodec codec)
{
    Settings s;
    s.codec = codec;
    s.width = qBound(kSmallestSide, device.width(), kLargestSide);
    s.height = qBound(kSmallestSide, device.height(), kLargestSide);
    if (codec == VideoCodec::SorensonH263) { // 4:2:0 pictures of even size
        s.width &= ~1;
        s.height &= ~1;
    }
    s.fps = device.fps() > 0 ? device.fps() : kDefaultFps;
    s.bandwidth = device.bandwidth();
    s.quality = device.quality();
    s.gop = qBound(1, qMin(device.keyFrameInterval(), int(std::floor(kLongestKeyFrameGapS * s.fps))),
                   kLongestCameraGop);
    return s;
}

bool isScreenVideo(VideoCodec c) { return c != VideoCodec::SorensonH263; }

// Screen Video has no rate control of its own. With quality 0 the encoder holds the bandwidth
// itself: a budget of bytes grows at the bandwidth (up to one second of it) and each payload
// spends it; a picture that comes while the budget is spent is skipped, which loses nothing,
// as the next payload carries every block changed since the last one. Key frames are spaced
// so that they take at most half of the budget. One larger than half of the budget of the
// usual key-frame spacing makes the next ones carry fewer bits of colour, about in
// proportion; one well under it, one bit more. Part of the worker's state, on its thread.
class ScreenBudget
{
public:
    void reset() { *this = ScreenBudget(); }

    // Adds what the time since the last picture earned; false when the picture is to be skipped.
    bool admit(qint64 timeUs, const Settings &s)
    {
        const double cap = s.bandwidth;
        if (m_lastUs < 0)
            m_credit = cap;
        else
            m_credit = qMin(
                cap, m_credit + double(s.bandwidth) * double(qMax<qint64>(0, timeUs - m_lastUs)) / 1e6);
        m_lastUs = timeUs;
        return m_credit >= 0;
    }

    bool keyDue(qint64 timeUs, const Settings &s) const
    {
        if (m_lastKeyUs < 0)
            return true;
        const auto baseUs = qint64(double(s.gop) * 1e6 / s.fps);
        qint64 intervalUs = baseUs;
        if (s.quality == 0 && s.bandwidth > 0)
            intervalUs = qBound(baseUs, qint64(2.0 * m_lastKeyBytes * 1e6 / s.bandwidth),
                                kLongestKeyIntervalUs);
        // Half a picture early, so that a picture a little ahead of its time is not let by.
        return timeUs - m_lastKeyUs >= intervalUs - qint64(0.5e6 / s.fps);
    }

    // The payload that went out; a key frame sets the colour depth of the next ones.
    void spent(qint64 timeUs, int bytes, bool key, const Settings &s)
    {
        m_credit -= bytes;
        if (!key)
            return;
        const int before = m_lastKeyBytes;
        m_lastKeyUs = timeUs;
        m_lastKeyBytes = bytes;
        if (s.bandwidth <= 0)
            return;
        // Fewer bits that did not make the key frame smaller (flat pictures) are given back,
        // and not taken again until the key frames change in size.
        if (m_level > m_keyLevel && bytes > before * 0.8) {
            m_level = m_keyLevel;
            m_noGainBytes = bytes;
            return;
        }
        if (m_noGainBytes > 0 && (bytes > 2 * m_noGainBytes || 2 * bytes < m_noGainBytes))
            m_noGainBytes = 0;
        m_keyLevel = m_level;
        const double target = double(s.bandwidth) * double(s.gop) / s.fps / 2;
        if (bytes > target && m_noGainBytes == 0) {
            const double bits = kColourBits[m_level] * target / bytes;
            while (m_level < kCoarsestLevel && kColourBits[m_level] > bits)
                ++m_level;
        } else if (bytes < target / 3 && m_level > 0) {
            --m_level;
        }
    }

    int colourBits() const { return kColourBits[m_level]; }

private:
    qint64 m_lastUs = -1;
    double m_credit = 0;
    qint64 m_lastKeyUs = -1;
    int m_lastKeyBytes = 0;
    int m_level = 0;       // of the next key frame
    int m_keyLevel = 0;    // of the last one
    int m_noGainBytes = 0; // size of the key frame that fewer bits did not make smaller
};

// The camera's rate control raises the quantiser to hold the bandwidth; where even the coarsest
// one gives more (pictures full of fine detail or noise), pictures are skipped. A picture is
// encoded only when the bytes sent in the last two seconds, with what the picture is expected
// to take (the last payload of its kind), stay within two seconds of the bandwidth. With
// nothing sent in that time a picture always goes, so that a stream never stalls. Part of the
// worker's state, on its thread.
class CameraBudget
{
public:
    static constexpr qint64 WindowUs = 2000000;
    // Of the bandwidth: the rate control aims under it, so this is reached only where the
    // quantiser cannot hold it; above 1, for the expected sizes are estimates.
    static constexpr double kAdmitted = 1.1;

    void reset() { *this = CameraBudget(); }

    bool admit(qint64 timeUs, bool key, const Settings &s)
    {
        // Half a picture longer than the window, so that two pictures at the window's two ends
        // count together.
        const auto windowUs = WindowUs + qint64(0.5e6 / s.fps);
        while (!m_sent.empty() && m_sent.front().first <= timeUs - windowUs) {
            m_windowBytes -= m_sent.front().second;
            m_sent.pop_front();
        }
        if (m_sent.empty())
            return true;
        const qint64 expected = key ? m_lastKeyBytes : m_lastInterBytes;
        return double(m_windowBytes + expected) <= kAdmitted * double(s.bandwidth) * double(WindowUs) / 1e6;
    }

    void spent(qint64 timeUs, int bytes, bool key)
    {
        m_sent.emplace_back(timeUs, bytes);
        m_windowBytes += bytes;
        (key ? m_lastKeyBytes : m_lastInterBytes) = bytes;
    }

private:
    std::deque<std::pair<qint64, int>> m_sent;
    qint64 m_windowBytes = 0;
    qint64 m_lastKeyBytes = 0;
    qint64 m_lastInterBytes = 0;
};

// The camera's pictures are given coarser detail when the coarsest quantiser still leaves them
// larger than the bandwidth allows: each plane is averaged over squares of 2^level pixels
// (chroma half as many), which takes the fine detail (noise, say) that costs most bits.
constexpr int kCoarsestDetail = 4;

void averageBlocks(uint8_t *plane, int stride, int width, int height, int side)
{
    if (side <= 1)
        return;
    for (int by = 0; by < height; by += side)
        for (int bx = 0; bx < width; bx += side) {
            const int h = qMin(side, height - by);
            const int w = qMin(side, width - bx);
            int sum = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    sum += plane[(by + y) * stride + bx + x];
            const auto mean = uint8_t(sum / (w * h));
            for (int y = 0; y < h; ++y)
                std::memset(plane + (by + y) * stride + bx, mean, size_t(w));
        }
}

void coarsen(AVFrame *frame, int level)
{
    if (level <= 0)
        return;
    const int side = 1 << level;
    averageBlocks(frame->data[0], frame->linesize[0], frame->width, frame->height, side);
    for (int p = 1; p < 3; ++p)
        averageBlocks(frame->data[p], frame->linesize[p], (frame->width + 1) / 2, (frame->height + 1) / 2,
                      qMax(1, side / 2));
}

// The quantiser the encoder chose for the packet, from its quality statistics; 0 when unknown.
int quantiserOf(const AVPacket *packet)
{
    size_t size = 0;
    const uint8_t *stats = av_packet_get_side_data(packet, AV_PKT_DATA_QUALITY_STATS, &size);
    if (!stats || size < 4)
        return 0;
    const int quality = int(quint32(stats[0]) | quint32(stats[1]) << 8 | quint32(stats[2]) << 16
                            | quint32(stats[3]) << 24);
    return (quality + FF_QP2LAMBDA / 2) / FF_QP2LAMBDA;
}

// Keeps the top bits of each byte of a BGR picture, in the middle of the step they leave.
void reduceColour(AVFrame *frame, int bits)
{
    if (bits >= 8)
        return;
    const auto mask = quint8(0xFF << (8 - bits));
    const auto half = quint8(1 << (7 - bits));
    for (int y = 0; y < frame->height; ++y) {
        uint8_t *row = frame->data[0] + qsizetype(y) * frame->linesize[0];
        for (int x = 0; x < frame->width * 3; ++x)
            row[x] = uint8_t((row[x] & mask) | half);
    }
}

} // namespace

VideoCodec screenCodecByName(const QString &name)
{
    return name == QLatin1String("flashsv1") ? VideoCodec::ScreenVideo1 : VideoCodec::ScreenVideo2;
}

struct VideoEncoder::Worker : EncoderWorker
{
    using EncoderWorker::EncoderWorker;
    Settings settings;
    AVCodecContext *ctx = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    SwsContext *sws = nullptr;
    QSize swsSource;
    qint64 lastPts = -1;
    ScreenBudget budget;
    CameraBudget cameraBudget;
    qint64 lastKeyUs = -1; // of the camera
    bool keyOwed = false;  // a key frame asked for went to a skipped picture
    int detail = 0;        // of the camera's pictures: 0 full, up to kCoarsestDetail
    int smallRun = 0;      // camera payloads in a row small enough for finer detail
    qint64 lastMs = -1;    // time stamp of the last picture
    void *const logStream = newLogStream();
    int colourBits = 8; // of the screen pictures since the last key frame

    ~Worker()
    {
        closeCodec();
        av_packet_free(&packet);
    }

    void closeCodec()
    {
        avcodec_free_context(&ctx);
        av_frame_free(&frame);
        sws_freeContext(sws);
        sws = nullptr;
        swsSource = {};
    }

    bool open(const Settings &s)
    {
        closeCodec();
        settings = s;
        const AVCodecID id = s.codec == VideoCodec::SorensonH263 ? AV_CODEC_ID_FLV1
            : s.codec == VideoCodec::ScreenVideo1                ? AV_CODEC_ID_FLASHSV
                                                                 : AV_CODEC_ID_FLASHSV2;
        const AVCodec *codec = avcodec_find_encoder(id);
        if (!codec) {
            qCWarning(zvMediaLog) << "no encoder for" << avcodec_get_name(id);
            return false;
        }
        ctx = avcodec_alloc_context3(codec);
        ctx->width = s.width;
        ctx->height = s.height;
        ctx->framerate = av_d2q(s.fps, 1001);
        // The camera's rate control counts the bits of a picture against one picture's time,
        // which FFmpeg takes from the time base: it is the picture rate's. Screen Video has
        // no rate control and counts in ms.
        ctx->time_base = s.codec == VideoCodec::SorensonH263 ? av_inv_q(ctx->framerate) : AVRational{1, 1000};
        // Screen Video's key frames come from opening the encoder again (its first picture is
        // one), at the times the budget sets; it honours no forced key frame. The camera's come
        // by time (see encode()), as skipped pictures would space counted ones too far apart.
        ctx->gop_size = isScreenVideo(s.codec) ? 0 : kLongestCameraGop;
        // Each stream's FFmpeg messages are passed on once per kind.
        ctx->opaque = logStream;
        ctx->max_b_frames = 0;
        ctx->thread_count = 1;
        // Key frames only where asked for: a scene cut would put one where the budget does
        // not expect it.
        AVDictionary *options = nullptr;
        if (s.codec == VideoCodec::SorensonH263)
            av_dict_set(&options, "sc_threshold", "1000000000", 0);
        if (s.codec == VideoCodec::SorensonH263) {
            ctx->pix_fmt = AV_PIX_FMT_YUV420P;
            if (s.quality == 0 && s.bandwidth > 0) {
                // The quality varies so that the bandwidth is held: the rate control aims at
                // a share of it, with a buffer of one second that starts a quarter full, so
                // that the first pictures do not spend it all at the finest quantiser.
                ctx->bit_rate = qint64(s.bandwidth * 8 * kCameraAverageShare);
                ctx->rc_max_rate = qint64(s.bandwidth * 8 * kCameraPeakShare);
                ctx->rc_buffer_size = int(qMin<qint64>(qint64(s.bandwidth) * 8, INT_MAX));
                ctx->rc_initial_buffer_occupancy = ctx->rc_buffer_size / 4;
                ctx->bit_rate_tolerance = int(qMin<qint64>(ctx->bit_rate, INT_MAX));
                ctx->qmin = 2;
                ctx->qmax = 31;
            } else {
                // Fixed quality: 100 is the finest quantiser, 1 the coarsest.
                const int q = s.quality > 0 ? s.quality : kDefaultQuality;
                const int qscale = qBound(1, 31 - (q - 1) * 30 / 99, 31);
                ctx->flags |= AV_CODEC_FLAG_QSCALE;
                ctx->global_quality = FF_QP2LAMBDA * qscale;
            }
        } else {
            ctx->pix_fmt = AV_PIX_FMT_BGR24;
        }
        const int opened = avcodec_open2(ctx, codec, &options);
        av_dict_free(&options);
        if (opened < 0) {
            qCWarning(zvMediaLog) << "cannot open" << codec->name << s.width << s.height;
            avcodec_free_context(&ctx);
            return false;
        }
        frame = av_frame_alloc();
        frame->format = ctx->pix_fmt;
        frame->width = ctx->width;
        frame->height = ctx->height;
        av_frame_get_buffer(frame, 0);
        if (!packet)
            packet = av_packet_alloc();
        lastPts = -1;
        return true;
    }

    // Follows the camera's payloads: detail gives way while the coarsest quantiser leaves them
    // over two pictures' share of the bandwidth, and comes back after two seconds of payloads
    // under a quarter of it.
    void followDetail(int bytes, int quantiser, const Settings &s)
    {
        const double share = s.bandwidth / s.fps;
        if (quantiser >= ctx->qmax && bytes > 2 * share && detail < kCoarsestDetail) {
            ++detail;
            smallRun = 0;
        } else if (bytes < share / 4 && detail > 0) {
            if (++smallRun >= int(2 * s.fps)) {
                --detail;
                smallRun = 0;
            }
        } else {
            smallRun = 0;
        }
    }

    struct Output
    {
        quint32 timestampMs = 0;
        QByteArray payload;
        bool key = false;
    };

    QList<Output> encode(const QImage &picture, qint64 timeUs, const Settings &s, bool forceKey)
    {
        Q_ASSERT(onWorkerThread());
        QList<Output> out;
        const bool screen = isScreenVideo(s.codec);
        const bool holdBandwidth = s.quality == 0 && s.bandwidth > 0;
        const bool changed = !ctx || !(s == settings);
        if (changed) {
            budget.reset();
            cameraBudget.reset();
            lastKeyUs = -1;
            detail = 0;
            smallRun = 0;
        }
        if (!screen) {
            // A key frame at least every gop pictures' time, a picture and a half early, so that
            // one skipped picture does not take it past that.
            const auto gopUs = qint64(double(s.gop) * 1e6 / s.fps);
            forceKey = forceKey || keyOwed || lastKeyUs < 0
                || timeUs - lastKeyUs >= gopUs - qint64(1.5e6 / s.fps);
            if (holdBandwidth && !cameraBudget.admit(timeUs, forceKey, s)) {
                keyOwed = forceKey;
                return out;
            }
            keyOwed = false;
        }
        if (screen) {
            if (holdBandwidth && !budget.admit(timeUs, s) && !forceKey)
                return out;
            if (changed || forceKey || budget.keyDue(timeUs, s)) {
                if (!open(s))
                    return out;
                colourBits = holdBandwidth ? budget.colourBits() : 8;
            }
        } else if (changed && !open(s)) {
            return out;
        }
        const QImage image = picture.format() == QImage::Format_RGB32
                || picture.format() == QImage::Format_ARGB32
            ? picture
            : picture.convertToFormat(QImage::Format_RGB32);
        if (image.size() != swsSource || !sws) {
            sws_freeContext(sws);
            sws = sws_getContext(image.width(), image.height(), AV_PIX_FMT_RGB32, ctx->width, ctx->height,
                                 ctx->pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr);
            swsSource = image.size();
        }
        if (!sws || av_frame_make_writable(frame) < 0)
            return out;
        const uint8_t *src[4] = {image.constBits(), nullptr, nullptr, nullptr};
        const int srcStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
        sws_scale(sws, src, srcStride, 0, image.height(), frame->data, frame->linesize);
        if (screen)
            reduceColour(frame, colourBits);
        else if (holdBandwidth)
            coarsen(frame, detail);
        qint64 ms = timeUs / 1000;
        if (ms <= lastMs)
            ms = lastMs + 1;
        lastMs = ms;
        qint64 pts = screen ? ms : qint64(std::llround(double(timeUs) * s.fps / 1e6));
        if (pts <= lastPts)
            pts = lastPts + 1;
        lastPts = pts;
        frame->pts = pts;
        frame->pict_type = forceKey ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        frame->key_frame = forceKey ? 1 : 0;
        if (avcodec_send_frame(ctx, frame) < 0)
            return out;
        while (avcodec_receive_packet(ctx, packet) == 0) {
            Output o;
            o.key = packet->flags & AV_PKT_FLAG_KEY;
            o.timestampMs = quint32(ms); // no reordering: the packet is this picture
            o.payload.reserve(packet->size + 1);
            o.payload.append(char(((o.key ? 1 : 2) << 4) | flvCodecId(settings.codec)));
            o.payload.append(reinterpret_cast<const char *>(packet->data), packet->size);
            if (screen)
                budget.spent(timeUs, int(o.payload.size()), o.key, s);
            else
                cameraBudget.spent(timeUs, int(o.payload.size()), o.key);
            if (!screen && holdBandwidth)
                followDetail(int(o.payload.size()), quantiserOf(packet), s);
            if (o.key && !screen)
                lastKeyUs = timeUs;
            out.append(o);
            av_packet_unref(packet);
        }
        return out;
    }
};

VideoEncoder::VideoEncoder(capture::Camera *device, VideoCodec codec, QObject *parent)
    : DeviceEncoder(device, QStringLiteral("video encoder"), parent)
    , m_device(device)
    , m_codec(codec)
    , m_worker(std::make_shared<Worker>(workerThread()))
{}

VideoEncoder::~VideoEncoder() { finish(); }

VideoEncoder *VideoEncoder::of(capture::Camera *device, VideoCodec codec)
{
    if (!device)
        return nullptr;
    for (VideoEncoder *e : device->findChildren<VideoEncoder *>(QString(), Qt::FindDirectChildrenOnly))
        if (e->codec() == codec)
            return e;
    return new VideoEncoder(device, codec, device);
}

void VideoEncoder::requestKeyFrame()
{
    Q_ASSERT(onOwnThread());
    ++m_keyGeneration;
}

QMetaObject::Connection VideoEncoder::connectDevice()
{
    return connect(m_device, &capture::Camera::frameCaptured, this, &VideoEncoder::onPicture);
}

void VideoEncoder::captureEnded()
{
    m_syncedGeneration = 0;
    m_emittedGeneration = 0;
}

void VideoEncoder::onPicture(const QImage &image, qint64 timeUs)
{
    Q_ASSERT(onOwnThread());
    if (!m_device || m_keyGeneration == 0)
        return;
    if (workerThread().pending() >= kMaxPendingPictures) {
        ++m_dropped;
        return;
    }
    const Settings settings = settingsOf(*m_device, m_codec);
    const int generation = m_keyGeneration;
    const bool forceKey = generation != m_syncedGeneration;
    if (forceKey)
        m_syncedGeneration = generation; // asked of the worker; answered below
    std::weak_ptr<Worker> weak = m_worker;
    QPointer<VideoEncoder> self(this);
    workerThread().post([weak, self, image, timeUs, settings, forceKey, generation] {
        const std::shared_ptr<Worker> worker = weak.lock();
        if (!worker)
            return;
        for (const Worker::Output &o : worker->encode(image, timeUs, settings, forceKey)) {
            QMetaObject::invokeMethod(
                self.data(),
                [self, o, generation] {
                    if (self)
                        self->onEncoded(o.timestampMs, o.payload, o.key, generation);
                },
                Qt::QueuedConnection);
        }
    });
}

void VideoEncoder::onEncoded(quint32 timestampMs, const QByteArray &payload, bool key, int generation)
{
    Q_ASSERT(onOwnThread());
    if (!capturing())
        return;
    // Output starts with the key frame of the latest request.
    if (m_emittedGeneration != m_keyGeneration) {
        if (!key || generation != m_keyGeneration)
            return;
        m_emittedGeneration = generation;
    }
    ++m_encoded;
    emit videoFrame(timestampMs, payload);
}

} // namespace codec
