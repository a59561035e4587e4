#pragma once

#include "framework/Event.h"

// Toggles full screen.
class FullScreenEvent : public Event
{
public:
    static inline const QString FULL_SCREEN = QStringLiteral("FullScreen");

    explicit FullScreenEvent(const QString &type)
        : Event(type)
    {}
};
