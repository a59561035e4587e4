#include "commands/application/CollationKeys.h"

#include "log/LogState.h"

#include <QtEndian>

#include <unicode/ucol.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

CollationKeys::CollationKeys(const QLocale &locale)
{
    // Keys without a collator are the UTF-8 text in the C locale and empty otherwise, as
    // QCollator's are; its collator is opened by the same name with the same attributes.
    if (locale.language() == QLocale::C) {
        m_codePoints = true;
        return;
    }
    const QByteArray name = locale.bcp47Name().replace(u'-', u'_').toLatin1();
    UErrorCode status = U_ZERO_ERROR;
    m_collator = ucol_open(name.constData(), &status);
    if (U_FAILURE(status)) {
        qCWarning(zvStateLog) << "no collator for" << name << u_errorName(status);
        m_collator = nullptr;
        return;
    }
    const auto set = [this](UColAttribute attribute, UColAttributeValue value) {
        UErrorCode s = U_ZERO_ERROR;
        ucol_setAttribute(m_collator, attribute, value, &s);
        if (U_FAILURE(s))
            qCWarning(zvStateLog) << "collator attribute" << attribute << u_errorName(s);
    };
    set(UCOL_NORMALIZATION_MODE, UCOL_ON);
    set(UCOL_STRENGTH, UCOL_DEFAULT_STRENGTH);
    set(UCOL_NUMERIC_COLLATION, UCOL_OFF);
    set(UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE);
}

CollationKeys::~CollationKeys()
{
    if (m_collator)
        ucol_close(m_collator);
}

namespace {

// Up to 16 bytes from at as two big-endian numbers, zero past size.
void loadHead(quint64 (&head)[2], const char *at, size_t size)
{
    char bytes[sizeof head] = {};
    std::memcpy(bytes, at, std::min(sizeof bytes, size));
    head[0] = qFromBigEndian<quint64>(bytes);
    head[1] = qFromBigEndian<quint64>(bytes + sizeof(quint64));
}

CollationKey keyAt(const QByteArray &keys, qsizetype offset)
{
    return collationKeyAt(keys.constData(), quint32(offset), quint32(keys.size() - offset));
}

} // namespace

CollationKey collationKeyAt(const char *keys, quint32 offset, quint32 size)
{
    CollationKey key;
    key.offset = offset;
    key.size = size;
    loadHead(key.head, keys + offset, size);
    return key;
}

CollationKey CollationKeys::append(QStringView text, QByteArray &keys) const
{
    const qsizetype at = keys.size();
    if (m_codePoints) {
        // QCollator compares these keys as C strings: up to the first NUL.
        const QByteArray utf8 = text.toUtf8();
        keys.append(utf8.constData(), qsizetype(qstrlen(utf8.constData())));
        return keyAt(keys, at);
    }
    if (!m_collator)
        return keyAt(keys, at);
    const auto *chars = reinterpret_cast<const UChar *>(text.utf16());
    const auto length = int32_t(std::min<qsizetype>(text.size(), INT32_MAX));
    // Room for the usual key; a longer one is asked for again at its size.
    qsizetype room = 16 + text.size() + (text.size() >> 2);
    keys.resize(at + room);
    int32_t size = ucol_getSortKey(m_collator, chars, length, reinterpret_cast<uint8_t *>(keys.data() + at),
                                   int32_t(std::min<qsizetype>(room, INT32_MAX)));
    if (size > room) {
        room = size;
        keys.resize(at + room);
        size = ucol_getSortKey(m_collator, chars, length, reinterpret_cast<uint8_t *>(keys.data() + at),
                               int32_t(room));
    }
    keys.truncate(at + std::clamp<qsizetype>(size, 0, room));
    return keyAt(keys, at);
}

int compare(const CollationKey &a, const CollationKey &b, const char *keys)
{
    for (size_t i = 0; i < std::size(a.head); ++i) {
        if (a.head[i] != b.head[i])
            return a.head[i] < b.head[i] ? -1 : 1;
    }
    // Equal heads: the bytes past them decide, then the length.
    constexpr quint32 inlined = sizeof a.head;
    if (a.size > inlined && b.size > inlined) {
        if (const int c = std::memcmp(keys + a.offset + inlined, keys + b.offset + inlined,
                                      std::min(a.size, b.size) - inlined))
            return c;
    }
    return a.size == b.size ? 0 : (a.size < b.size ? -1 : 1);
}

namespace {

// A key being sorted: 16 of its bytes from base on, zero past its end. Keys sorted together
// share their bytes before the depth they are sorted at, and their base.
struct SortItem
{
    quint64 window[2];
    quint32 offset;
    quint32 size;
    quint32 index;
    quint32 base;
};

constexpr quint32 kWindow = sizeof(SortItem::window);
// Below this many keys a group is sorted by comparing them.
constexpr size_t kFewKeys = 24;
// One bucket for the keys that end, then one per byte value.
constexpr size_t kBuckets = 257;

unsigned bucketAt(const SortItem &item, quint32 depth)
{
    if (depth >= item.size)
        return 0;
    const quint32 at = depth - item.base;
    return 1 + unsigned((item.window[at / 8] >> (56 - 8 * (at % 8))) & 0xff);
}

// Items that share their bytes before base, compared from there on.
bool lessFromBase(const SortItem &a, const SortItem &b, const char *keys)
{
    for (size_t i = 0; i < std::size(a.window); ++i) {
        if (a.window[i] != b.window[i])
            return a.window[i] < b.window[i];
    }
    const quint32 past = a.base + kWindow;
    if (a.size > past && b.size > past) {
        if (const int c = std::memcmp(keys + a.offset + past, keys + b.offset + past,
                                      std::min(a.size, b.size) - past))
            return c < 0;
    }
    return a.size < b.size;
}

void insertionSort(SortItem *first, SortItem *last, const char *keys)
{
    for (SortItem *i = first + 1; i < last; ++i) {
        const SortItem item = *i;
        SortItem *j = i;
        for (; j > first && lessFromBase(item, j[-1], keys); --j)
            *j = j[-1];
        *j = item;
    }
}

// How many bytes from depth on all items share within their windows.
quint32 sharedBytes(const SortItem *first, const SortItem *last, quint32 depth)
{
    quint64 differ[2] = {0, 0};
    quint32 shortest = first->size;
    for (const SortItem *i = first; i < last; ++i) {
        differ[0] |= i->window[0] ^ first->window[0];
        differ[1] |= i->window[1] ^ first->window[1];
        shortest = std::min(shortest, i->size);
    }
    const quint32 same = differ[0] ? quint32(std::countl_zero(differ[0]) / 8)
                                   : 8 + (differ[1] ? quint32(std::countl_zero(differ[1]) / 8) : 8);
    // Past the shortest key's end a zero byte is no longer the same as no byte.
    const quint32 end = std::min(first->base + same, std::max(shortest, depth));
    return end > depth ? end - depth : 0;
}

struct Group
{
    size_t first;
    size_t last;
    quint32 depth;
};

} // namespace

std::vector<quint32> sortedByKey(const CollationKey *first, size_t count, const char *keys)
{
    std::vector<SortItem> items(count);
    for (size_t i = 0; i < count; ++i) {
        const CollationKey &key = first[i];
        items[i] = {{key.head[0], key.head[1]}, key.offset, key.size, quint32(i), 0};
    }
    std::vector<SortItem> spare(count);
    // Groups left to sort, on a stack of their own: long shared prefixes make deep groups.
    std::vector<Group> groups;
    groups.push_back({0, count, 0});
    std::array<size_t, kBuckets> counts;
    while (!groups.empty()) {
        Group g = groups.back();
        groups.pop_back();
        SortItem *begin = items.data() + g.first;
        SortItem *end = items.data() + g.last;
        if (g.last - g.first < 2)
            continue;
        if (g.depth - begin->base == kWindow) {
            // The group shares its windows: the next bytes, from the buffer.
            for (SortItem *i = begin; i < end; ++i) {
                loadHead(i->window, keys + i->offset + std::min(g.depth, i->size),
                         i->size > g.depth ? i->size - g.depth : 0);
                i->base = g.depth;
            }
        }
        if (g.last - g.first <= kFewKeys) {
            insertionSort(begin, end, keys);
            continue;
        }
        g.depth += sharedBytes(begin, end, g.depth);
        if (g.depth - begin->base == kWindow) {
            groups.push_back(g);
            continue;
        }
        counts.fill(0);
        for (const SortItem *i = begin; i < end; ++i)
            ++counts[bucketAt(*i, g.depth)];
        // Each bucket's place; the keys that end here are equal and stay in their order.
        std::array<size_t, kBuckets> at;
        size_t next = g.first;
        for (size_t b = 0; b < kBuckets; ++b) {
            at[b] = next;
            if (b > 0 && counts[b] > 1)
                groups.push_back({next, next + counts[b], g.depth + 1});
            next += counts[b];
        }
        for (const SortItem *i = begin; i < end; ++i)
            spare[at[bucketAt(*i, g.depth)]++] = *i;
        std::copy(spare.begin() + qsizetype(g.first), spare.begin() + qsizetype(g.last), begin);
    }
    std::vector<quint32> order(count);
    for (size_t i = 0; i < count; ++i)
        order[i] = items[i].index;
    return order;
}
