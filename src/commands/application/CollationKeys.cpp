#include "commands/application/CollationKeys.h"

#include "log/LogState.h"

#include <QtEndian>

#include <unicode/ucol.h>

#include <algorithm>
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

CollationKey keyAt(const QByteArray &keys, qsizetype offset)
{
    CollationKey key;
    key.offset = quint32(offset);
    key.size = quint32(keys.size() - offset);
    char head[sizeof key.head] = {};
    std::memcpy(head, keys.constData() + offset, std::min(sizeof head, size_t(key.size)));
    key.head[0] = qFromBigEndian<quint64>(head);
    key.head[1] = qFromBigEndian<quint64>(head + sizeof(quint64));
    return key;
}

} // namespace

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
