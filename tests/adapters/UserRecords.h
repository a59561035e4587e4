#pragma once

// Participants' records as the server sends them, for the room-entry and user-list tests.
#include "vo/User.h"

#include <QStringList>

inline UserPtr user(const QString &id, const QString &name, bool manager = false, bool asking = false,
                    int emotion = 0, const QStringList &roles = {QStringLiteral("user")})
{
    auto u = UserPtr::create();
    u->ID = id;
    u->username = name;
    u->setIsManager(manager);
    u->setAsking(asking);
    u->emotion = emotion;
    u->roles = roles;
    return u;
}
