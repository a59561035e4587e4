#pragma once

#include "log/LogMedia.h"
#include "support/Expected.h"

#include <QtGlobal>

#include <cstdarg>

struct AVCodecContext;
struct AVPacket;

namespace codec {
// FFmpeg's own messages go to this category's debug level instead of stderr, each kind of
// message at most once per stream: the log callback the loader gives FFmpeg (FFmpeg.h).
void forwardFfmpegLog(void *avcl, int level, const char *format, va_list args);
// A token that names one stream in FFmpeg's messages: set it as the opaque pointer of each
// codec context opened for that stream (a pointer to nothing, never read).
void *newLogStream();

// Hands size bytes of a payload to a decoder through `packet` (left empty again), with its
// decoding and presentation times (AV_NOPTS_VALUE: none); fails when the decoder refuses it.
support::Expected<void> sendPayload(AVCodecContext *ctx, AVPacket *packet, const uchar *data, int size,
                                    qint64 dts, qint64 pts, bool key);
} // namespace codec
