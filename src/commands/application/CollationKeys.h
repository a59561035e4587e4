#pragma once

#include <QByteArray>
#include <QLocale>
#include <QStringView>
#include <QtGlobal>

#include <vector>

struct UCollator;

// A key in a buffer of keys, with its first 16 bytes inline as two big-endian numbers (zero
// past its end): comparing the numbers compares those bytes, so most compares read no
// further. Offsets, not pointers, so that the buffer may grow.
struct CollationKey
{
    quint64 head[2] = {0, 0};
    quint32 offset = 0;
    quint32 size = 0;
};

// The sort keys of a locale's case-sensitive collation as plain bytes, made as QCollator makes
// them: two texts order as their keys' bytes do. Sorting many texts compares keys instead of
// collating texts, and keys written into one buffer compare without chasing pointers.
class CollationKeys
{
public:
    explicit CollationKeys(const QLocale &locale);
    ~CollationKeys();
    Q_DISABLE_COPY_MOVE(CollationKeys)

    // Writes the key of text at the end of keys and returns it.
    CollationKey append(QStringView text, QByteArray &keys) const;

private:
    UCollator *m_collator = nullptr;
    bool m_codePoints = false; // the C locale: the key is the UTF-8 text up to a NUL
};

// Byte order, a key first before a longer one that starts with it; both are in keys.
int compare(const CollationKey &a, const CollationKey &b, const char *keys);

// The key of size bytes at offset in keys.
CollationKey collationKeyAt(const char *keys, quint32 offset, quint32 size);

// The indices of count keys in compare()'s order, equal keys in the order of their indices. A
// radix sort on the heads that reads keys past a head only where the heads tie: its time
// grows with the key bytes that tell the keys apart, not with the count's logarithm.
std::vector<quint32> sortedByKey(const CollationKey *first, size_t count, const char *keys);
