#include "commands/application/UsersSyncCommand.h"
#include "commands/application/CollationKeys.h"

#include "events/UsersSyncEvent.h"
#include "model/DataLocator.h"
#include "vo/User.h"

#include <QHash>
#include <QLocale>
#include <QPointer>

#include <algorithm>
#include <array>
#include <vector>

namespace {

// Where a participant stands among the others: a raised hand first, then the name in the
// device locale's collation (upper and lower case told apart).
struct OrderKey
{
    CollationKey name;
    bool hand = false;
};

struct Placed
{
    UserPtr record;
    bool front = false;  // managers and askers, at the head of users
    bool lector = false; // also in lectors
    OrderKey key;        // the others only
};

bool standsInFront(const User &u) { return u.isManager() || u.asking(); }
bool isLector(const User &u) { return u.isManager() && u.roles.contains(QStringLiteral("lector")); }

// The lists as the last sync left them, so that a later change of one slot moves one
// participant rather than sorting everybody again.
struct ParticipantOrder
{
    CollationKeys collation{QLocale::system()};
    QByteArray keys; // the collation keys of the others' names, and of names gone since
    qsizetype keysInUse = 0;
    QPointer<BindableList> users;
    QPointer<BindableList> lectors;
    QHash<QString, Placed> bySlot;
    std::vector<OrderKey> otherKeys; // of users' entries past the front, in their order
    int frontCount = 0;

    int compare(const OrderKey &a, const OrderKey &b) const
    {
        if (a.hand != b.hand)
            return a.hand ? -1 : 1;
        return ::compare(a.name, b.name, keys.constData());
    }
    bool less(const OrderKey &a, const OrderKey &b) const { return compare(a, b) < 0; }

    OrderKey keyOf(const User &u)
    {
        OrderKey key{collation.append(u.username, keys), u.emotion == 1};
        keysInUse += key.name.size;
        return key;
    }

    void reset()
    {
        bySlot.clear();
        otherKeys.clear();
        keys.clear();
        keysInUse = 0;
        frontCount = 0;
    }

    bool matches(const DataLocator *model) const
    {
        return users && lectors && users == model->users() && lectors == model->lectors()
            && users->length() == bySlot.size() && qsizetype(otherKeys.size()) == bySlot.size() - frontCount;
    }

    // Names replaced since the last rebuild have left more key bytes than are in use.
    bool keysMostlyStale() const { return keys.size() > 4096 && keys.size() > 2 * keysInUse; }

    const OrderKey &keyAt(int index) const { return otherKeys[size_t(index - frontCount)]; }

    // Index of the record among the others (binary search on its key, then its identity).
    int indexOfOther(const Placed &placed) const
    {
        int lo = frontCount, hi = users->length();
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (less(keyAt(mid), placed.key))
                lo = mid + 1;
            else
                hi = mid;
        }
        for (int i = lo; i < users->length(); ++i) {
            if (vo::cast<User>(users->itemAt(i)) == placed.record)
                return i;
            if (less(placed.key, keyAt(i)))
                break;
        }
        return -1;
    }

    int insertionIndex(const OrderKey &key) const
    {
        int lo = frontCount, hi = users->length();
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (less(key, keyAt(mid)))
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
        if (placed.front) {
            --frontCount;
        } else {
            otherKeys.erase(otherKeys.begin() + (at - frontCount));
            keysInUse -= placed.key.name.size;
        }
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
            const int at = insertionIndex(placed.key);
            users->addItemAt(vo::toVariant(record), at);
            otherKeys.insert(otherKeys.begin() + (at - frontCount), placed.key);
        }
        if (placed.lector)
            lectors->addItem(vo::toVariant(record));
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
    // The flag is compared first: in a large room the ID is one more read from memory.
    if (own && record && record->asking() != own->asking() && record->ID == own->ID)
        own->setAsking(record->asking());
}

// The records of a large room lie in memory in the order they arrived, not in the slots'
// order that the rebuild reads them in: asking for each a few slots ahead lets the reads
// overlap instead of waiting on memory one record at a time.
constexpr size_t kAhead = 8;

const VO *recordIn(const QVariant &value)
{
    static const QMetaType canonical = QMetaType::fromType<QSharedPointer<VO>>();
    return value.metaType() == canonical ? static_cast<const QSharedPointer<VO> *>(value.constData())->data()
                                         : nullptr;
}

// The slot's name, and the lines of the record that the rebuild reads: its start, the flags
// beside the ID, the name and the emotion. Only addresses: the record is not read here.
void prefetchRecord(QVariantMap::const_iterator slot)
{
    static const std::array<quintptr, 3> lines = [] {
        const User probe;
        const auto base = reinterpret_cast<quintptr>(static_cast<const VO *>(&probe));
        return std::array<quintptr, 3>{reinterpret_cast<quintptr>(&probe.ID) - base,
                                       reinterpret_cast<quintptr>(&probe.username) - base,
                                       reinterpret_cast<quintptr>(&probe.emotion) - base};
    }();
    __builtin_prefetch(slot.key().constData());
    const VO *record = recordIn(slot.value());
    if (!record)
        return;
    const auto at = reinterpret_cast<quintptr>(record);
    __builtin_prefetch(record);
    for (const quintptr line : lines)
        __builtin_prefetch(reinterpret_cast<const void *>(at + line));
}

// The participant's name, once its record is near.
void prefetchName(const QVariant &value)
{
    const VO *record = recordIn(value);
    if (record && record->metaObject() == &User::staticMetaObject)
        __builtin_prefetch(static_cast<const User *>(record)->username.constData());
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
    if (!o.matches(model) || worthARebuild(changeList.size(), o.bySlot.size()) || o.keysMostlyStale())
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
    o.reset();
    o.users = users;
    o.lectors = lectors;
    o.bySlot.reserve(usersData.size());
    o.keys.reserve(usersData.size() * 48);

    users->disableAutoUpdate();
    lectors->disableAutoUpdate();

    const UserPtr own = model->user();
    QVariantList front;
    QVariantList lectorList;
    // One collation key per participant, all in one buffer: the sort compares keys, not
    // texts, and moves small entries that read the buffer only when their heads tie.
    struct Other
    {
        CollationKey name;
        quint32 visit; // breaks ties, as a stable sort would
        bool hand;
        OrderKey key() const { return {name, hand}; }
    };
    std::vector<Other> others;
    // The others' list entries, by visit: made while the record is at hand, then moved.
    std::vector<QVariant> entries;
    others.reserve(size_t(usersData.size()));
    entries.reserve(size_t(usersData.size()));
    // The map is walked from both ends at once, so that the waits for its nodes overlap too.
    std::vector<QVariantMap::const_iterator> inSlotOrder(size_t(usersData.size()));
    auto forward = usersData.constBegin();
    auto backward = usersData.constEnd();
    for (qsizetype i = 0, j = usersData.size() - 1; i <= j; ++i, --j) {
        inSlotOrder[size_t(i)] = forward++;
        if (i != j)
            inSlotOrder[size_t(j)] = --backward;
    }
    for (size_t i = 0; i < inSlotOrder.size(); ++i) {
        if (i + kAhead < inSlotOrder.size())
            prefetchRecord(inSlotOrder[i + kAhead]);
        if (i + kAhead / 2 < inSlotOrder.size())
            prefetchName(inSlotOrder[i + kAhead / 2].value());
        const auto it = inSlotOrder[i];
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
            placed.key = o.keyOf(*record);
            others.push_back({placed.key.name, quint32(entries.size()), placed.key.hand});
            entries.push_back(vo::toVariant(record));
        }
        o.bySlot.insert(it.key(), std::move(placed));
    }
    o.frontCount = int(front.size());

    std::sort(others.begin(), others.end(), [&o](const Other &a, const Other &b) {
        const int c = o.compare(a.key(), b.key());
        return c != 0 ? c < 0 : a.visit < b.visit;
    });
    front.reserve(front.size() + qsizetype(others.size()));
    o.otherKeys.reserve(others.size());
    for (const Other &other : others) {
        front.append(std::move(entries[other.visit]));
        o.otherKeys.push_back(other.key());
    }

    users->setSource(front);
    lectors->setSource(lectorList);
    users->enableAutoUpdate(BindableList::Release::AsReset);
    lectors->enableAutoUpdate(BindableList::Release::AsReset);
}
