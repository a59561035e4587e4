#include "log/LogPortal.h"

Q_LOGGING_CATEGORY(zvPortalLog, "zelvane.portal", QtWarningMsg)
