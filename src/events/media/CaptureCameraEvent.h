#pragma once

#include "framework/Event.h"

// A request to take camera pictures after connecting.
class CaptureCameraEvent : public Event
{
public:
    static inline const QString CAPTURE_CAMERA = QStringLiteral("CaptureCamera");

    explicit CaptureCameraEvent(const QString &type)
        : Event(type)
    {}
};
