#pragma once

#include <QLoggingCategory>

// "zelvane.portal": the web portal and the other HTTP requests.
// Warnings show; debug and info messages are off unless enabled by a filter rule.
Q_DECLARE_LOGGING_CATEGORY(zvPortalLog)
