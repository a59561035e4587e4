#pragma once

#include "framework/Event.h"
#include "vo/Forward.h"

// Start of the application and its end.
class ApplicationEvent : public Event
{
public:
    static inline const QString INITIALIZED = QStringLiteral("AppInitialized");
    static inline const QString ROOM_INITIALIZED = QStringLiteral("RoomInitialized");
    static inline const QString EXIT = QStringLiteral("Exit");
    static inline const QString REGISTER_USER = QStringLiteral("RegisterUser");
    static inline const QString START_WEBINAR = QStringLiteral("StartWebinar");

    explicit ApplicationEvent(const QString &type)
        : Event(type)
    {}

    // Portal address, prefix of every portal request and page.
    QString url;
    QString roomId;
    // The personal entry code (the user id): never log it.
    QString userId;
    bool isGuest = false;
    // The start came from a hosting page.
    bool extConnect = false;
    // False makes the start use the fixed RTMP port "9001".
    bool useRtmp = true;
    QString splashImageSource = QStringLiteral("");
    QString logoImageSource = QStringLiteral("");
    // Theme colours as number texts.
    QString themeFillColorDefault;
    QString themeTextColorDefault;
    QString themeControlsPanelBgColorDefault;
    QString themeControlsPanelButtonsColorDefault;
    RegistrationInfoPtr registrationInfo;
};
