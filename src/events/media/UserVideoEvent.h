#pragma once

#include "MediaEvent.h"

// Own camera publishing, played camera streams and video rights.
class UserVideoEvent : public MediaEvent
{
public:
    static inline const QString PUBLISH_LOCAL = QStringLiteral("PublishUserVideoLocal");
    static inline const QString PUBLISH = QStringLiteral("PublishUserVideo");
    static inline const QString STOP_PUBLISHING = QStringLiteral("StopPublishUserVideo");
    static inline const QString ENABLE = QStringLiteral("EnableUserVideo");
    static inline const QString DISABLE = QStringLiteral("DisableUserVideo");
    static inline const QString PLAY = QStringLiteral("PlayUserVideo");
    static inline const QString STOP = QStringLiteral("StopUserVideo");
    static inline const QString PAUSE = QStringLiteral("PauseUserVideo");
    static inline const QString RESUME = QStringLiteral("ResumeUserVideo");
    static inline const QString ALLOW = QStringLiteral("AllowUserVideo");
    static inline const QString FORBID = QStringLiteral("ForbidUserVideo");

    explicit UserVideoEvent(const QString &type, const UserVideoDataPtr &videoData = {})
        : MediaEvent(type)
        , videoData(videoData)
    {}

    UserVideoDataPtr videoData;
};
