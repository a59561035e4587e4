#pragma once

#include "framework/Command.h"
#include "events/UsersSyncEvent.h"

#include <QVariantList>
#include <QVariantMap>

// Rebuilds the ordered participant list (users) and the lecturers (lectors) from the
// whole data of "users_so": managers and those asking to speak first (in the reverse of
// the visiting order), then raised hands by name, then everybody else by name in the
// device locale's collation, case-sensitive. Both lists notify once they are complete.
// A sync that changes a few slots of lists built here moves only those participants:
// one sorted insert, removal or both per changed slot.
class UsersSyncCommand : public TypedCommand<UsersSyncEvent>
{
public:
    void execute(UsersSyncEvent &event) override;

    static void rebuild(const QVariantMap &usersData);
    // The changed slots only ({"code", "name"} entries of the shared object's change list);
    // false when that cannot be done (another list, a clear, a large burst): then rebuild.
    static bool apply(const QVariantMap &usersData, const QVariantList &changeList);
};
