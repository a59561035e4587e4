#pragma once

#include "log/LogMedia.h"

namespace codec {
// FFmpeg's own messages go to this category's debug level instead of stderr.
void routeFfmpegLog();
} // namespace codec
