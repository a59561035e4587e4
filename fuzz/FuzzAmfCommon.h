// The round trip the AMF fuzz targets run: arbitrary bytes are decoded with records through a
// registry that remembers what it created; whatever decodes is written again and must decode
// again, and once everything is gone no record may be left alive.
#pragma once

#include "amf/Amf.h"

#include <cstddef>
#include <cstdint>

namespace fuzzamf {

// Counts the nodes of a value, stopping at `budget`: references let a short input stand for
// a tree far larger than itself, which only re-encoding would unfold.
inline qsizetype weight(const amf::ClassRegistry &reg, const QVariant &v, qsizetype budget, int depth = 0)
{
    if (budget <= 0 || depth > 2000)
        return budget + 1;
    qsizetype n = 1;
    auto add = [&](const QVariant &c) { n += weight(reg, c, budget - n, depth + 1); };
    if (!reg.className(v).isEmpty()) {
        for (const QString &name : reg.fieldNames(v)) {
            const QVariant f = reg.field(v, name);
            if (!reg.className(f).isEmpty())
                n += 1; // records are written once, then by reference
            else
                add(f);
            if (n > budget)
                break;
        }
    } else if (v.typeId() == QMetaType::QVariantList) {
        for (const QVariant &i : v.toList()) {
            add(i);
            if (n > budget)
                break;
        }
    } else if (v.typeId() == QMetaType::QVariantMap) {
        for (const QVariant &i : v.toMap()) {
            add(i);
            if (n > budget)
                break;
        }
    } else if (v.typeId() == qMetaTypeId<amf::EcmaArray>()) {
        const auto e = v.value<amf::EcmaArray>();
        add(e.dense);
        for (const auto &kv : e.associative)
            if (n <= budget)
                add(kv.second);
    } else if (v.typeId() == qMetaTypeId<amf::Vector>()) {
        add(v.value<amf::Vector>().items);
    } else if (v.typeId() == qMetaTypeId<amf::Dictionary>()) {
        for (const auto &kv : v.value<amf::Dictionary>().entries) {
            if (n > budget)
                break;
            add(kv.first);
            add(kv.second);
        }
    }
    return n;
}

// Decodes with records through `reg`, then writes what decoded and reads it again.
template <typename Read, typename Write>
void decodeAndEncodeAgain(const amf::ClassRegistry &reg, const uint8_t *data, size_t size, Read read,
                          Write write)
{
    amf::Limits limits;
    limits.maxItems = 1 << 16;
    amf::Reader r(QByteArrayView(data, qsizetype(size)), &reg, limits);
    QVariantList values;
    while (!r.atEnd() && values.size() < 64) {
        const auto v = (r.*read)();
        if (!v)
            break;
        values.append(*v);
    }
    if (r.hasError() && r.error().offset < 0)
        __builtin_trap(); // every error names where it happened

    qsizetype total = 0;
    for (const QVariant &v : std::as_const(values))
        total += weight(reg, v, 20000 - total);
    if (total <= 20000) {
        amf::Writer w(&reg);
        for (const QVariant &v : std::as_const(values))
            (w.*write)(v);
        amf::Limits relaxed = limits;
        relaxed.maxDepth = 1 << 20; // shared parts are written out in full
        amf::Reader again(w.data(), &reg, relaxed);
        for (qsizetype i = 0; i < values.size(); ++i)
            if (!(again.*read)())
                __builtin_trap(); // what we write we must read
        (void)amf::describe(values, &reg);
    }
}

// One fuzz input through `read` (a Reader member such as &amf::Reader::readAmf0) and `write`
// (the matching Writer member). `reg` has stillAlive(): the records it made since the last
// call that are still alive.
template <typename Registry, typename Read, typename Write>
int roundTrip(Registry &reg, const uint8_t *data, size_t size, Read read, Write write)
{
    decodeAndEncodeAgain(reg, data, size, read, write);
    // The readers and every value are gone: a record still alive leaked through a cycle.
    if (reg.stillAlive() != 0)
        __builtin_trap();
    return 0;
}
} // namespace fuzzamf
