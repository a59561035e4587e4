#include "log/LogMedia.h"

Q_LOGGING_CATEGORY(zvMediaLog, "zelvane.media", QtWarningMsg)
