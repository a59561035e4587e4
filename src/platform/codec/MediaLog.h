#pragma once

#include <QLoggingCategory>

// "zelvane.media": played and published media; off by default.
Q_DECLARE_LOGGING_CATEGORY(zvMediaLog)

namespace codec {
// FFmpeg's own messages go to this category's debug level instead of stderr.
void routeFfmpegLog();
} // namespace codec
