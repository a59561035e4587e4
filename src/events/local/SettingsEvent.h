#pragma once

#include "framework/Event.h"
#include "vo/Forward.h"

// Device settings to apply and store.
class SettingsEvent : public Event
{
public:
    static inline const QString SAVE = QStringLiteral("SaveSettings");

    SettingsEvent(const QString &type, const SettingsPtr &settings)
        : Event(type)
        , settings(settings)
    {}

    SettingsPtr settings;
};
