#include "commands/application/UsersSyncCommand.h"

#include "events/UsersSyncEvent.h"
#include "model/DataLocator.h"
#include "vo/User.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QHash>
#include <QLocale>
#include <QPointer>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Where a participant stands among the others: a raised hand first, then the name in the
// device locale's collation (upper and lower case told apart).
struct OrderKey
{
    bool hand;
    QCollatorSortKey name;

    bool operator<(const OrderKey &other) const
    {
        if (hand != other.hand)
            return hand;
        return name.compare(other.name) < 0;
    }
};

struct Placed
{
    UserPtr record;
    bool front = false;          // managers and askers, at the head of users
    bool lector = false;         // also in lectors
    std::optional<OrderKey> key; // the others only
};

bool standsInFront(const User &u) { return u.isManager() || u.asking(); }
bool isLector(const User &u) { return u.isManager() && u.roles.contains(QStringLiteral("lector")); }

// The lists as the last sync left them, so that a later change of one slot moves one
// participant rather than sorting everybody again.
struct ParticipantOrder
{
    QCollator collator{QLocale::system()};
    QPointer<BindableList> users;
    QPointer<BindableList> lectors;
    QHash<QString, Placed> bySlot;
    QHash<const User *, QString> slotOf; // the records in the lists -> their slot
    int frontCount = 0;

    ParticipantOrder() { collator.setCaseSensitivity(Qt::CaseSensitive); }

    OrderKey keyOf(const User &u) const { return {u.emotion == 1, collator.sortKey(u.username)}; }

    bool matches(const DataLocator *model) const
    {
        return users && lectors && users == model->users() && lectors == model->lectors()
            && users->length() == bySlot.size();
    }

    const OrderKey &keyAt(int index) const
    {
        const UserPtr u = vo::cast<User>(users->itemAt(index));
        return *bySlot.find(slotOf.value(u.data()))->key;
    }

    // Index of the record among the others (binary search on its key, then its identity).
    int indexOfOther(const Placed &placed) const
    {
        int lo = frontCount, hi = users->length();
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (keyAt(mid) < *placed.key)
                lo = mid + 1;
            else
                hi = mid;
        }
        for (int i = lo; i < users->length(); ++i) {
            if (vo::cast<User>(users->itemAt(i)) == placed.record)
                return i;
            if (*placed.key < keyAt(i))
                break;
        }
        return -1;
    }

    int insertionIndex(const OrderKey &key) const
    {
        int lo = frontCount, hi = users->length();
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (key < keyAt(mid))
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    }

    static int indexOfIn(BindableList *list, const UserPtr &record, int end)
    {
        for (int i = 0; i < end; ++i) {
            if (vo::cast<User>(list->itemAt(i)) == record)
                return i;
        }
        return -1;
    }

    // False when the lists are not as this order left them.
    bool remove(const QString &slot)
    {
        const auto it = bySlot.find(slot);
        if (it == bySlot.end())
            return true;
        const Placed placed = *it;
        const int at = placed.front ? indexOfIn(users, placed.record, frontCount) : indexOfOther(placed);
        if (at < 0)
            return false;
        if (placed.lector) {
            const int l = indexOfIn(lectors, placed.record, lectors->length());
            if (l < 0)
                return false;
            lectors->removeItemAt(l);
        }
        users->removeItemAt(at);
        if (placed.front)
            --frontCount;
        slotOf.remove(placed.record.data());
        bySlot.erase(bySlot.find(slot));
        return true;
    }

    void insert(const QString &slot, const UserPtr &record)
    {
        Placed placed;
        placed.record = record;
        placed.front = standsInFront(*record);
        placed.lector = isLector(*record);
        if (placed.front) {
            users->addItemAt(vo::toVariant(record), 0);
            ++frontCount;
        } else {
            placed.key = keyOf(*record);
            users->addItemAt(vo::toVariant(record), insertionIndex(*placed.key));
        }
        if (placed.lector)
            lectors->addItem(vo::toVariant(record));
        slotOf.insert(record.data(), slot);
        bySlot.insert(slot, std::move(placed));
    }
};

ParticipantOrder &order()
{
    static ParticipantOrder o;
    return o;
}

void copyAsking(const UserPtr &own, const UserPtr &record)
{
    if (own && record && record->ID == own->ID)
        own->setAsking(record->asking());
}

// A burst of changes this large is cheaper as one rebuild.
bool worthARebuild(qsizetype changes, qsizetype users) { return changes > 64 && changes * 8 > users; }

} // namespace

void UsersSyncCommand::execute(UsersSyncEvent &event)
{
    auto *sync = &event;
    if (sync->changeList.isEmpty() || !apply(sync->usersData, sync->changeList))
        rebuild(sync->usersData);
}

bool UsersSyncCommand::apply(const QVariantMap &usersData, const QVariantList &changeList)
{
    DataLocator *model = DataLocator::getInstance();
    ParticipantOrder &o = order();
    if (!o.matches(model) || worthARebuild(changeList.size(), o.bySlot.size()))
        return false;
    const UserPtr own = model->user();
    for (const QVariant &entry : changeList) {
        const QVariantMap change = entry.toMap();
        const QString code = change.value(QStringLiteral("code")).toString();
        if (code == QLatin1String("clear"))
            return false;
        const QString slot = change.value(QStringLiteral("name")).toString();
        if (!o.remove(slot))
            return false;
        const UserPtr record = vo::cast<User>(usersData.value(slot));
        if (!record)
            continue; // deleted, or a slot that holds no participant
        copyAsking(own, record);
        o.insert(slot, record);
    }
    return true;
}

void UsersSyncCommand::rebuild(const QVariantMap &usersData)
{
    DataLocator *model = DataLocator::getInstance();
    if (!model->users())
        model->setUsers(new BindableList);
    if (!model->lectors())
        model->setLectors(new BindableList);
    BindableList *users = model->users();
    BindableList *lectors = model->lectors();
    ParticipantOrder &o = order();
    o.users = users;
    o.lectors = lectors;
    o.bySlot.clear();
    o.slotOf.clear();
    o.bySlot.reserve(usersData.size());
    o.slotOf.reserve(usersData.size());

    users->disableAutoUpdate();
    lectors->disableAutoUpdate();

    const UserPtr own = model->user();
    QVariantList front;
    QVariantList lectorList;
    struct Other
    {
        OrderKey key;
        UserPtr record;
    };
    std::vector<Other> others;
    others.reserve(size_t(usersData.size()));
    for (auto it = usersData.constBegin(); it != usersData.constEnd(); ++it) {
        const UserPtr record = vo::cast<User>(it.value());
        if (!record)
            continue; // a slot that holds no participant
        copyAsking(own, record);
        Placed placed;
        placed.record = record;
        if (standsInFront(*record)) {
            placed.front = true;
            front.prepend(vo::toVariant(record));
            if (isLector(*record)) {
                placed.lector = true;
                lectorList.append(vo::toVariant(record));
            }
        } else {
            // One collation key per participant: the sort compares keys, not texts.
            placed.key = o.keyOf(*record);
            others.push_back({*placed.key, record});
        }
        o.slotOf.insert(record.data(), it.key());
        o.bySlot.insert(it.key(), std::move(placed));
    }
    o.frontCount = int(front.size());

    std::stable_sort(others.begin(), others.end(),
                     [](const Other &a, const Other &b) { return a.key < b.key; });
    front.reserve(front.size() + qsizetype(others.size()));
    for (const Other &other : others)
        front.append(vo::toVariant(other.record));

    users->setSource(front);
    lectors->setSource(lectorList);
    users->enableAutoUpdate(BindableList::Release::AsReset);
    lectors->enableAutoUpdate(BindableList::Release::AsReset);
}
