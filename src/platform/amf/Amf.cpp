#include "Amf.h"

#include <QHash>
#include <QSet>
#include <QTimeZone>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <deque>
#include <limits>

namespace amf {

ClassRegistry::~ClassRegistry() = default;

// Without bindings the reader creates records by class name and sets every member by name; the
// typed setters are never called.
const void *ClassRegistry::bindClass(const QString &) const { return nullptr; }
QVariant ClassRegistry::create(const void *, const void *&identity) const
{
    identity = nullptr;
    return {};
}
FieldBinding ClassRegistry::bind(const QString &, const QString &) const { return {}; }
void ClassRegistry::setBool(const void *, const FieldBinding &, bool) const {}
void ClassRegistry::setInt(const void *, const FieldBinding &, int) const {}
void ClassRegistry::setDouble(const void *, const FieldBinding &, double) const {}
void ClassRegistry::setString(const void *, const FieldBinding &, const QString &) const {}
void ClassRegistry::setValue(const void *, const FieldBinding &, const QVariant &) const {}

QString Error::toString() const
{
    QString s = QStringLiteral("AMF error at offset %1").arg(offset);
    if (marker >= 0)
        s += QStringLiteral(" (marker 0x%1)").arg(marker, 2, 16, QLatin1Char('0'));
    return s + QStringLiteral(": ") + message;
}

namespace {

enum : quint8 {
    A0Number = 0x00,
    A0Boolean,
    A0String,
    A0Object,
    A0MovieClip,
    A0Null,
    A0Undefined,
    A0Reference,
    A0EcmaArray,
    A0ObjectEnd,
    A0StrictArray,
    A0Date,
    A0LongString,
    A0Unsupported,
    A0RecordSet,
    A0XmlDocument,
    A0TypedObject,
    A0SwitchToAmf3
};

enum : quint8 {
    A3Undefined = 0x00,
    A3Null,
    A3False,
    A3True,
    A3Integer,
    A3Double,
    A3String,
    A3XmlDoc,
    A3Date,
    A3Array,
    A3Object,
    A3Xml,
    A3ByteArray,
    A3VectorInt,
    A3VectorUInt,
    A3VectorDouble,
    A3VectorObject,
    A3Dictionary
};

constexpr qint64 kIntMin = -(qint64(1) << 28);
constexpr qint64 kIntMax = (qint64(1) << 28) - 1;
constexpr quint32 kU29Max = (1u << 29) - 1;

const QString &emptyString()
{
    // Decoded empty strings are empty, not null: null stays reserved for the null marker.
    static const QString s = QStringLiteral("");
    return s;
}

int xmlType()
{
    static const int id = qMetaTypeId<Xml>();
    return id;
}
int ecmaType()
{
    static const int id = qMetaTypeId<EcmaArray>();
    return id;
}
int vectorType()
{
    static const int id = qMetaTypeId<Vector>();
    return id;
}
int dictionaryType()
{
    static const int id = qMetaTypeId<Dictionary>();
    return id;
}

QVariant nullValue() { return QVariant::fromValue(nullptr); }

QDateTime dateFromMs(double ms)
{
    if (!std::isfinite(ms) || std::fabs(ms) > 8.64e15)
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC);
}

double msFromDate(const QDateTime &d)
{
    return d.isValid() ? double(d.toMSecsSinceEpoch()) : std::numeric_limits<double>::quiet_NaN();
}

// What decodedSize() counts: a value's variant, a map entry or object member beyond its value,
// an object or container's own allocation, a record (a QObject with its private part).
constexpr qsizetype kValueCost = qsizetype(sizeof(QVariant));
constexpr qsizetype kMemberCost = 48;
constexpr qsizetype kContainerCost = 64;
constexpr qsizetype kRecordCost = 256;

struct Traits
{
    QString className;
    const void *boundClass = nullptr; // the registry's handle of the class, when it binds it
    bool dynamic = false;
    QStringList sealed;
    QList<FieldBinding> bindings; // one per sealed member, or none when the registry binds none
};

} // namespace

// ---------------------------------------------------------------------------------------
// Reader

struct Reader::Private
{
    const uchar *data = nullptr;
    qsizetype size = 0;
    qsizetype pos = 0;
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

    qsizetype left() const { return size - pos; }

    bool fail(const QString &message)
    {
        if (!failed) {
            failed = true;
            error.message = message;
            error.offset = valueStart;
            error.marker = valueMarker;
        }
        return false;
    }

    bool need(qsizetype n, const char *what)
    {
        if (n < 0 || n > left()) [[unlikely]]
            return failShort(n, what);
        return true;
    }
    Q_NEVER_INLINE bool failShort(qsizetype n, const char *what)
    {
        return fail(QStringLiteral("%1 of %2 bytes runs past the end (%3 bytes left)")
                        .arg(QLatin1String(what))
                        .arg(n)
                        .arg(left()));
    }

    // A count read from the wire, checked against the limits and the bytes left (each
    // element takes at least minBytes) before anything is allocated.
    bool checkCount(quint64 n, qsizetype minBytes, const char *what)
    {
        if (n > quint64(limits.maxItems))
            return fail(QStringLiteral("%1 claims %2 elements (limit %3)")
                            .arg(QLatin1String(what))
                            .arg(n)
                            .arg(limits.maxItems));
        if (minBytes > 0 && n > quint64(left() / minBytes))
            return fail(QStringLiteral("%1 claims %2 elements, only %3 bytes left")
                            .arg(QLatin1String(what))
                            .arg(n)
                            .arg(left()));
        return true;
    }

    bool u8(quint8 &v)
    {
        if (!need(1, "byte"))
            return false;
        v = data[pos++];
        return true;
    }
    bool u16(quint16 &v)
    {
        if (!need(2, "16-bit integer"))
            return false;
        v = qFromBigEndian<quint16>(data + pos);
        pos += 2;
        return true;
    }
    bool u32(quint32 &v)
    {
        if (!need(4, "32-bit integer"))
            return false;
        v = qFromBigEndian<quint32>(data + pos);
        pos += 4;
        return true;
    }
    bool f64(double &v)
    {
        if (!need(8, "double"))
            return false;
        const quint64 bits = qFromBigEndian<quint64>(data + pos);
        std::memcpy(&v, &bits, 8);
        pos += 8;
        return true;
    }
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
        if (!need(len, what))
            return false;
        s = len ? QString::fromUtf8(reinterpret_cast<const char *>(data + pos), len) : emptyString();
        decoded += 2 * s.size();
        pos += len;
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
                p->fail(QStringLiteral("nesting deeper than %1").arg(p->limits.maxDepth));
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
        valueStart = pos;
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

    // One top-level value read by Value; nullopt on error, also on one before.
    template <bool (Private::*Value)(QVariant &)>
    std::optional<QVariant> top()
    {
        if (failed)
            return std::nullopt;
        depth = 0;
        QVariant v;
        if (!(this->*Value)(v))
            return std::nullopt;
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

    bool string3(QString &s)
    {
        const QString *text;
        if (!stringRef3(text))
            return false;
        s = *text;
        return true;
    }

    // A string as the string table holds it (the empty string is never sent by reference and
    // never held there): valid until the next string is read.
    bool stringRef3(const QString *&s)
    {
        quint32 h;
        if (!u29(h))
            return false;
        if (!(h & 1)) {
            const quint32 idx = h >> 1;
            if (idx >= quint32(strings.size()))
                return fail(QStringLiteral("string reference %1 out of %2").arg(idx).arg(strings.size()));
            s = &strings.at(idx);
            return true;
        }
        const qsizetype len = h >> 1;
        if (len == 0) {
            s = &emptyString();
            return true;
        }
        if (!need(len, "string"))
            return false;
        strings.append(QString::fromUtf8(reinterpret_cast<const char *>(data + pos), len));
        s = &strings.constLast();
        decoded += 2 * s->size();
        pos += len;
        return true;
    }

    enum Header { Failed, Reference, Inline };

    // Reads the U29 of a referencable value: for a reference, `out` takes the value referred
    // to; an inline value leaves the rest of the U29 (h >> 1) in `value`.
    Header header3(quint32 &value, QVariant &out)
    {
        quint32 h;
        if (!u29(h))
            return Failed;
        value = h >> 1;
        if (h & 1)
            return Inline;
        if (value >= quint32(objects.size())) {
            fail(QStringLiteral("object reference %1 out of %2").arg(value).arg(objects.size()));
            return Failed;
        }
        const QVariant &target = objects.at(value);
        out = target.isValid() ? target : nullValue();
        return Reference;
    }

    // A slot in the object table for a value still being read: a reference to it reads as null
    // until the value is complete and stored there (every complete value is a valid variant).
    qsizetype openSlot()
    {
        objects.emplaceBack();
        return objects.size() - 1;
    }

    bool value3(QVariant &out) { return value<&Private::body3>(out); }

    bool body3(quint8 m, QVariant &out)
    {
        switch (m) {
        case A3Undefined:
            out = QVariant();
            return true;
        case A3Null:
            out = nullValue();
            return true;
        case A3False:
            out = false;
            return true;
        case A3True:
            out = true;
            return true;
        case A3Integer: {
            quint32 u;
            if (!u29(u))
                return false;
            // sign-extend the 29-bit value
            out = int(qint32(u << 3) >> 3);
            return true;
        }
        case A3Double: {
            double d;
            if (!f64(d))
                return false;
            out = d;
            return true;
        }
        case A3String: {
            QString s;
            if (!string3(s))
                return false;
            out = s;
            return true;
        }
        case A3XmlDoc:
        case A3Xml: {
            quint32 v;
            if (const Header h = header3(v, out); h != Inline)
                return h == Reference;
            Xml x;
            x.document = m == A3XmlDoc;
            if (!utf8(v, x.text, "XML text"))
                return false;
            out = QVariant::fromValue(x);
            objects.append(out);
            return true;
        }
        case A3Date: {
            quint32 v;
            if (const Header h = header3(v, out); h != Inline)
                return h == Reference;
            double ms;
            if (!f64(ms))
                return false;
            out = dateFromMs(ms);
            objects.append(out);
            return true;
        }
        case A3Array:
            return array3(out);
        case A3Object:
            return object3(out);
        case A3ByteArray: {
            quint32 v;
            if (const Header h = header3(v, out); h != Inline)
                return h == Reference;
            if (!need(v, "byte array"))
                return false;
            out = QByteArray(reinterpret_cast<const char *>(data + pos), v);
            decoded += v;
            pos += v;
            objects.append(out);
            return true;
        }
        case A3VectorInt:
        case A3VectorUInt:
        case A3VectorDouble:
        case A3VectorObject:
            return vector3(m, out);
        case A3Dictionary:
            return dictionary3(out);
        default:
            return fail(QStringLiteral("unknown AMF3 marker"));
        }
    }

    bool array3(QVariant &out)
    {
        quint32 n;
        if (const Header h = header3(n, out); h != Inline)
            return h == Reference;
        // Registered before the members, so that references inside count the same way as
        // the sender's (a reference to the array from inside it reads as null).
        const qsizetype slot = openSlot();
        decoded += kContainerCost;
        EcmaArray ecma;
        if (!members<&Private::string3, &Private::value3>("associative array",
                                                          [&](const QString &k, const QVariant &v) {
                                                              ecma.associative.append({k, v});
                                                              decoded += kMemberCost;
                                                          }))
            return false;
        if (!checkCount(n, 1, "array"))
            return false;
        ecma.dense.reserve(n);
        for (quint32 i = 0; i < n; ++i) {
            QVariant v;
            if (!value3(v))
                return false;
            ecma.dense.append(std::move(v));
        }
        out = ecma.associative.isEmpty() ? QVariant(ecma.dense) : QVariant::fromValue(ecma);
        objects[slot] = out;
        return true;
    }

    bool object3(QVariant &out)
    {
        // the rest of the U29: bit 0 inline traits, 1 externalizable, 2 dynamic, then the
        // sealed count (or, for referenced traits, the traits index)
        quint32 h;
        if (const Header head = header3(h, out); head != Inline)
            return head == Reference;
        const Traits *known = nullptr;
        if (!(h & 1)) {
            const quint32 idx = h >> 1;
            if (idx >= quint32(traits.size()))
                return fail(QStringLiteral("traits reference %1 out of %2").arg(idx).arg(traits.size()));
            known = &traits[idx];
        } else {
            Traits t;
            const bool externalizable = h & 2;
            QString className;
            if (!string3(className))
                return false;
            if (externalizable)
                // Its body is written by the class's own code and carries no length, so
                // nothing after it can be found.
                return fail(
                    QStringLiteral("externalizable class \"%1\" has a body of unknown format and length")
                        .arg(className));
            t.className = className;
            t.dynamic = h & 4;
            const quint32 sealed = h >> 3;
            // each member needs a name and a value: at least two bytes
            if (!checkCount(sealed, 2, "object traits"))
                return false;
            t.sealed.reserve(sealed);
            for (quint32 i = 0; i < sealed; ++i) {
                QString name;
                if (!string3(name))
                    return false;
                t.sealed.append(name);
            }
            bindTraits(t);
            traits.push_back(std::move(t));
            known = &traits.back();
        }
        const Traits &t = *known;

        ObjectSink obj(registry, t.className, decoded, t.boundClass);
        // Counted before its members, as the sender counts; until it is complete a reference
        // to it (from inside itself) reads as null, so no record ever holds its own ancestor
        // and nothing decoded forms a shared-pointer cycle.
        const qsizetype slot = openSlot();

        if (!checkCount(quint64(t.sealed.size()), 1, "object members"))
            return false;
        auto put = [&](const QString &name, const QVariant &v) { obj.put(name, v); };
        if (obj.record.isValid() && !t.bindings.isEmpty()) {
            const void *record = obj.identity ? obj.identity : registry->identity(obj.record);
            for (qsizetype i = 0; i < t.bindings.size(); ++i)
                if (!boundMember3(record, t.bindings.at(i), t.sealed.at(i), obj))
                    return false;
        } else {
            for (const QString &name : std::as_const(t.sealed)) {
                QVariant v;
                if (!value3(v))
                    return false;
                put(name, v);
            }
        }
        if (t.dynamic && !members<&Private::string3, &Private::value3>("dynamic members", put))
            return false;
        out = std::move(obj).result();
        objects[slot] = out;
        return true;
    }

    // The registry's bindings for the sealed members of a class it knows. Bound members are
    // written once each into a record just made, so traits that name a member twice are read
    // by name.
    void bindTraits(Traits &t) const
    {
        if (!registry || t.className.isEmpty())
            return;
        t.boundClass = registry->bindClass(t.className);
        if (QSet<QString>(t.sealed.begin(), t.sealed.end()).size() != t.sealed.size())
            return;
        QList<FieldBinding> bindings;
        bindings.reserve(t.sealed.size());
        bool any = false;
        for (const QString &name : std::as_const(t.sealed)) {
            bindings.append(registry->bind(t.className, name));
            any = any || bindings.last().type != FieldBinding::ByName;
        }
        if (any)
            t.bindings = std::move(bindings);
    }

    // One sealed member straight into its bound field: the common wire types of the field's
    // type without a QVariant, anything else decoded as a value and converted by the registry.
    bool boundMember3(const void *record, const FieldBinding &b, const QString &name, ObjectSink &obj)
    {
        if (!need(1, "member"))
            return false;
        const quint8 m = data[pos];
        switch (b.type) {
        case FieldBinding::String:
            if (m == A3String) {
                ++pos;
                const QString *s;
                if (!stringRef3(s))
                    return false;
                decoded += kValueCost;
                registry->setString(record, b, *s);
                return true;
            }
            break;
        case FieldBinding::Double:
            if (m == A3Double) {
                ++pos;
                double d;
                if (!f64(d))
                    return false;
                registry->setDouble(record, b, d);
                return true;
            }
            break;
        case FieldBinding::Int:
            if (m == A3Integer) {
                ++pos;
                quint32 u;
                if (!u29(u))
                    return false;
                registry->setInt(record, b, int(qint32(u << 3) >> 3));
                return true;
            }
            break;
        case FieldBinding::Bool:
            if (m == A3True || m == A3False) {
                ++pos;
                registry->setBool(record, b, m == A3True);
                return true;
            }
            break;
        default:
            break;
        }
        // Unset members travel as null: a scalar field takes what the registry makes of null.
        if ((m == A3Null || m == A3Undefined) && boundNull(record, b)) {
            ++pos;
            decoded += kValueCost;
            return true;
        }
        QVariant v;
        if (!value3(v))
            return false;
        if (b.type == FieldBinding::ByName)
            obj.put(name, v);
        else
            registry->setValue(record, b, v);
        return true;
    }

    // A null into a scalar field as setValue() would convert it: no text, false, zero, NaN.
    bool boundNull(const void *record, const FieldBinding &b) const
    {
        switch (b.type) {
        case FieldBinding::String:
            registry->setString(record, b, QString());
            return true;
        case FieldBinding::Bool:
            registry->setBool(record, b, false);
            return true;
        case FieldBinding::Int:
            registry->setInt(record, b, 0);
            return true;
        case FieldBinding::Double:
            registry->setDouble(record, b, std::numeric_limits<double>::quiet_NaN());
            return true;
        default:
            return false;
        }
    }

    bool vector3(quint8 m, QVariant &out)
    {
        quint32 n;
        if (const Header h = header3(n, out); h != Inline)
            return h == Reference;
        Vector vec;
        quint8 fixed;
        if (!u8(fixed))
            return false;
        vec.fixed = fixed != 0;
        const qsizetype slot = openSlot();
        decoded += kContainerCost;
        switch (m) {
        case A3VectorInt:
            vec.kind = Vector::Int;
            if (!items32<qint32>(n, vec, "int vector"))
                return false;
            break;
        case A3VectorUInt:
            vec.kind = Vector::UInt;
            if (!items32<quint32>(n, vec, "uint vector"))
                return false;
            break;
        case A3VectorDouble: {
            vec.kind = Vector::Double;
            if (!checkCount(n, 8, "double vector"))
                return false;
            vec.items.reserve(n);
            decoded += qsizetype(n) * kValueCost;
            for (quint32 i = 0; i < n; ++i) {
                double d;
                f64(d);
                vec.items.append(d);
            }
            break;
        }
        default: {
            vec.kind = Vector::Object;
            if (!string3(vec.typeName))
                return false;
            if (!checkCount(n, 1, "object vector"))
                return false;
            vec.items.reserve(n);
            for (quint32 i = 0; i < n; ++i) {
                QVariant v;
                if (!value3(v))
                    return false;
                vec.items.append(std::move(v));
            }
            break;
        }
        }
        out = QVariant::fromValue(vec);
        objects[slot] = out;
        return true;
    }

    template <typename T>
    bool items32(quint32 n, Vector &vec, const char *what)
    {
        if (!checkCount(n, 4, what))
            return false;
        vec.items.reserve(n);
        decoded += qsizetype(n) * kValueCost;
        for (quint32 i = 0; i < n; ++i, pos += 4)
            vec.items.append(qFromBigEndian<T>(data + pos));
        return true;
    }

    bool dictionary3(QVariant &out)
    {
        quint32 n;
        if (const Header h = header3(n, out); h != Inline)
            return h == Reference;
        Dictionary dict;
        quint8 weak;
        if (!u8(weak))
            return false;
        dict.weakKeys = weak != 0;
        if (!checkCount(n, 2, "dictionary"))
            return false;
        const qsizetype slot = openSlot();
        decoded += kContainerCost + qsizetype(n) * kMemberCost;
        dict.entries.reserve(n);
        for (quint32 i = 0; i < n; ++i) {
            QVariant k, v;
            if (!value3(k) || !value3(v))
                return false;
            dict.entries.append({k, v});
        }
        out = QVariant::fromValue(dict);
        objects[slot] = out;
        return true;
    }

    // --- AMF0 ---------------------------------------------------------------------------

    bool key0(QString &s)
    {
        quint16 len;
        return u16(len) && utf8(len, s, "string");
    }

    // Members up to the empty name and the object-end marker, handed to put().
    template <typename Put>
    bool members0(Put put)
    {
        if (!members<&Private::key0, &Private::value0>("object members", put))
            return false;
        quint8 end;
        if (!u8(end))
            return false;
        if (end != A0ObjectEnd)
            return fail(QStringLiteral("empty member name not followed by object end"));
        return true;
    }

    bool value0(QVariant &out) { return value<&Private::body0>(out); }

    bool body0(quint8 m, QVariant &out)
    {
        switch (m) {
        case A0Number: {
            double d;
            if (!f64(d))
                return false;
            out = d;
            return true;
        }
        case A0Boolean: {
            quint8 b;
            if (!u8(b))
                return false;
            out = b != 0;
            return true;
        }
        case A0String: {
            QString s;
            if (!key0(s))
                return false;
            out = s;
            return true;
        }
        case A0LongString:
        case A0XmlDocument: {
            quint32 len;
            QString s;
            if (!u32(len) || !utf8(qsizetype(len), s, "long string"))
                return false;
            if (m == A0LongString)
                out = s;
            else
                out = QVariant::fromValue(Xml{s, true});
            return true;
        }
        case A0Object: {
            // anonymous objects, the bulk of a room's data, skip the record path
            const qsizetype slot = amf0Objects.size();
            amf0Objects.append(nullValue());
            QVariantMap map;
            decoded += kContainerCost;
            if (!members0([&](const QString &k, const QVariant &v) {
                    map.insert(k, v);
                    decoded += kMemberCost;
                }))
                return false;
            out = map;
            amf0Objects[slot] = out;
            return true;
        }
        case A0TypedObject: {
            QString className;
            if (!key0(className))
                return false;
            ObjectSink obj(registry, className, decoded);
            const qsizetype slot = amf0Objects.size();
            amf0Objects.append(nullValue()); // an enclosing record reads as null, as in AMF3
            if (!members0([&](const QString &k, const QVariant &v) { obj.put(k, v); }))
                return false;
            out = std::move(obj).result();
            amf0Objects[slot] = out;
            return true;
        }
        case A0EcmaArray: {
            quint32 hint; // the count is only a hint: the members end with the end marker
            if (!u32(hint))
                return false;
            const qsizetype slot = amf0Objects.size();
            amf0Objects.append(nullValue());
            EcmaArray ecma;
            decoded += kContainerCost;
            if (!members0([&](const QString &k, const QVariant &v) {
                    ecma.associative.append({k, v});
                    decoded += kMemberCost;
                }))
                return false;
            out = QVariant::fromValue(ecma);
            amf0Objects[slot] = out;
            return true;
        }
        case A0StrictArray: {
            quint32 n;
            if (!u32(n) || !checkCount(n, 1, "strict array"))
                return false;
            const qsizetype slot = amf0Objects.size();
            amf0Objects.append(nullValue());
            decoded += kContainerCost;
            QVariantList list;
            list.reserve(n);
            for (quint32 i = 0; i < n; ++i) {
                QVariant v;
                if (!value0(v))
                    return false;
                list.append(std::move(v));
            }
            out = list;
            amf0Objects[slot] = out;
            return true;
        }
        case A0Date: {
            double ms;
            quint16 tz; // time zone: reserved, always 0
            if (!f64(ms) || !u16(tz))
                return false;
            out = dateFromMs(ms);
            return true;
        }
        case A0Null:
            out = nullValue();
            return true;
        case A0Undefined:
        case A0Unsupported:
            out = QVariant();
            return true;
        case A0Reference: {
            quint16 idx;
            if (!u16(idx))
                return false;
            if (idx >= amf0Objects.size())
                return fail(QStringLiteral("reference %1 out of %2").arg(idx).arg(amf0Objects.size()));
            out = amf0Objects.at(idx);
            return true;
        }
        case A0SwitchToAmf3:
            // A fresh AMF3 context for each switched value (see Amf.h).
            resetAmf3();
            return value3(out);
        case A0MovieClip:
        case A0RecordSet:
            return fail(QStringLiteral("reserved AMF0 marker"));
        case A0ObjectEnd:
            return fail(QStringLiteral("object end outside an object"));
        default:
            return fail(QStringLiteral("unknown AMF0 marker"));
        }
    }
};

Reader::Reader(QByteArrayView data, const ClassRegistry *registry, Limits limits)
    : d(std::make_unique<Private>())
{
    d->data = reinterpret_cast<const uchar *>(data.data());
    d->size = data.size();
    d->registry = registry;
    d->limits = limits;
}

Reader::~Reader() = default;

std::optional<QVariant> Reader::readAmf0() { return d->top<&Private::value0>(); }
std::optional<QVariant> Reader::readAmf3() { return d->top<&Private::value3>(); }

void Reader::resetAmf3() { d->resetAmf3(); }
bool Reader::atEnd() const { return d->pos >= d->size; }
qsizetype Reader::position() const { return d->pos; }
qsizetype Reader::decodedSize() const { return d->decoded; }

void Reader::skip(qsizetype bytes)
{
    if (d->failed)
        return;
    d->valueStart = d->pos;
    d->valueMarker = -1;
    if (d->need(bytes, "skip"))
        d->pos += bytes;
}

bool Reader::hasError() const { return d->failed; }
const Error &Reader::error() const { return d->error; }

// ---------------------------------------------------------------------------------------
// Writer

struct Writer::Private
{
    QByteArray out;
    const ClassRegistry *registry = nullptr;

    QHash<QString, int> strings;
    QHash<const void *, int> objects; // records by identity
    int objectCount = 0;              // every value that takes an object-table slot
    struct TraitsInfo
    {
        int index;
        QStringList fields;
    };
    QHash<QString, TraitsInfo> traits;
    int traitsCount = 0;
    int anonymousTraits = -1;

    QHash<const void *, int> amf0Objects;
    QSet<const void *> amf0Open; // records being written, for the case past 0xFFFF
    int amf0Count = 0;
    // The records behind the identities above stay alive while the tables last, so that no
    // new record can take a freed one's address and be written as a reference to it.
    QVariantList held;

    void u8(quint8 v) { out.append(char(v)); }
    void u16(quint16 v)
    {
        char b[2];
        qToBigEndian(v, b);
        out.append(b, 2);
    }
    void u32(quint32 v)
    {
        char b[4];
        qToBigEndian(v, b);
        out.append(b, 4);
    }
    void f64(double d)
    {
        quint64 bits;
        std::memcpy(&bits, &d, 8);
        char b[8];
        qToBigEndian(bits, b);
        out.append(b, 8);
    }
    void u29(quint32 v)
    {
        v &= kU29Max;
        if (v < 0x80) {
            u8(v);
        } else if (v < 0x4000) {
            u8((v >> 7) | 0x80);
            u8(v & 0x7f);
        } else if (v < 0x200000) {
            u8((v >> 14) | 0x80);
            u8(((v >> 7) & 0x7f) | 0x80);
            u8(v & 0x7f);
        } else {
            u8((v >> 22) | 0x80);
            u8(((v >> 15) & 0x7f) | 0x80);
            u8(((v >> 8) & 0x7f) | 0x80);
            u8(v & 0xff);
        }
    }

    void resetAmf3()
    {
        strings.clear();
        objects.clear();
        if (amf0Objects.isEmpty())
            held.clear();
        objectCount = 0;
        traits.clear();
        traitsCount = 0;
        anonymousTraits = -1;
    }

    // --- AMF3 ---------------------------------------------------------------------------

    void string3(const QString &s)
    {
        if (s.isEmpty()) {
            u8(0x01);
            return;
        }
        // one lookup: the slot holds index + 1, 0 when new
        int &slot = strings[s];
        if (slot) {
            u29(quint32(slot - 1) << 1);
            return;
        }
        slot = int(strings.size());
        const QByteArray utf = s.toUtf8();
        u29((quint32(utf.size()) << 1) | 1);
        out.append(utf);
    }

    void number3(double d)
    {
        u8(A3Double);
        f64(d);
    }

    void integer3(qint64 i)
    {
        if (i < kIntMin || i > kIntMax) {
            number3(double(i));
            return;
        }
        u8(A3Integer);
        u29(quint32(i) & kU29Max);
    }

    // The marker and inline header of a value that takes an object-table slot.
    void inline3(quint8 marker, qsizetype count)
    {
        u8(marker);
        ++objectCount;
        u29((quint32(count) << 1) | 1);
    }

    void stringValue3(const QString &s)
    {
        if (s.isNull()) {
            u8(A3Null);
        } else {
            u8(A3String);
            string3(s);
        }
    }

    template <typename Map>
    void map3(const Map &m)
    {
        anonymous3Begin();
        for (auto it = m.constBegin(); it != m.constEnd(); ++it)
            member3(it.key(), it.value());
        u8(0x01);
    }

    void value3(const QVariant &v)
    {
        const int t = v.typeId();
        switch (t) {
        case QMetaType::UnknownType:
            u8(A3Undefined);
            return;
        case QMetaType::Nullptr:
            u8(A3Null);
            return;
        case QMetaType::Bool:
            u8(v.toBool() ? A3True : A3False);
            return;
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            integer3(v.toInt());
            return;
        case QMetaType::UInt:
            number3(double(v.toUInt()));
            return;
        case QMetaType::Long:
        case QMetaType::LongLong:
            number3(double(v.toLongLong()));
            return;
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            number3(double(v.toULongLong()));
            return;
        case QMetaType::Double:
        case QMetaType::Float:
            number3(v.toDouble());
            return;
        case QMetaType::QString:
            stringValue3(v.toString());
            return;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            inline3(A3ByteArray, b.size());
            out.append(b);
            return;
        }
        case QMetaType::QDateTime:
            inline3(A3Date, 0);
            f64(msFromDate(v.toDateTime()));
            return;
        case QMetaType::QVariantList:
            list3(*static_cast<const QVariantList *>(v.constData()));
            return;
        case QMetaType::QStringList: {
            const QStringList &l = *static_cast<const QStringList *>(v.constData());
            inline3(A3Array, l.size());
            u8(0x01);
            for (const QString &s : l)
                stringValue3(s);
            return;
        }
        case QMetaType::QVariantMap:
            map3(*static_cast<const QVariantMap *>(v.constData()));
            return;
        case QMetaType::QVariantHash:
            map3(*static_cast<const QVariantHash *>(v.constData()));
            return;
        default:
            break;
        }
        if (t == xmlType()) {
            const Xml &x = *static_cast<const Xml *>(v.constData());
            const QByteArray utf = x.text.toUtf8();
            inline3(x.document ? A3XmlDoc : A3Xml, utf.size());
            out.append(utf);
        } else if (t == ecmaType()) {
            const EcmaArray &e = *static_cast<const EcmaArray *>(v.constData());
            inline3(A3Array, e.dense.size());
            for (const auto &kv : e.associative)
                member3(kv.first, kv.second); // an empty key would end the associative part
            u8(0x01);
            for (const QVariant &item : e.dense)
                value3(item);
        } else if (t == vectorType()) {
            vector3(*static_cast<const Vector *>(v.constData()));
        } else if (t == dictionaryType()) {
            const Dictionary &dict = *static_cast<const Dictionary *>(v.constData());
            inline3(A3Dictionary, dict.entries.size());
            u8(dict.weakKeys ? 1 : 0);
            for (const auto &kv : dict.entries) {
                value3(kv.first);
                value3(kv.second);
            }
        } else {
            record3(v);
        }
    }

    void list3(const QVariantList &l)
    {
        inline3(A3Array, l.size());
        u8(0x01);
        for (const QVariant &item : l)
            value3(item);
    }

    void anonymous3Begin()
    {
        u8(A3Object);
        ++objectCount;
        if (anonymousTraits >= 0) {
            u29((quint32(anonymousTraits) << 2) | 1);
        } else {
            anonymousTraits = traitsCount++;
            u29(0x0B); // inline traits, dynamic, no sealed members
            u8(0x01);  // class name ""
        }
    }

    void member3(const QString &name, const QVariant &value)
    {
        if (name.isEmpty())
            return; // an empty name ends the members
        string3(name);
        value3(value);
    }

    // The class and identity of a record; no identity for anything else or a null record.
    const void *identify(const QVariant &v, QString &cls) const
    {
        cls = registry ? registry->className(v) : QString();
        return cls.isEmpty() ? nullptr : registry->identity(v);
    }

    void vector3(const Vector &vec)
    {
        static const quint8 markers[] = {A3VectorInt, A3VectorUInt, A3VectorDouble, A3VectorObject};
        inline3(markers[vec.kind], vec.items.size());
        u8(vec.fixed ? 1 : 0);
        switch (vec.kind) {
        case Vector::Int:
            for (const QVariant &i : vec.items)
                u32(quint32(i.toInt()));
            break;
        case Vector::UInt:
            for (const QVariant &i : vec.items)
                u32(i.toUInt());
            break;
        case Vector::Double:
            for (const QVariant &i : vec.items)
                f64(i.toDouble());
            break;
        case Vector::Object:
            string3(vec.typeName);
            for (const QVariant &i : vec.items)
                value3(i);
            break;
        }
    }

    void record3(const QVariant &v)
    {
        QString cls;
        const void *id = identify(v, cls);
        if (!id) {
            u8(A3Null); // not a record, or a null record pointer
            return;
        }
        u8(A3Object);
        const auto seen = objects.constFind(id);
        if (seen != objects.constEnd()) {
            u29(quint32(*seen) << 1);
            return;
        }
        objects.insert(id, objectCount++);
        held.append(v);
        auto tr = traits.constFind(cls);
        QStringList fields;
        if (tr != traits.constEnd()) {
            u29((quint32(tr->index) << 2) | 1);
            fields = tr->fields;
        } else {
            fields = registry->fieldNames(v);
            traits.insert(cls, {traitsCount++, fields});
            u29((quint32(fields.size()) << 4) | 0x03); // inline traits, sealed
            string3(cls);
            for (const QString &f : std::as_const(fields))
                string3(f);
        }
        for (const QString &f : std::as_const(fields))
            value3(registry->field(v, f));
    }

    // --- AMF0 ---------------------------------------------------------------------------

    void key0(const QString &s)
    {
        QByteArray utf = s.toUtf8();
        if (utf.size() > 0xFFFF)
            utf.truncate(0xFFFF);
        u16(quint16(utf.size()));
        out.append(utf);
    }

    void objectEnd0()
    {
        u16(0);
        u8(A0ObjectEnd);
    }

    void number0(double d)
    {
        u8(A0Number);
        f64(d);
    }

    void member0(const QString &name, const QVariant &value)
    {
        if (name.isEmpty())
            return; // an empty name ends the members
        key0(name);
        value0(value);
    }

    template <typename List>
    void strictArray0(const List &l)
    {
        u8(A0StrictArray);
        ++amf0Count;
        u32(quint32(l.size()));
        for (const auto &item : l)
            value0(item);
    }

    template <typename Map>
    void map0(const Map &m)
    {
        u8(A0Object);
        ++amf0Count;
        for (auto it = m.constBegin(); it != m.constEnd(); ++it)
            member0(it.key(), it.value());
        objectEnd0();
    }

    void switch3(const QVariant &v)
    {
        u8(A0SwitchToAmf3);
        resetAmf3();
        value3(v);
    }

    void value0(const QVariant &v)
    {
        const int t = v.typeId();
        switch (t) {
        case QMetaType::UnknownType:
            u8(A0Undefined);
            return;
        case QMetaType::Nullptr:
            u8(A0Null);
            return;
        case QMetaType::Bool:
            u8(A0Boolean);
            u8(v.toBool() ? 1 : 0);
            return;
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            number0(v.toDouble());
            return;
        case QMetaType::QString: {
            const QString s = v.toString();
            if (s.isNull()) {
                u8(A0Null);
                return;
            }
            const QByteArray utf = s.toUtf8();
            if (utf.size() <= 0xFFFF) {
                u8(A0String);
                u16(quint16(utf.size()));
            } else {
                u8(A0LongString);
                u32(quint32(utf.size()));
            }
            out.append(utf);
            return;
        }
        case QMetaType::QDateTime:
            u8(A0Date);
            f64(msFromDate(v.toDateTime()));
            u16(0);
            return;
        case QMetaType::QVariantList:
            strictArray0(*static_cast<const QVariantList *>(v.constData()));
            return;
        case QMetaType::QStringList:
            strictArray0(*static_cast<const QStringList *>(v.constData()));
            return;
        case QMetaType::QVariantMap:
            map0(*static_cast<const QVariantMap *>(v.constData()));
            return;
        case QMetaType::QVariantHash:
            map0(*static_cast<const QVariantHash *>(v.constData()));
            return;
        case QMetaType::QByteArray:
            switch3(v);
            return;
        default:
            break;
        }
        if (t == xmlType()) {
            const QByteArray utf = static_cast<const Xml *>(v.constData())->text.toUtf8();
            u8(A0XmlDocument);
            u32(quint32(utf.size()));
            out.append(utf);
        } else if (t == ecmaType()) {
            const EcmaArray &e = *static_cast<const EcmaArray *>(v.constData());
            u8(A0EcmaArray);
            ++amf0Count;
            u32(quint32(e.dense.size() + e.associative.size()));
            for (qsizetype i = 0; i < e.dense.size(); ++i) {
                key0(QString::number(i));
                value0(e.dense.at(i));
            }
            for (const auto &kv : e.associative)
                member0(kv.first, kv.second);
            objectEnd0();
        } else if (t == vectorType() || t == dictionaryType()) {
            switch3(v);
        } else {
            record0(v);
        }
    }

    void record0(const QVariant &v)
    {
        QString cls;
        const void *id = identify(v, cls);
        if (!id) {
            u8(A0Null);
            return;
        }
        const auto seen = amf0Objects.constFind(id);
        if (seen != amf0Objects.constEnd()) {
            if (*seen <= 0xFFFF) {
                u8(A0Reference);
                u16(quint16(*seen));
                return;
            }
            // Past the 16-bit reference range a record is written again; one that contains
            // itself cannot be, and its inner occurrence becomes null.
            if (amf0Open.contains(id)) {
                u8(A0Null);
                return;
            }
        }
        amf0Objects.insert(id, amf0Count++);
        held.append(v);
        amf0Open.insert(id);
        u8(A0TypedObject);
        key0(cls);
        const QStringList fields = registry->fieldNames(v);
        for (const QString &f : fields) {
            key0(f);
            value0(registry->field(v, f));
        }
        objectEnd0();
        amf0Open.remove(id);
    }
};

Writer::Writer(const ClassRegistry *registry)
    : d(std::make_unique<Private>())
{
    d->registry = registry;
}

Writer::~Writer() = default;

void Writer::writeAmf0(const QVariant &value) { d->value0(value); }
void Writer::writeAmf0SwitchToAmf3(const QVariant &value) { d->switch3(value); }
void Writer::writeAmf3(const QVariant &value) { d->value3(value); }
void Writer::resetAmf3() { d->resetAmf3(); }
void Writer::writeRawByte(quint8 byte) { d->u8(byte); }
const QByteArray &Writer::data() const { return d->out; }

QByteArray Writer::take()
{
    QByteArray r = std::move(d->out);
    d->out = QByteArray();
    return r;
}

// ---------------------------------------------------------------------------------------

namespace {

void describeInto(QString &s, const QVariant &v, const ClassRegistry *registry, int depth)
{
    // Bounded in depth and length: shared parts of a decoded graph would otherwise unfold.
    if (depth > 4 || s.size() > 2000) {
        s += QStringLiteral("...");
        return;
    }
    const int t = v.typeId();
    switch (t) {
    case QMetaType::UnknownType:
        s += QStringLiteral("undefined");
        return;
    case QMetaType::Nullptr:
        s += QStringLiteral("null");
        return;
    case QMetaType::QString: {
        const QString str = v.toString();
        if (str.isNull()) {
            s += QStringLiteral("null");
        } else {
            s += QLatin1Char('"') + (str.size() > 80 ? str.left(80) + QStringLiteral("...") : str)
                + QLatin1Char('"');
        }
        return;
    }
    case QMetaType::QByteArray:
        s += QStringLiteral("bytes[%1]").arg(v.toByteArray().size());
        return;
    case QMetaType::QDateTime:
        s += v.toDateTime().toString(Qt::ISODateWithMs);
        return;
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const QVariantList l = v.toList();
        s += QLatin1Char('[');
        for (qsizetype i = 0; i < l.size(); ++i) {
            if (i)
                s += QStringLiteral(", ");
            if (i == 20) {
                s += QStringLiteral("... %1 more").arg(l.size() - i);
                break;
            }
            describeInto(s, l.at(i), registry, depth + 1);
        }
        s += QLatin1Char(']');
        return;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap m = v.toMap();
        s += QLatin1Char('{');
        bool first = true;
        int shown = 0;
        for (auto it = m.constBegin(); it != m.constEnd(); ++it, ++shown) {
            if (!first)
                s += QStringLiteral(", ");
            first = false;
            if (shown == 20) {
                s += QStringLiteral("... %1 more").arg(m.size() - shown);
                break;
            }
            s += it.key() + QStringLiteral(": ");
            describeInto(s, it.value(), registry, depth + 1);
        }
        s += QLatin1Char('}');
        return;
    }
    default:
        break;
    }
    if (t == xmlType()) {
        s += QStringLiteral("xml(%1)").arg(static_cast<const Xml *>(v.constData())->text.left(80));
    } else if (t == ecmaType()) {
        const EcmaArray &e = *static_cast<const EcmaArray *>(v.constData());
        s += QStringLiteral("ecma{");
        describeInto(s, e.dense, registry, depth + 1);
        for (qsizetype i = 0; i < e.associative.size(); ++i) {
            if (i == 20) {
                s += QStringLiteral(", ... %1 more").arg(e.associative.size() - i);
                break;
            }
            s += QStringLiteral(", ") + e.associative.at(i).first + QStringLiteral(": ");
            describeInto(s, e.associative.at(i).second, registry, depth + 1);
        }
        s += QLatin1Char('}');
    } else if (t == vectorType()) {
        const Vector &vec = *static_cast<const Vector *>(v.constData());
        s += QStringLiteral("vector");
        describeInto(s, vec.items, registry, depth + 1);
    } else if (t == dictionaryType()) {
        s += QStringLiteral("dictionary[%1]")
                 .arg(static_cast<const Dictionary *>(v.constData())->entries.size());
    } else if (registry && !registry->className(v).isEmpty()) {
        s += registry->className(v) + QLatin1Char('{');
        const QStringList fields = registry->fieldNames(v);
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i)
                s += QStringLiteral(", ");
            s += fields.at(i) + QStringLiteral(": ");
            describeInto(s, registry->field(v, fields.at(i)), registry, depth + 1);
        }
        s += QLatin1Char('}');
    } else if (v.canConvert<QString>()) {
        s += v.toString();
    } else {
        s += QStringLiteral("<%1>").arg(QLatin1String(v.typeName()));
    }
}

} // namespace

bool arrayItems(const QVariant &v, QVariantList &items)
{
    switch (v.typeId()) {
    case QMetaType::QVariantList:
        items = v.toList();
        return true;
    case QMetaType::QStringList: {
        const QStringList strings = v.toStringList();
        items.clear();
        items.reserve(strings.size());
        for (const QString &s : strings)
            items.append(s);
        return true;
    }
    default:
        break;
    }
    if (v.metaType() == QMetaType::fromType<Vector>()) {
        items = static_cast<const Vector *>(v.constData())->items;
        return true;
    }
    if (v.metaType() == QMetaType::fromType<EcmaArray>()) {
        // Indices are bounded by the entry count, so a sparse key allocates nothing.
        const auto &a = *static_cast<const EcmaArray *>(v.constData());
        items = a.dense;
        const qsizetype limit = a.dense.size() + a.associative.size();
        for (const auto &e : a.associative) {
            bool ok = false;
            const qsizetype k = e.first.toLongLong(&ok);
            if (!ok || k < 0 || k >= limit || QString::number(k) != e.first)
                continue;
            while (items.size() <= k)
                items.append(nullValue());
            items[k] = e.second;
        }
        return true;
    }
    return false;
}

QString describe(const QVariant &value, const ClassRegistry *registry)
{
    QString s;
    describeInto(s, value, registry, 0);
    return s;
}

} // namespace amf
