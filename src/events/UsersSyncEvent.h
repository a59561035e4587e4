#pragma once

#include "framework/Event.h"

#include <QVariantMap>

// The shared object of connected users changed.
class UsersSyncEvent : public Event
{
public:
    static inline const QString USERS_SYNC = QStringLiteral("UsersSync");

    UsersSyncEvent(const QString &type, const QVariantMap &usersData)
        : Event(type)
        , usersData(usersData)
    {}

    // The whole shared object: slot name (user id) -> User record (vo::toVariant).
    QVariantMap usersData;
};
