#pragma once

#include "framework/Event.h"
#include "vo/Forward.h"

// The presenter's pointer; raised, no handler.
class PointerEvent : public Event
{
public:
    static inline const QString TOGGLE = QStringLiteral("TogglePointer");
    static inline const QString MOVE = QStringLiteral("MovePointer");

    PointerEvent(const QString &type, const PointerDataPtr &pointerData)
        : Event(type)
        , pointerData(pointerData)
    {}

    PointerDataPtr pointerData;
};
