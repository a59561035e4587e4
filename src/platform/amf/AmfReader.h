#pragma once

// The reader's state and its small inline steps, shared by its AMF0 and AMF3 halves;
// internal to the library.
#include "AmfWire.h"

#include "support/ByteCursor.h"

#include <QList>

#include <cstring>
#include <deque>

namespace amf {

using namespace wire;

struct Reader::Private
{
    support::ByteCursor in{QByteArrayView()};
    const ClassRegistry *registry = nullptr;
    Limits limits;

    bool failed = false;
    Error error;
    int depth = 0;
    qsizetype decoded = 0;    // see Reader::decodedSize()
    qsizetype valueStart = 0; // start and marker of the innermost value being read
    int valueMarker = -1;

    QList<QString> strings;
    QList<QVariant> objects;
    std::deque<Traits> traits; // keeps its elements in place as it grows: objects read from them
    QList<QVariant> amf0Objects;

    qsizetype left() const { return in.left(); }

    bool fail(const QString &message, const char *kind = support::kMalformed)
    {
        if (!failed) {
            failed = true;
            error.kind = kind;
            error.reason = message;
            error.offset = valueStart;
            error.marker = valueMarker;
        }
        return false;
    }

    bool need(qsizetype n, const char *what)
    {
        if (!in.need(n)) [[unlikely]]
            return failShort(n, what);
        return true;
    }
    Q_NEVER_INLINE bool failShort(qsizetype n, const char *what)
    {
        return fail(QStringLiteral("%1 of %2 bytes runs past the end (%3 bytes left)")
                        .arg(QLatin1String(what))
                        .arg(n)
                        .arg(left()),
                    support::kTruncated);
    }

    // A count read from the wire, checked against the limits and the bytes left (each
    // element takes at least minBytes) before anything is allocated.
    bool checkCount(quint64 n, qsizetype minBytes, const char *what)
    {
        if (n > quint64(limits.maxItems))
            return fail(QStringLiteral("%1 claims %2 elements (limit %3)")
                            .arg(QLatin1String(what))
                            .arg(n)
                            .arg(limits.maxItems),
                        support::kOverLimit);
        if (minBytes > 0 && n > quint64(left() / minBytes))
            return fail(QStringLiteral("%1 claims %2 elements, only %3 bytes left")
                            .arg(QLatin1String(what))
                            .arg(n)
                            .arg(left()),
                        support::kOverLimit);
        return true;
    }

    // The outcome of a read of n bytes of the input; a short one fails with what it was.
    bool took(bool ok, qsizetype n, const char *what)
    {
        if (ok) [[likely]]
            return true;
        failShort(n, what);
        return false;
    }
    bool u8(quint8 &v) { return took(in.u8(v), 1, "byte"); }
    bool u16(quint16 &v) { return took(in.u16(v), 2, "16-bit integer"); }
    bool u32(quint32 &v) { return took(in.u32(v), 4, "32-bit integer"); }
    bool f64(double &v)
    {
        quint64 bits;
        if (!took(in.u64(bits), 8, "double"))
            return false;
        std::memcpy(&v, &bits, 8);
        return true;
    }
    // n bytes as a view into the input.
    bool bytes(qsizetype n, QByteArrayView &out, const char *what) { return took(in.bytes(n, out), n, what); }
    bool u29(quint32 &v)
    {
        quint32 r = 0;
        for (int i = 0; i < 4; ++i) {
            quint8 b;
            if (!u8(b))
                return false;
            if (i == 3)
                return v = (r << 8) | b, true;
            r = (r << 7) | (b & 0x7f);
            if (!(b & 0x80))
                return v = r, true;
        }
        return false;
    }
    bool utf8(qsizetype len, QString &s, const char *what)
    {
        QByteArrayView b;
        if (!bytes(len, b, what))
            return false;
        s = len ? QString::fromUtf8(b) : emptyString();
        decoded += 2 * s.size();
        return true;
    }

    struct Nest
    {
        Private *p;
        bool ok;
        explicit Nest(Private *p)
            : p(p)
            , ok(++p->depth <= p->limits.maxDepth)
        {
            if (!ok)
                p->fail(QStringLiteral("nesting deeper than %1").arg(p->limits.maxDepth),
                        support::kOverLimit);
        }
        ~Nest() { --p->depth; }
    };

    void resetAmf3()
    {
        strings.clear();
        objects.clear();
        traits.clear();
    }

    // One value: its marker, then its body read by Body, with the value's start and marker
    // kept for an error inside it.
    template <bool (Private::*Body)(quint8, QVariant &)>
    bool value(QVariant &out)
    {
        const qsizetype savedStart = valueStart;
        const int savedMarker = valueMarker;
        valueStart = in.position();
        valueMarker = -1;
        quint8 m;
        if (!u8(m))
            return false;
        valueMarker = m;
        decoded += kValueCost;
        Nest nest(this);
        if (!nest.ok)
            return false;
        if (!(this->*Body)(m, out))
            return false;
        valueStart = savedStart;
        valueMarker = savedMarker;
        return true;
    }

    // One top-level value read by Value; the error, also of one before.
    template <bool (Private::*Value)(QVariant &)>
    support::Expected<QVariant, Error> top()
    {
        if (failed)
            return error;
        depth = 0;
        QVariant v;
        if (!(this->*Value)(v))
            return error;
        return v;
    }

    // Name-value pairs up to the empty name (names read by Key, values by Value), handed to
    // put(); `what` names them in the error for too many.
    template <bool (Private::*Key)(QString &), bool (Private::*Value)(QVariant &), typename Put>
    bool members(const char *what, Put put)
    {
        for (quint64 count = 1;; ++count) {
            QString name;
            if (!(this->*Key)(name))
                return false;
            if (name.isEmpty())
                return true;
            if (!checkCount(count, 0, what))
                return false;
            QVariant v;
            if (!(this->*Value)(v))
                return false;
            put(name, v);
        }
    }

    // The target of an object's members: a new record of a registered class, else a map.
    struct ObjectSink
    {
        const ClassRegistry *registry;
        // Of a record made from a bound class; declared before record, whose creation sets it.
        const void *identity = nullptr;
        QVariant record;
        QVariantMap map;

        qsizetype &decoded;

        ObjectSink(const ClassRegistry *registry, const QString &className, qsizetype &decoded,
                   const void *boundClass = nullptr)
            : registry(registry)
            , record(boundClass                             ? registry->create(boundClass, identity)
                         : registry && !className.isEmpty() ? registry->create(className)
                                                            : QVariant())
            , decoded(decoded)
        {
            decoded += record.isValid() ? kRecordCost : kContainerCost;
        }
        void put(const QString &name, const QVariant &v)
        {
            if (record.isValid()) {
                registry->setField(record, name, v);
            } else {
                map.insert(name, v);
                decoded += kMemberCost;
            }
        }
        QVariant result() && { return record.isValid() ? std::move(record) : QVariant(std::move(map)); }
    };

    // --- AMF3 ---------------------------------------------------------------------------

    bool string3(QString &s);

    // A string as the string table holds it (the empty string is never sent by reference and
    // never held there): valid until the next string is read.
    bool stringRef3(const QString *&s);

    enum Header { Failed, Reference, Inline };

    // Reads the U29 of a referencable value: for a reference, `out` takes the value referred
    // to; an inline value leaves the rest of the U29 (h >> 1) in `value`.
    Header header3(quint32 &value, QVariant &out);

    // A slot in the object table for a value still being read: a reference to it reads as null
    // until the value is complete and stored there (every complete value is a valid variant).
    qsizetype openSlot();

    bool value3(QVariant &out) { return value<&Private::body3>(out); }

    bool body3(quint8 m, QVariant &out);

    bool array3(QVariant &out);

    bool object3(QVariant &out);

    // The registry's bindings for the sealed members of a class it knows. Bound members are
    // written once each into a record just made, so traits that name a member twice are read
    // by name.
    void bindTraits(Traits &t) const;

    // One sealed member straight into its bound field: the common wire types of the field's
    // type without a QVariant, anything else decoded as a value and converted by the registry.
    bool boundMember3(const void *record, const FieldBinding &b, const QString &name, ObjectSink &obj);

    // A null into a scalar field as setValue() would convert it: no text, false, zero, NaN.
    bool boundNull(const void *record, const FieldBinding &b) const;

    bool vector3(quint8 m, QVariant &out);

    template <typename T>
    bool items32(quint32 n, Vector &vec, const char *what);

    bool dictionary3(QVariant &out);

    // --- AMF0 ---------------------------------------------------------------------------

    bool key0(QString &s);

    // Members up to the empty name and the object-end marker, handed to put().
    template <typename Put>
    bool members0(Put put);

    bool value0(QVariant &out) { return value<&Private::body0>(out); }

    bool body0(quint8 m, QVariant &out);
    bool object0(QVariant &out);
    bool typedObject0(QVariant &out);
    bool ecmaArray0(QVariant &out);
    bool strictArray0(QVariant &out);
};

} // namespace amf
