#pragma once

#include <QLoggingCategory>

// "zelvane.state": the client's states and status texts, start-up, text bundles and local storage.
// Warnings show; debug and info messages are off unless enabled by a filter rule.
Q_DECLARE_LOGGING_CATEGORY(zvStateLog)
