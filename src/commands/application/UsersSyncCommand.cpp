#include "commands/application/UsersSyncCommand.h"
#include "commands/application/CollationKeys.h"

#include "events/UsersSyncEvent.h"
#include "model/DataLocator.h"
#include "vo/User.h"

#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

namespace {

using support::SlotMap;

// Where a participant stands among the others: a raised hand first, then the name in the
// device locale's collation (upper and lower case told apart).
struct OrderKey
{
    CollationKey name;
    // Equal names stand in the order of their slots, as the rebuild visits them: the slot's
    // name, by its place in the order's name pool (so that the key stays plain bytes).
    quint32 slot = 0;
    bool hand = false;
};

// Plain values in pieces of about kPiece: an insert or erase in the middle moves one piece
// and the pieces' starts, not everything after it, so that a room filling one by one costs
// about the same per participant however full it is.
template <class T>
class Pieces
{
public:
    size_t size() const { return m_size; }
    void clear()
    {
        m_pieces.clear();
        m_starts.clear();
        m_lasts.clear();
        m_size = 0;
    }

    const T &operator[](size_t index) const
    {
        const auto [piece, at] = locate(index);
        return m_pieces[piece][at];
    }

    void push_back(T value)
    {
        if (m_pieces.empty() || m_pieces.back().size() >= kPiece) {
            m_starts.push_back(m_size);
            m_pieces.emplace_back().reserve(2 * kPiece);
            m_lasts.push_back(value);
        }
        m_lasts.back() = value;
        m_pieces.back().push_back(std::move(value));
        ++m_size;
    }

    void insert(size_t index, T value)
    {
        if (index == m_size) {
            push_back(std::move(value));
            return;
        }
        auto [piece, at] = locate(index);
        if (m_pieces[piece].size() >= 2 * kPiece) {
            halve(piece);
            if (at >= kPiece) {
                ++piece;
                at -= kPiece;
            }
        }
        std::vector<T> &p = m_pieces[piece];
        if (p.capacity() < 2 * kPiece)
            p.reserve(2 * kPiece);
        p.insert(p.begin() + qsizetype(at), std::move(value));
        ++m_size;
        for (size_t i = piece + 1; i < m_starts.size(); ++i)
            ++m_starts[i];
        m_lasts[piece] = p.back();
    }

    // The first index whose value `before` is false for, the values partitioned by it: the
    // piece by its last value, then the place in that piece.
    template <class Before>
    size_t partitionPoint(Before before) const
    {
        const auto last = std::partition_point(m_lasts.begin(), m_lasts.end(), before);
        if (last == m_lasts.end())
            return m_size;
        const size_t piece = size_t(last - m_lasts.begin());
        const std::vector<T> &p = m_pieces[piece];
        return m_starts[piece] + size_t(std::partition_point(p.begin(), p.end(), before) - p.begin());
    }

    void erase(size_t index)
    {
        const auto [piece, at] = locate(index);
        std::vector<T> &p = m_pieces[piece];
        p.erase(p.begin() + qsizetype(at));
        --m_size;
        for (size_t i = piece + 1; i < m_starts.size(); ++i)
            --m_starts[i];
        if (p.empty()) {
            m_pieces.erase(m_pieces.begin() + qsizetype(piece));
            m_starts.erase(m_starts.begin() + qsizetype(piece));
            m_lasts.erase(m_lasts.begin() + qsizetype(piece));
        } else {
            m_lasts[piece] = p.back();
        }
    }

private:
    static constexpr size_t kPiece = 16;

    void halve(size_t piece)
    {
        std::vector<T> &full = m_pieces[piece];
        std::vector<T> head, tail;
        head.reserve(2 * kPiece);
        tail.reserve(2 * kPiece);
        const auto middle = full.begin() + qsizetype(kPiece);
        head.assign(std::make_move_iterator(full.begin()), std::make_move_iterator(middle));
        tail.assign(std::make_move_iterator(middle), std::make_move_iterator(full.end()));
        full = std::move(head);
        m_lasts[piece] = full.back();
        m_lasts.insert(m_lasts.begin() + qsizetype(piece) + 1, tail.back());
        m_pieces.insert(m_pieces.begin() + qsizetype(piece) + 1, std::move(tail));
        m_starts.insert(m_starts.begin() + qsizetype(piece) + 1, m_starts[piece] + kPiece);
    }

    std::pair<size_t, size_t> locate(size_t index) const
    {
        const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), index);
        const size_t piece = size_t(it - m_starts.begin()) - 1;
        return {piece, index - m_starts[piece]};
    }

    std::vector<std::vector<T>> m_pieces;
    std::vector<size_t> m_starts;
    // Each piece's last value side by side, so that a search passes over pieces in one array.
    std::vector<T> m_lasts;
    size_t m_size = 0;
};

// A slot of the shared object as the last sync placed its participant.
struct Slot
{
    QString name;
    // The lists hold the record while they match the order; here it is only compared. Null
    // for a slot that holds no participant.
    const User *record = nullptr;
    quint32 keyOffset = 0; // of the name's collation key, the others only
    quint32 keySize = 0;
    quint32 nameId = 0; // the slot's name in the name pool, the others only
    bool hand = false;
    bool front = false;  // managers and askers, at the head of users
    bool lector = false; // also in lectors
};

// A slot's name with its hash, made once: the data and the order find the slot by it.
struct SlotName
{
    explicit SlotName(const QString &text)
        : name(text)
        , hash(support::SlotTable<Slot>::hashOf(text))
    {}
    QString name;
    size_t hash;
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
    // The shared object whose data the lists show; null also for syncs nobody sent.
    QPointer<QObject> source;
    bool fromSource = false;
    // The own user and id whose asking the last rebuild copied.
    UserPtr own;
    QString ownId;
    // Every slot: as the rebuild read them, in the order of their names; once changes come
    // slot by slot, by name, so that a change finds its slot without a search.
    std::vector<Slot> inOrder;
    support::SlotTable<Slot> byName;
    int empty = 0;                    // slots that hold no participant
    Pieces<OrderKey> otherKeys;       // of users' entries past the front, in their order
    std::vector<QString> frontNames;  // of users' front entries: the slots' names, last first
    std::vector<QString> lectorNames; // of lectors' entries, in their order
    std::vector<QString> namePool;    // the others' slot names, by OrderKey::slot
    std::vector<quint32> freeNames;   // places of namePool free again
    int frontCount = 0;

    quint32 poolName(const QString &name)
    {
        if (freeNames.empty()) {
            namePool.push_back(name);
            return quint32(namePool.size() - 1);
        }
        const quint32 id = freeNames.back();
        freeNames.pop_back();
        namePool[id] = name;
        return id;
    }
    void releaseName(quint32 id)
    {
        namePool[id] = QString();
        freeNames.push_back(id);
    }

    int compare(const OrderKey &a, const OrderKey &b) const
    {
        if (a.hand != b.hand)
            return a.hand ? -1 : 1;
        if (const int c = ::compare(a.name, b.name, keys.constData()))
            return c;
        const QString &x = namePool[a.slot], &y = namePool[b.slot];
        return x < y ? -1 : (y < x ? 1 : 0);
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
        return {collationKeyAt(keys.constData(), slot.keyOffset, slot.keySize), slot.nameId, slot.hand};
    }

    size_t slotCount() const { return inOrder.size() + size_t(byName.size()); }

    void indexByName()
    {
        if (inOrder.empty())
            return;
        byName.reserve(qsizetype(inOrder.size()));
        for (Slot &slot : inOrder) {
            const QString name = slot.name;
            byName.exchange(name, std::move(slot));
        }
        inOrder = {};
    }

    // Takes the slots out for a rebuild to reuse their names, while they are in their order.
    std::vector<Slot> reset()
    {
        otherKeys.clear();
        frontNames.clear();
        lectorNames.clear();
        namePool.clear();
        freeNames.clear();
        keys.resize(0);
        keysInUse = 0;
        frontCount = 0;
        empty = 0;
        byName = {};
        return std::exchange(inOrder, {});
    }

    // The lists show the data that the source's earlier syncs gave, as this order left them,
    // with the asking of the same own user: only then does a change list say all that changed.
    bool matches(const DataLocator *model, const QObject *from) const
    {
        const UserPtr user = model->user();
        const size_t participants = slotCount() - size_t(empty);
        return users && lectors && users == model->users() && lectors == model->lectors()
            && fromSource == (from != nullptr) && source.data() == from && own == user
            && (!user || user->ID == ownId) && users->length() == qsizetype(participants)
            && otherKeys.size() == participants - size_t(frontCount)
            && frontNames.size() == size_t(frontCount) && lectors->length() == qsizetype(lectorNames.size());
    }

    // Names replaced since the last rebuild have left more key bytes than are in use.
    bool keysMostlyStale() const { return keys.size() > 4096 && keys.size() > 2 * keysInUse; }

    const Slot *find(const SlotName &name) const
    {
        const auto *slot = byName.find(name.name, name.hash);
        return slot ? &slot->value : nullptr;
    }

    const OrderKey &keyAt(int index) const { return otherKeys[size_t(index - frontCount)]; }

    static const User *userAt(const BindableList *list, int index)
    {
        return vo::cast<User>(list->itemAt(index)).data();
    }

    // Index of the slot's participant among the others: its key is unique, slot name included.
    int indexOfOther(const Slot &slot) const
    {
        const OrderKey key = orderKeyOf(slot);
        const int at = frontCount
            + int(otherKeys.partitionPoint([&](const OrderKey &k) { return less(k, key); }));
        return at < users->length() && keyAt(at).slot == slot.nameId && userAt(users, at) == slot.record ? at
                                                                                                         : -1;
    }

    int insertionIndex(const OrderKey &key) const
    {
        return frontCount + int(otherKeys.partitionPoint([&](const OrderKey &k) { return !less(key, k); }));
    }

    // Front entries stand in the reverse of their slots' order, lecturers in their order.
    size_t frontIndex(const QString &name) const
    {
        return size_t(std::lower_bound(frontNames.begin(), frontNames.end(), name, std::greater<QString>())
                      - frontNames.begin());
    }
    size_t lectorIndex(const QString &name) const
    {
        return size_t(std::lower_bound(lectorNames.begin(), lectorNames.end(), name) - lectorNames.begin());
    }

    // Takes the slot's participant out of the lists; false when the lists are not as this
    // order left them.
    bool unplace(const Slot &slot)
    {
        int at = -1;
        if (slot.front) {
            const size_t f = frontIndex(slot.name);
            if (f < frontNames.size() && frontNames[f] == slot.name && userAt(users, int(f)) == slot.record)
                at = int(f);
        } else {
            at = indexOfOther(slot);
        }
        if (at < 0)
            return false;
        if (slot.lector) {
            const size_t l = lectorIndex(slot.name);
            if (l >= lectorNames.size() || lectorNames[l] != slot.name
                || userAt(lectors, int(l)) != slot.record)
                return false;
            lectors->removeItemAt(int(l));
            lectorNames.erase(lectorNames.begin() + qsizetype(l));
        }
        users->removeItemAt(at);
        if (slot.front) {
            frontNames.erase(frontNames.begin() + at);
            --frontCount;
        } else {
            otherKeys.erase(size_t(at - frontCount));
            keysInUse -= slot.keySize;
            releaseName(slot.nameId);
        }
        return true;
    }

    // Puts the participant where a rebuild would.
    Slot place(const QString &name, const UserPtr &record)
    {
        Slot slot;
        slot.name = name;
        slot.record = record.data();
        slot.front = standsInFront(*record);
        slot.lector = isLector(*record);
        if (slot.front) {
            const size_t f = frontIndex(name);
            users->addItemAt(vo::toVariant(record), int(f));
            frontNames.insert(frontNames.begin() + qsizetype(f), name);
            ++frontCount;
        } else {
            const OrderKey key{keyOf(*record), poolName(name), record->emotion == 1};
            slot.nameId = key.slot;
            slot.keyOffset = key.name.offset;
            slot.keySize = key.name.size;
            slot.hand = key.hand;
            const int at = insertionIndex(key);
            users->addItemAt(vo::toVariant(record), at);
            otherKeys.insert(size_t(at - frontCount), key);
        }
        if (slot.lector) {
            const size_t l = lectorIndex(name);
            lectors->addItemAt(vo::toVariant(record), int(l));
            lectorNames.insert(lectorNames.begin() + qsizetype(l), name);
        }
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

// The asking of the own user's slots, in the order a rebuild visits them.
void copyOwnAsking(const UserPtr &own, const SlotMap &usersData)
{
    for (const SlotMap::Slot &slot : usersData) {
        UserPtr held;
        if (const User *record = userIn(slot.value, held))
            copyAsking(own, *record);
    }
}

// The slot's name and value, as soon as the slot is found: only their addresses are taken.
void prefetchSlot(const SlotMap::Slot &slot)
{
    __builtin_prefetch(&slot.name);
    __builtin_prefetch(&slot.value);
}

// Once its slot is near: the lines of the record that the rebuild reads: its start, the flags
// beside the ID, the name and the emotion, and the counts that a copy of the record's entry
// changes (a record made by QSharedPointer::create has them just before it). Only addresses:
// the record is not read here.
void prefetchRecord(const SlotMap::Slot &slot)
{
    static const std::array<quintptr, 3> lines = [] {
        const User probe;
        const auto base = reinterpret_cast<quintptr>(static_cast<const VO *>(&probe));
        return std::array<quintptr, 3>{reinterpret_cast<quintptr>(&probe.ID) - base,
                                       reinterpret_cast<quintptr>(&probe.username) - base,
                                       reinterpret_cast<quintptr>(&probe.emotion) - base};
    }();
    const VO *record = recordIn(slot.value);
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

// The slots in their names' order, each found a number of slots before it is read. The slots
// lie in memory in the order they came, not in name order: reading the next one waits on
// memory unless it was asked for when the slot before it was found, and its record is read
// only once its slot is near.
class SlotWalk
{
public:
    explicit SlotWalk(const SlotMap &data)
        : m_ahead(data.begin())
        , m_end(data.end())
    {
        for (size_t i = 0; i < kFound; ++i)
            find();
    }

    bool atEnd() const { return m_read == m_found; }

    const SlotMap::Slot &next()
    {
        if (m_read + kAhead < m_found)
            prefetchRecord(at(m_read + kAhead));
        if (m_read + kAhead / 2 < m_found)
            prefetchName(at(m_read + kAhead / 2).value);
        const SlotMap::Slot &slot = at(m_read++);
        find();
        return slot;
    }

private:
    static constexpr size_t kFound = 2 * kAhead;

    const SlotMap::Slot &at(size_t i) const { return *m_ring[i % kFound]; }

    void find()
    {
        if (m_ahead == m_end)
            return;
        const SlotMap::Slot &slot = *m_ahead;
        ++m_ahead;
        prefetchSlot(slot);
        m_ring[m_found++ % kFound] = &slot;
    }

    SlotMap::const_iterator m_ahead;
    const SlotMap::const_iterator m_end;
    std::array<const SlotMap::Slot *, kFound> m_ring{};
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
    std::vector<quint32> slotNames; // in the name pool
    bool hand = false;
};

// One entry of a change list: the slot's name and where the data holds it now (end: gone).
struct SlotChange
{
    SlotName name;
    const SlotMap::Slot *now = nullptr;
    // The slot before any change of the list was applied; null for a new one.
    const Slot *was = nullptr;
};

// Whether the change list can be applied to the lists as they are: no clear, and the slots the
// changes leave are the slots of the data. Nothing is changed here; `changes` gets the list's
// slots in its order, `touchesOwn` whether one of them names the own user before or after.
bool appliesWhole(const ParticipantOrder &o, const SlotMap &usersData, const QVariantList &changeList,
                  const UserPtr &own, std::vector<SlotChange> &changes, bool &touchesOwn)
{
    static const QString kCode = QStringLiteral("code"), kName = QStringLiteral("name");
    qsizetype count = qsizetype(o.slotCount());
    QSet<QString> seen;
    changes.reserve(size_t(changeList.size()));
    for (const QVariant &entry : changeList) {
        const QVariantMap change = entry.toMap();
        if (change.value(kCode).toString() == QLatin1String("clear"))
            return false;
        const QString name = change.value(kName).toString();
        SlotName slotName(name);
        const SlotMap::Slot *now = usersData.find(name, slotName.hash);
        SlotChange c{std::move(slotName), now};
        c.was = o.find(c.name);
        changes.push_back(c);
        if (changeList.size() > 1) {
            if (seen.contains(name))
                continue;
            seen.insert(name);
        }
        const bool present = c.now != nullptr;
        count += qsizetype(present) - qsizetype(c.was != nullptr);
        if (own) {
            const User *before = c.was ? c.was->record : nullptr;
            UserPtr held;
            const User *after = present ? userIn(c.now->value, held) : nullptr;
            touchesOwn |= (before && before->ID == own->ID) || (after && after->ID == own->ID);
        }
    }
    return count == usersData.size();
}

} // namespace

void UsersSyncCommand::execute(UsersSyncEvent &event)
{
    auto *sync = &event;
    if (sync->changeList.isEmpty() || !apply(sync->usersData, sync->changeList, sync->source))
        rebuild(sync->usersData, sync->source);
}

bool UsersSyncCommand::apply(const SlotMap &usersData, const QVariantList &changeList, const QObject *source)
{
    DataLocator *model = DataLocator::getInstance();
    ParticipantOrder &o = order();
    const UserPtr own = model->user();
    std::vector<SlotChange> changes;
    if (!o.matches(model, source) || worthARebuild(changeList.size(), qsizetype(o.slotCount()))
        || o.keysMostlyStale())
        return false;
    o.indexByName();
    bool touchesOwn = false;
    if (!appliesWhole(o, usersData, changeList, own, changes, touchesOwn))
        return false;
    // As a rebuild does: the views see each list once it is complete.
    o.users->disableAutoUpdate();
    o.lectors->disableAutoUpdate();
    bool consistent = true;
    for (const SlotChange &c : changes) {
        const QString &name = c.name.name;
        const auto now = c.now;
        // One change: what the check found still holds.
        const Slot *was = changes.size() == 1 ? c.was : o.find(c.name);
        if (was) {
            if (was->record && !o.unplace(*was)) {
                consistent = false;
                break;
            }
            if (!was->record)
                --o.empty;
        }
        if (!now) {
            if (was)
                o.byName.take(name, c.name.hash);
            continue;
        }
        Slot placed;
        if (UserPtr record = vo::cast<User>(now->value)) {
            placed = o.place(name, record);
        } else {
            placed.name = name; // a slot that holds no participant
            ++o.empty;
        }
        o.byName.exchange(name, c.name.hash, std::move(placed));
    }
    if (!consistent) {
        // Lists changed behind the order's back: rebuild them inside the same hold.
        QPointer<BindableList> users = o.users, lectors = o.lectors;
        rebuild(usersData, source);
        if (users)
            users->enableAutoUpdate(BindableList::Release::AsReset);
        if (lectors)
            lectors->enableAutoUpdate(BindableList::Release::AsReset);
        return true;
    }
    if (touchesOwn)
        copyOwnAsking(own, usersData);
    o.users->enableAutoUpdate(BindableList::Release::AsChanges);
    o.lectors->enableAutoUpdate(BindableList::Release::AsChanges);
    return true;
}

void UsersSyncCommand::rebuild(const SlotMap &usersData, const QObject *source)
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
    o.source = const_cast<QObject *>(source);
    o.fromSource = source != nullptr;
    o.own = model->user();
    o.ownId = o.own ? o.own->ID : QString();
    o.namePool.reserve(size_t(usersData.size()));
    o.inOrder.reserve(size_t(usersData.size()));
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
        const SlotMap::Slot &visited = walk.next();
        UserPtr held;
        const User *record = userIn(visited.value, held);
        Slot slot;
        slot.name = previous.take(visited.name);
        if (!record) {
            // a slot that holds no participant
            ++o.empty;
            o.inOrder.push_back(std::move(slot));
            continue;
        }
        copyAsking(own, *record);
        slot.record = record;
        if (standsInFront(*record)) {
            slot.front = true;
            front.prepend(entryFor(visited.value, held));
            o.frontNames.push_back(slot.name);
            if (isLector(*record)) {
                slot.lector = true;
                lectorList.append(front.constFirst());
                o.lectorNames.push_back(slot.name);
            }
        } else {
            const CollationKey key = o.keyOf(*record);
            slot.keyOffset = key.offset;
            slot.keySize = key.size;
            slot.hand = record->emotion == 1;
            Others &kind = slot.hand ? hands : rest;
            kind.keys.push_back(key);
            kind.entries.push_back(entryFor(visited.value, held));
            slot.nameId = o.poolName(slot.name);
            kind.slotNames.push_back(slot.nameId);
        }
        o.inOrder.push_back(std::move(slot));
    }
    o.frontCount = int(front.size());
    std::reverse(o.frontNames.begin(), o.frontNames.end());

    const size_t others = hands.keys.size() + rest.keys.size();
    front.reserve(front.size() + qsizetype(others));
    for (Others *kind : {&hands, &rest}) {
        const std::vector<quint32> sorted = sortedByKey(kind->keys.data(), kind->keys.size(),
                                                        o.keys.constData());
        for (size_t i = 0; i < sorted.size(); ++i) {
            if (i + kAhead < sorted.size())
                __builtin_prefetch(&kind->entries[sorted[i + kAhead]]);
            front.append(std::move(kind->entries[sorted[i]]));
            o.otherKeys.push_back({kind->keys[sorted[i]], kind->slotNames[sorted[i]], kind->hand});
        }
    }

    users->setSource(front);
    lectors->setSource(lectorList);
    users->enableAutoUpdate(BindableList::Release::AsReset);
    lectors->enableAutoUpdate(BindableList::Release::AsReset);
}
