#pragma once

#include "framework/Event.h"
#include "support/SlotMap.h"

#include <QObject>
#include <QVariantList>

// The shared object of connected users changed.
class UsersSyncEvent : public Event
{
public:
    static inline const QString USERS_SYNC = QStringLiteral("UsersSync");

    UsersSyncEvent(const QString &type, const support::SlotMap &usersData,
                   const QVariantList &changeList = {}, const QObject *source = nullptr)
        : Event(type)
        , usersData(usersData)
        , changeList(changeList)
        , source(source)
    {}

    // The whole shared object: slot name (user id) -> User record (vo::toVariant).
    support::SlotMap usersData;
    // What this update changed ({"code", "name", "oldValue"} per slot); empty when unknown.
    QVariantList changeList;
    // The shared object that sent it: a change list tells what changed since its last sync.
    const QObject *source = nullptr;
};
