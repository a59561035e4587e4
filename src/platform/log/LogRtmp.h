#pragma once

#include <QLoggingCategory>

// "zelvane.rtmp": the media server connection, its calls and its streams.
// Warnings show; debug and info messages are off unless enabled by a filter rule.
Q_DECLARE_LOGGING_CATEGORY(zvRtmpLog)
