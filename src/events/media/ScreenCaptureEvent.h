#pragma once

#include "MediaEvent.h"

// Screen-capture streams, own publishing and rights.
class ScreenCaptureEvent : public MediaEvent
{
public:
    static inline const QString ENABLE = QStringLiteral("EnableScreenCapture");
    static inline const QString DISABLE = QStringLiteral("DisableScreenCapture");
    static inline const QString PUBLISH = QStringLiteral("PublishScreenCapture");
    static inline const QString PLAY = QStringLiteral("PlayScreenCapture");
    static inline const QString UPDATE = QStringLiteral("UpdateScreenCapture");
    static inline const QString STOP = QStringLiteral("StopScreenCapture");
    static inline const QString PAUSE = QStringLiteral("PauseScreenCapture");
    static inline const QString RESUME = QStringLiteral("ResumeScreenCapture");
    static inline const QString ALLOW = QStringLiteral("AllowScreenCapture");
    static inline const QString FORBID = QStringLiteral("ForbidScreenCapture");
    static inline const QString PUBLISH_LOCAL = QStringLiteral("PublishScreenCaptureLocal");
    static inline const QString STOP_PUBLISHING = QStringLiteral("StopPublishScreenCapture");
    static inline const QString PAUSE_PUBLISH = QStringLiteral("PauseScreenCapturePublish");
    static inline const QString RESUME_PUBLISH = QStringLiteral("ResumeScreenCapturePublish");
    static inline const QString UPDATE_LOCAL = QStringLiteral("UpdateScreenCaptureLocal");

    explicit ScreenCaptureEvent(const QString &type, const ScreenCaptureDataPtr &screenCaptureData = {})
        : MediaEvent(type)
        , screenCaptureData(screenCaptureData)
    {}

    ScreenCaptureDataPtr screenCaptureData;
    // The participant whose screen-capture right changes.
    QString userId;
};
