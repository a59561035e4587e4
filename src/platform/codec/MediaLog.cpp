#include "codec/MediaLog.h"

#include <QByteArray>
#include <QSet>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include "FFmpeg.h"

namespace codec {

namespace {

// Kinds of message already passed on, by stream; forgotten all at once when this many have
// gathered, so that a long run of streams cannot grow it without end.
constexpr qsizetype kMaxKindsRemembered = 4096;
// A message passed on is cut at this many bytes.
constexpr int kLongestMessage = 512;

// Written by FFmpeg's callback on any thread that decodes or encodes.
struct Seen
{
    std::mutex kindsMutex;
    QSet<std::pair<const void *, QByteArray>> kinds;
};

Seen &seen()
{
    static Seen s;
    return s;
}

// The stream a message is about: a codec context names it by its opaque pointer (set by the
// one who opened it, and kept when a context is opened again for the same stream), anything
// else by itself.
const void *streamOf(void *avcl)
{
    if (avcl && *static_cast<const AVClass **>(avcl) == avcodec_get_class()) {
        const auto *ctx = static_cast<const AVCodecContext *>(avcl);
        if (ctx->opaque)
            return ctx->opaque;
    }
    return avcl;
}

} // namespace

void forwardFfmpegLog(void *avcl, int level, const char *format, va_list args)
{
    if (level > AV_LOG_WARNING || !zvMediaLog().isDebugEnabled())
        return;
    {
        // The same kind of message about the same stream is passed on once.
        Seen &s = seen();
        std::lock_guard lock(s.kindsMutex);
        if (s.kinds.size() >= kMaxKindsRemembered)
            s.kinds.clear();
        const auto key = std::make_pair(streamOf(avcl), QByteArray(format));
        if (s.kinds.contains(key))
            return;
        s.kinds.insert(key);
    }
    char text[kLongestMessage];
    std::vsnprintf(text, sizeof text, format, args);
    qCDebug(zvMediaLog).noquote() << "ffmpeg:" << QByteArray(text).trimmed();
}

void *newLogStream()
{
    static std::atomic<quintptr> next{0};
    return reinterpret_cast<void *>(++next);
}

support::Expected<void> sendPayload(AVCodecContext *ctx, AVPacket *packet, const uchar *data, int size,
                                    qint64 dts, qint64 pts, bool key)
{
    if (av_new_packet(packet, size) < 0)
        return support::fail("out of memory", QStringLiteral("out of memory"));
    std::memcpy(packet->data, data, size_t(size));
    packet->dts = dts;
    packet->pts = pts;
    if (key)
        packet->flags |= AV_PKT_FLAG_KEY;
    const int sent = avcodec_send_packet(ctx, packet);
    av_packet_unref(packet);
    if (sent < 0 && sent != AVERROR(EAGAIN))
        return support::fail("decoder refused",
                             QStringLiteral("the %1 decoder refused a payload").arg(ctx->codec->name));
    return {};
}

} // namespace codec
