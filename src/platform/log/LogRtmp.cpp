#include "log/LogRtmp.h"

Q_LOGGING_CATEGORY(zvRtmpLog, "zelvane.rtmp", QtWarningMsg)
