#pragma once

// Named values, such as the slots of a shared object. A slot is found by its name through a
// hash index whose buckets keep part of each hash, so that a probe reads the slot itself only
// when the hashes agree; the slots are visited in the order of their names, as a QVariantMap
// visits them. The slots lie in blocks of many, with no allocation of their own besides their
// name and value; copies share the slots until one of them changes.
#include <QSharedData>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <algorithm>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace support {

template <class T>
class SlotTable
{
    struct Data;

public:
    struct Slot
    {
        QString name;
        T value;
        size_t hash = 0;
    };

    // The hash a slot of that name has, for callers that look the same name up more than once.
    static size_t hashOf(const QString &name) { return qHash(name, QHashSeed::globalSeed()); }

    SlotTable() = default;
    // The slots of a map, for callers that hold their data as one.
    SlotTable(const QVariantMap &map) // NOLINT(google-explicit-constructor)
        requires std::is_same_v<T, QVariant>
    {
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            insert(it.key(), it.value());
    }

    qsizetype size() const { return d ? qsizetype(d->count) : 0; }
    bool isEmpty() const { return size() == 0; }

    // Null when no slot has that name; valid until a slot comes or goes.
    const Slot *find(const QString &name) const { return find(name, hashOf(name)); }
    const Slot *find(const QString &name, size_t hash) const
    {
        if (isEmpty())
            return nullptr;
        const qsizetype at = d->bucketOf(name, hash);
        return at < 0 ? nullptr : &d->at(d->slotIn(at));
    }
    bool contains(const QString &name) const { return find(name) != nullptr; }
    T value(const QString &name) const
    {
        const Slot *slot = find(name);
        return slot ? slot->value : T();
    }

    void reserve(qsizetype count)
    {
        Data &data = detached();
        data.blocks.reserve(size_t(count) / Data::kBlock + 1);
        while (data.buckets.size() < 2 * size_t(count))
            data.grow();
    }

    // Sets the slot and returns what it held (a default value for a new slot).
    T exchange(const QString &name, T value) { return exchange(name, hashOf(name), std::move(value)); }
    T exchange(const QString &name, size_t hash, T value)
    {
        Data &data = detached();
        const qsizetype at = data.bucketOf(name, hash);
        if (at >= 0)
            return std::exchange(data.at(data.slotIn(at)).value, std::move(value));
        data.add(Slot{name, std::move(value), hash});
        return {};
    }
    void insert(const QString &name, const T &value) { exchange(name, value); }

    // Removes the slot and returns what it held (a default value when there was none).
    T take(const QString &name) { return take(name, hashOf(name)); }
    T take(const QString &name, size_t hash)
    {
        if (isEmpty())
            return {};
        if (d.constData()->bucketOf(name, hash) < 0)
            return {};
        Data &data = detached();
        return data.remove(data.bucketOf(name, hash));
    }
    void clear() { d.reset(); }

    // The slots in the order of their names; the order is made once after slots came or went.
    class const_iterator
    {
    public:
        const Slot &operator*() const { return m_data->at(*m_at); }
        const Slot *operator->() const { return &**this; }
        const_iterator &operator++()
        {
            ++m_at;
            return *this;
        }
        friend bool operator==(const const_iterator &a, const const_iterator &b) { return a.m_at == b.m_at; }

    private:
        friend class SlotTable;
        const_iterator(const Data *data, const quint32 *at)
            : m_data(data)
            , m_at(at)
        {}
        const Data *m_data;
        const quint32 *m_at;
    };
    const_iterator begin() const
    {
        if (isEmpty())
            return {nullptr, nullptr};
        const std::vector<quint32> &order = d->ordered();
        return {d.constData(), order.data()};
    }
    const_iterator end() const
    {
        if (isEmpty())
            return {nullptr, nullptr};
        const std::vector<quint32> &order = d->ordered();
        return {d.constData(), order.data() + order.size()};
    }

    QVariantMap toMap() const requires std::is_same_v<T, QVariant>
    {
        QVariantMap map;
        for (const Slot &slot : *this)
            map.insert(slot.name, slot.value);
        return map;
    }

    friend bool operator==(const SlotTable &a, const SlotTable &b)
    {
        if (a.size() != b.size())
            return false;
        for (const Slot &slot : a) {
            const Slot *other = b.find(slot.name);
            if (!other || other->value != slot.value)
                return false;
        }
        return true;
    }

private:
    // A bucket holds a slot's place plus one (0: empty) in its low half and the low half of
    // the slot's hash in its high half: probing and growing read the buckets only.
    struct Data : QSharedData
    {
        // The slots in blocks that never move once made: growing moves no slot.
        static constexpr quint32 kBlock = 256;
        std::vector<std::unique_ptr<Slot[]>> blocks;
        quint32 count = 0;
        std::vector<quint64> buckets;
        // Places of the slots by name, made when asked for: out of date once its size is not the
        // slots' count, or when a slot came after some went, which empties it.
        mutable std::vector<quint32> order;

        Data() = default;
        Data(const Data &other)
            : QSharedData(other)
            , count(other.count)
            , buckets(other.buckets)
            , order(other.order)
        {
            blocks.reserve(other.blocks.size());
            for (quint32 first = 0; first < count; first += kBlock) {
                blocks.push_back(std::make_unique<Slot[]>(kBlock));
                std::copy_n(other.blocks[first / kBlock].get(), std::min(kBlock, count - first),
                            blocks.back().get());
            }
        }

        Slot &at(quint32 i) { return blocks[i / kBlock][i % kBlock]; }
        const Slot &at(quint32 i) const { return blocks[i / kBlock][i % kBlock]; }

        size_t mask() const { return buckets.size() - 1; }
        static quint32 tagOf(size_t hash) { return quint32(hash); }
        static quint32 tagIn(quint64 bucket) { return quint32(bucket >> 32); }
        quint32 slotIn(qsizetype at) const { return quint32(buckets[size_t(at)]) - 1; }

        qsizetype bucketOf(const QString &name, size_t hash) const
        {
            if (buckets.empty())
                return -1;
            const quint32 tag = tagOf(hash);
            for (size_t probe = hash & mask();; probe = (probe + 1) & mask()) {
                const quint64 bucket = buckets[probe];
                if (!bucket)
                    return -1;
                if (tagIn(bucket) == tag) {
                    const Slot &slot = at(quint32(bucket) - 1);
                    if (slot.hash == hash && slot.name == name)
                        return qsizetype(probe);
                }
            }
        }

        void place(quint32 tag, quint32 slot)
        {
            size_t probe = tag & mask();
            while (buckets[probe])
                probe = (probe + 1) & mask();
            buckets[probe] = (quint64(tag) << 32) | (slot + 1);
        }

        // At most half the buckets are in use.
        void grow()
        {
            std::vector<quint64> old(std::max<size_t>(16, 2 * buckets.size()), 0);
            old.swap(buckets);
            for (const quint64 bucket : old)
                if (bucket)
                    place(tagIn(bucket), quint32(bucket) - 1);
        }

        void add(Slot &&slot)
        {
            if (2 * (size_t(count) + 1) > buckets.size())
                grow();
            place(tagOf(slot.hash), count);
            if (count / kBlock == blocks.size())
                blocks.push_back(std::make_unique<Slot[]>(kBlock));
            at(count++) = std::move(slot);
            order.clear();
        }

        // Empties the bucket, moving up the buckets after it that probed past it, and puts the
        // last slot in the place of the removed one.
        T remove(qsizetype bucket)
        {
            size_t hole = size_t(bucket);
            const quint32 gone = slotIn(bucket);
            buckets[hole] = 0;
            for (size_t probe = (hole + 1) & mask(); buckets[probe]; probe = (probe + 1) & mask()) {
                const size_t home = tagIn(buckets[probe]) & mask();
                if (((probe - home) & mask()) >= ((probe - hole) & mask())) {
                    buckets[hole] = std::exchange(buckets[probe], 0);
                    hole = probe;
                }
            }
            T value = std::move(at(gone).value);
            const quint32 last = count - 1;
            if (gone != last) {
                size_t moved = tagOf(at(last).hash) & mask();
                while (quint32(buckets[moved]) != last + 1)
                    moved = (moved + 1) & mask();
                buckets[moved] = (buckets[moved] & ~quint64(0xffffffffu)) | (gone + 1);
                at(gone) = std::move(at(last));
            }
            at(last) = Slot();
            if (--count % kBlock == 0)
                blocks.pop_back();
            return value;
        }

        const std::vector<quint32> &ordered() const
        {
            if (order.size() == count)
                return order;
            // The first four code units in one number decide most comparisons without
            // reading the names.
            struct Keyed
            {
                quint64 head;
                quint32 slot;
            };
            std::vector<Keyed> keyed;
            keyed.reserve(count);
            for (quint32 i = 0; i < count; ++i) {
                const QString &name = at(i).name;
                quint64 head = 0;
                for (qsizetype c = 0; c < 4; ++c)
                    head = (head << 16) | (c < name.size() ? name.at(c).unicode() : 0);
                keyed.push_back({head, i});
            }
            std::sort(keyed.begin(), keyed.end(), [this](const Keyed &a, const Keyed &b) {
                if (a.head != b.head)
                    return a.head < b.head;
                return at(a.slot).name < at(b.slot).name;
            });
            order.resize(count);
            for (size_t i = 0; i < keyed.size(); ++i)
                order[i] = keyed[i].slot;
            return order;
        }
    };

    Data &detached()
    {
        if (!d)
            d = new Data;
        return *d; // QSharedDataPointer detaches on non-const access
    }

    QSharedDataPointer<Data> d;
};

using SlotMap = SlotTable<QVariant>;

} // namespace support
