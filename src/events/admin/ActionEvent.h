#pragma once

#include "framework/Event.h"
#include "vo/Forward.h"

// An action on another participant.
class ActionEvent : public Event
{
public:
    static inline const QString BAN = QStringLiteral("banUser");

    ActionEvent(const QString &type, const UserPtr &user)
        : Event(type)
        , user(user)
    {}

    UserPtr user;
};
