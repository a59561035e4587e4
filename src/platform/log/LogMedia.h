#pragma once

#include <QLoggingCategory>

// "zelvane.media": played and published media.
// Warnings show; debug and info messages are off unless enabled by a filter rule.
Q_DECLARE_LOGGING_CATEGORY(zvMediaLog)
