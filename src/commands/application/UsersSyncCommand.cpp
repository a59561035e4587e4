#include "commands/application/UsersSyncCommand.h"
#include "commands/application/CollationKeys.h"

#include "events/UsersSyncEvent.h"
#include "model/DataLocator.h"
#include "vo/User.h"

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

// A slot of the shared object as the last sync placed its participant.
struct Slot
{
    QString name;
    // The lists hold the record while they match the order; here it is only compared.
    const User *record = nullptr;
    quint32 keyOffset = 0; // of the name's collation key, the others only
    quint32 keySize = 0;
    bool hand = false;
    bool front = false;  // managers and askers, at the head of users
    bool lector = false; // also in lectors
};

bool standsInFront(const User &u) { return u.isManager() || u.asking(); }
bool isLector(const User &u) { return u.isManager() && u.roles.contains(QStringLiteral("lector")); }

// The records of a large room lie in memory in the order they arrived, not in the slots'
// order that the rebuild reads them in: asking for each a few slots ahead lets the reads
// overlap instead of waiting on memory one record at a time.
constexpr size_t kAhead = 8;

void prefetchForWrite(const void *at) { __builtin_prefetch(at, 1); }

// A string's data and the count beside it that a copy or a release changes.
void prefetchString(const QString &text)
{
    prefetchForWrite(reinterpret_cast<const char *>(text.constData()) - sizeof(QArrayData));
}

const VO *recordIn(const QVariant &value)
{
    static const QMetaType canonical = QMetaType::fromType<QSharedPointer<VO>>();
    return value.metaType() == canonical ? static_cast<const QSharedPointer<VO> *>(value.constData())->data()
                                         : nullptr;
}

// The participant in a slot, null for anything else. The list entry is the slot's own value
// when that is the canonical form; another form is held to make one.
const User *userIn(const QVariant &value, UserPtr &held)
{
    if (const VO *record = recordIn(value))
        return qobject_cast<const User *>(record);
    held = vo::cast<User>(value);
    return held.data();
}

QVariant entryFor(const QVariant &value, const UserPtr &held) { return held ? vo::toVariant(held) : value; }

// The lists as the last sync left them, so that a later change of one slot moves one
// participant rather than sorting everybody again.
struct ParticipantOrder
{
    CollationKeys collation{QLocale::system()};
    QByteArray keys; // the collation keys of the others' names, and of names gone since
    qsizetype keysInUse = 0;
    QPointer<BindableList> users;
    QPointer<BindableList> lectors;
    std::vector<Slot> byName;        // in the order of their names, as the map holds them
    std::vector<OrderKey> otherKeys; // of users' entries past the front, in their order
    int frontCount = 0;

    int compare(const OrderKey &a, const OrderKey &b) const
    {
        if (a.hand != b.hand)
            return a.hand ? -1 : 1;
        return ::compare(a.name, b.name, keys.constData());
    }
    bool less(const OrderKey &a, const OrderKey &b) const { return compare(a, b) < 0; }

    CollationKey keyOf(const User &u)
    {
        const CollationKey key = collation.append(u.username, keys);
        keysInUse += key.size;
        return key;
    }

    OrderKey orderKeyOf(const Slot &slot) const
    {
        return {collationKeyAt(keys.constData(), slot.keyOffset, slot.keySize), slot.hand};
    }

    // Takes the slots out for a rebuild to reuse their names.
    std::vector<Slot> reset()
    {
        otherKeys.clear();
        keys.resize(0);
        keysInUse = 0;
        frontCount = 0;
        return std::exchange(byName, {});
    }

    bool matches(const DataLocator *model) const
    {
        return users && lectors && users == model->users() && lectors == model->lectors()
            && users->length() == qsizetype(byName.size())
            && otherKeys.size() == byName.size() - size_t(frontCount);
    }

    // Names replaced since the last rebuild have left more key bytes than are in use.
    bool keysMostlyStale() const { return keys.size() > 4096 && keys.size() > 2 * keysInUse; }

    // Where the slot of that name is or would be, and whether it is there.
    std::pair<size_t, bool> find(const QString &name) const
    {
        const auto it = std::lower_bound(byName.begin(), byName.end(), name,
                                         [](const Slot &s, const QString &n) { return s.name < n; });
        return {size_t(it - byName.begin()), it != byName.end() && it->name == name};
    }

    const OrderKey &keyAt(int index) const { return otherKeys[size_t(index - frontCount)]; }

    static const User *userAt(const BindableList *list, int index)
    {
        return vo::cast<User>(list->toList().at(index)).data();
    }

    // Index of the record among the others (binary search on its key, then its identity).
    int indexOfOther(const Slot &slot) const
    {
        const OrderKey key = orderKeyOf(slot);
        int lo = frontCount, hi = users->length();
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (less(keyAt(mid), key))
                lo = mid + 1;
            else
                hi = mid;
        }
        for (int i = lo; i < users->length(); ++i) {
            if (userAt(users, i) == slot.record)
                return i;
            if (less(key, keyAt(i)))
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

    static int indexOfIn(const BindableList *list, const User *record, int end)
    {
        for (int i = 0; i < end; ++i) {
            if (userAt(list, i) == record)
                return i;
        }
        return -1;
    }

    // Takes the slot's participant out of the lists; false when the lists are not as this
    // order left them.
    bool unplace(const Slot &slot)
    {
        const int at = slot.front ? indexOfIn(users, slot.record, frontCount) : indexOfOther(slot);
        if (at < 0)
            return false;
        if (slot.lector) {
            const int l = indexOfIn(lectors, slot.record, lectors->length());
            if (l < 0)
                return false;
            lectors->removeItemAt(l);
        }
        users->removeItemAt(at);
        if (slot.front) {
            --frontCount;
        } else {
            otherKeys.erase(otherKeys.begin() + (at - frontCount));
            keysInUse -= slot.keySize;
        }
        return true;
    }

    // Puts the participant where it stands in the lists.
    Slot place(const QString &name, const UserPtr &record)
    {
        Slot slot;
        slot.name = name;
        slot.record = record.data();
        slot.front = standsInFront(*record);
        slot.lector = isLector(*record);
        if (slot.front) {
            users->addItemAt(vo::toVariant(record), 0);
            ++frontCount;
        } else {
            const OrderKey key{keyOf(*record), record->emotion == 1};
            slot.keyOffset = key.name.offset;
            slot.keySize = key.name.size;
            slot.hand = key.hand;
            const int at = insertionIndex(key);
            users->addItemAt(vo::toVariant(record), at);
            otherKeys.insert(otherKeys.begin() + (at - frontCount), key);
        }
        if (slot.lector)
            lectors->addItem(vo::toVariant(record));
        return slot;
    }
};

ParticipantOrder &order()
{
    static ParticipantOrder o;
    return o;
}

void copyAsking(const UserPtr &own, const User &record)
{
    // The flag is compared first: in a large room the ID is one more read from memory.
    if (own && record.asking() != own->asking() && record.ID == own->ID)
        own->setAsking(record.asking());
}

// The map's node of the slot, as soon as the slot is found: only its address is taken.
void prefetchNode(QVariantMap::const_iterator slot)
{
    __builtin_prefetch(&slot.key());
    __builtin_prefetch(&slot.value());
}

// Once its node is near: the lines of the record that the rebuild reads: its start, the flags
// beside the ID, the name and the emotion, and the counts that a copy of the record's entry
// changes (a record made by QSharedPointer::create has them just before it). Only addresses:
// the record is not read here.
void prefetchRecord(QVariantMap::const_iterator slot)
{
    static const std::array<quintptr, 3> lines = [] {
        const User probe;
        const auto base = reinterpret_cast<quintptr>(static_cast<const VO *>(&probe));
        return std::array<quintptr, 3>{reinterpret_cast<quintptr>(&probe.ID) - base,
                                       reinterpret_cast<quintptr>(&probe.username) - base,
                                       reinterpret_cast<quintptr>(&probe.emotion) - base};
    }();
    const VO *record = recordIn(slot.value());
    if (!record)
        return;
    const auto at = reinterpret_cast<quintptr>(record);
    prefetchForWrite(record);
    prefetchForWrite(reinterpret_cast<const void *>(at - 2 * sizeof(int)));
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

// The names of the previous sync's slots, in their order, for the slots of the next: a slot
// still named by the same string takes the name as it is, so that the rebuild neither reads
// nor counts the strings of names that did not change.
class PreviousNames
{
public:
    explicit PreviousNames(std::vector<Slot> &&previous)
        : m_slots(std::move(previous))
    {}
    Q_DISABLE_COPY_MOVE(PreviousNames)

    // Names asked for in their order.
    QString take(const QString &name)
    {
        if (m_next < m_slots.size()) {
            QString &same = m_slots[m_next].name;
            if (same.constData() == name.constData() && same.size() == name.size()) {
                ++m_next;
                return std::move(same);
            }
        }
        while (m_next < m_slots.size() && m_slots[m_next].name < name)
            ++m_next;
        return name;
    }

    // The names not taken, each a count in memory of its own: asked for a few ahead.
    ~PreviousNames()
    {
        for (size_t i = 0; i < m_slots.size(); ++i) {
            if (i + kAhead < m_slots.size() && !m_slots[i + kAhead].name.isNull())
                prefetchString(m_slots[i + kAhead].name);
            m_slots[i].name = QString();
        }
    }

private:
    std::vector<Slot> m_slots;
    size_t m_next = 0;
};

// The slots in the map's order, each found a number of slots before it is read. The map's
// nodes lie in memory in the order they were made, not in key order: finding the next one
// waits on memory unless its node was asked for when the slot before it was found, and its
// record is read only once its node is near.
class SlotWalk
{
public:
    explicit SlotWalk(const QVariantMap &data)
        : m_ahead(data.constBegin())
        , m_end(data.constEnd())
    {
        for (size_t i = 0; i < kFound; ++i)
            find();
    }

    bool atEnd() const { return m_read == m_found; }

    QVariantMap::const_iterator next()
    {
        if (m_read + kAhead < m_found)
            prefetchRecord(at(m_read + kAhead));
        if (m_read + kAhead / 2 < m_found)
            prefetchName(at(m_read + kAhead / 2).value());
        const QVariantMap::const_iterator slot = at(m_read++);
        find();
        return slot;
    }

private:
    static constexpr size_t kFound = 2 * kAhead;

    QVariantMap::const_iterator at(size_t i) const { return m_ring[i % kFound]; }

    void find()
    {
        if (m_ahead == m_end)
            return;
        prefetchNode(m_ahead);
        m_ring[m_found++ % kFound] = m_ahead++;
    }

    QVariantMap::const_iterator m_ahead;
    const QVariantMap::const_iterator m_end;
    std::array<QVariantMap::const_iterator, kFound> m_ring;
    size_t m_found = 0;
    size_t m_read = 0;
};

// A burst of changes this large is cheaper as one rebuild.
bool worthARebuild(qsizetype changes, qsizetype users) { return changes > 64 && changes * 8 > users; }

// The others of one kind (raised hands, everybody else) in visiting order: their name keys,
// and their list entries, made while each record is at hand.
struct Others
{
    std::vector<CollationKey> keys;
    std::vector<QVariant> entries;
    bool hand = false;
};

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
    if (!o.matches(model) || worthARebuild(changeList.size(), qsizetype(o.byName.size()))
        || o.keysMostlyStale())
        return false;
    const UserPtr own = model->user();
    for (const QVariant &entry : changeList) {
        const QVariantMap change = entry.toMap();
        const QString code = change.value(QStringLiteral("code")).toString();
        if (code == QLatin1String("clear"))
            return false;
        const QString name = change.value(QStringLiteral("name")).toString();
        const auto [at, found] = o.find(name);
        if (found && !o.unplace(o.byName[at]))
            return false;
        const UserPtr record = vo::cast<User>(usersData.value(name));
        if (!record) {
            // deleted, or a slot that holds no participant
            if (found)
                o.byName.erase(o.byName.begin() + qsizetype(at));
            continue;
        }
        copyAsking(own, *record);
        Slot placed = o.place(name, record);
        if (found)
            o.byName[at] = std::move(placed);
        else
            o.byName.insert(o.byName.begin() + qsizetype(at), std::move(placed));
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
    PreviousNames previous(o.reset());
    o.users = users;
    o.lectors = lectors;
    o.byName.reserve(size_t(usersData.size()));
    o.keys.reserve(usersData.size() * 48);

    users->disableAutoUpdate();
    lectors->disableAutoUpdate();

    const UserPtr own = model->user();
    QVariantList front;
    QVariantList lectorList;
    // One collation key per participant, all in one buffer: the sort reads the keys' heads,
    // and the buffer only where the heads tie.
    Others hands, rest;
    hands.hand = true;
    rest.keys.reserve(size_t(usersData.size()));
    rest.entries.reserve(size_t(usersData.size()));
    for (SlotWalk walk(usersData); !walk.atEnd();) {
        const auto it = walk.next();
        UserPtr held;
        const User *record = userIn(it.value(), held);
        if (!record)
            continue; // a slot that holds no participant
        copyAsking(own, *record);
        Slot slot;
        slot.name = previous.take(it.key());
        slot.record = record;
        if (standsInFront(*record)) {
            slot.front = true;
            front.prepend(entryFor(it.value(), held));
            if (isLector(*record)) {
                slot.lector = true;
                lectorList.append(front.constFirst());
            }
        } else {
            const CollationKey key = o.keyOf(*record);
            slot.keyOffset = key.offset;
            slot.keySize = key.size;
            slot.hand = record->emotion == 1;
            Others &kind = slot.hand ? hands : rest;
            kind.keys.push_back(key);
            kind.entries.push_back(entryFor(it.value(), held));
        }
        o.byName.push_back(std::move(slot));
    }
    o.frontCount = int(front.size());

    const size_t others = hands.keys.size() + rest.keys.size();
    front.reserve(front.size() + qsizetype(others));
    o.otherKeys.reserve(others);
    for (Others *kind : {&hands, &rest}) {
        const std::vector<quint32> sorted = sortedByKey(kind->keys.data(), kind->keys.size(),
                                                        o.keys.constData());
        for (size_t i = 0; i < sorted.size(); ++i) {
            if (i + kAhead < sorted.size())
                __builtin_prefetch(&kind->entries[sorted[i + kAhead]]);
            front.append(std::move(kind->entries[sorted[i]]));
            o.otherKeys.push_back({kind->keys[sorted[i]], kind->hand});
        }
    }

    users->setSource(front);
    lectors->setSource(lectorList);
    users->enableAutoUpdate(BindableList::Release::AsReset);
    lectors->enableAutoUpdate(BindableList::Release::AsReset);
}
