/*
 * Replaces libav's process-wide log callback, once, with one that passes warnings and worse to the
 * media category's debug output and drops other messages before formatting them.
 */
#include "codec/MediaLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace codec {

namespace {
void forward(void *, int level, const char *format, va_list args)
{
    if (level > AV_LOG_WARNING || !zvMediaLog().isDebugEnabled())
        return;
    // Longer messages are cut to 511 characters.
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    qCDebug(zvMediaLog).noquote() << "ffmpeg:" << QByteArray(text).trimmed();
}
} // namespace

void routeFfmpegLog()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(forward); });
}

} // namespace codec
