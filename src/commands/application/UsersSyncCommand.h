#pragma once

#include "framework/Command.h"
#include "events/UsersSyncEvent.h"

#include <QVariantList>

// Rebuilds the ordered participant list (users) and the lecturers (lectors) from the
// whole data of "users_so": managers and those asking to speak first (in the reverse of
// the visiting order), then raised hands by name, then everybody else by name in the
// device locale's collation, case-sensitive; equal names in the order of their slots. Both
// lists notify once they are complete.
// A sync from the shared object whose data the lists show, that changes a few slots, moves
// only those participants: one sorted insert, removal or both per changed slot, with the
// lists the same as a rebuild would make them.
class UsersSyncCommand : public TypedCommand<UsersSyncEvent>
{
public:
    void execute(UsersSyncEvent &event) override;

    // `source`: the shared object whose data it is (null for none).
    static void rebuild(const support::SlotMap &usersData, const QObject *source = nullptr);
    // The changed slots only ({"code", "name"} entries of the shared object's change list);
    // false, with nothing changed, when that would not give what a rebuild gives (another
    // source or lists, a clear, slots the changes do not account for, a large burst): then
    // rebuild. A change of the own user's slot copies its asking as a rebuild does.
    static bool apply(const support::SlotMap &usersData, const QVariantList &changeList,
                      const QObject *source = nullptr);
};
