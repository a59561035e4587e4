#pragma once

#include "MediaEvent.h"

// Own microphone publishing, played audio streams and sound rights.
class SoundEvent : public MediaEvent
{
public:
    static inline const QString PUBLISH = QStringLiteral("PublishSound");
    static inline const QString STOP_PUBLISHING = QStringLiteral("StopSoundPublishing");
    static inline const QString ENABLE = QStringLiteral("EnableSound");
    static inline const QString DISABLE = QStringLiteral("DisableSound");
    static inline const QString PLAY = QStringLiteral("PlaySound");
    static inline const QString STOP = QStringLiteral("StopSound");
    static inline const QString ALLOW = QStringLiteral("AllowSound");
    static inline const QString FORBID = QStringLiteral("ForbidSound");

    explicit SoundEvent(const QString &type, const SoundDataPtr &soundData = {})
        : MediaEvent(type)
        , soundData(soundData)
    {}

    SoundDataPtr soundData;
};
