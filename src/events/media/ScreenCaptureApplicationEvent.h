#pragma once

#include "framework/Event.h"

// The hosting page's screen-sharing program started or stopped.
class ScreenCaptureApplicationEvent : public Event
{
public:
    static inline const QString APPLICATION_TOGGLED = QStringLiteral("ScreenCaptureApplicationToggled");
    static inline const QString TOGGLE_APPLICATION = QStringLiteral("ToggleScreenCaptureApplication");

    explicit ScreenCaptureApplicationEvent(const QString &type)
        : Event(type)
    {}

    bool enableScreenCapture = false;
};
