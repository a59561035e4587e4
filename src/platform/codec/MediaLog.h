#pragma once

#include "log/LogMedia.h"

#include <cstdarg>

namespace codec {
// FFmpeg's own messages go to this category's debug level instead of stderr, each kind of
// message at most once per stream: the log callback the loader gives FFmpeg (FFmpeg.h).
void forwardFfmpegLog(void *avcl, int level, const char *format, va_list args);
// A token that names one stream in FFmpeg's messages: set it as the opaque pointer of each
// codec context opened for that stream (a pointer to nothing, never read).
void *newLogStream();
} // namespace codec
