#include "log/LogState.h"

Q_LOGGING_CATEGORY(zvStateLog, "zelvane.state", QtWarningMsg)
