#pragma once

#include "framework/Event.h"
#include "vo/Forward.h"

// The room's window layout; raised, no handler.
class WindowEvent : public Event
{
public:
    static inline const QString CHANGE_STATE = QStringLiteral("ChangeState");

    WindowEvent(const QString &type, const WindowsStatesDataPtr &statesData)
        : Event(type)
        , statesData(statesData)
    {}

    WindowsStatesDataPtr statesData;
};
