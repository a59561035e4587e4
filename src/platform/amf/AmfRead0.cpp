/*
 * Decodes AMF0 values. value0() reads the marker byte and hands it to body0(), which reads scalars
 * itself and passes containers to a method that comes back to value0() for the members. The
 * container methods share amf0Objects: each appends a null slot before its members and fills it
 * once complete, so slot numbers follow the order in which containers start. The switch marker
 * hands one value to the AMF3 half with emptied AMF3 tables.
 */
#include "AmfReader.h"

namespace amf {

// AMF0: values, objects by reference, and the switch to AMF3.

bool Reader::Private::key0(QString &s)
{
    quint16 len;
    return u16(len) && utf8(len, s, "string");
}

// The end of an object comes in two parts: members() stops after the empty name, and the end
// marker that has to follow it is consumed and checked here.
template <typename Put>
bool Reader::Private::members0(Put put)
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

bool Reader::Private::object0(QVariant &out)
{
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
    // Indexed afresh, as nested containers may have grown the table and moved its elements since
    // the append.
    amf0Objects[slot] = out;
    return true;
}

bool Reader::Private::typedObject0(QVariant &out)
{
    QString className;
    if (!key0(className))
        return false;
    // No bound class is passed, so members go in by name; when the registry makes no record, the
    // result is a plain map without the class name.
    ObjectSink obj(registry, className, decoded);
    const qsizetype slot = amf0Objects.size();
    amf0Objects.append(nullValue()); // an enclosing record reads as null, as in AMF3
    if (!members0([&](const QString &k, const QVariant &v) { obj.put(k, v); }))
        return false;
    out = std::move(obj).result();
    amf0Objects[slot] = out;
    return true;
}

bool Reader::Private::ecmaArray0(QVariant &out)
{
    quint32 hint; // the count is only a hint: the members end with the end marker
    if (!u32(hint))
        return false;
    const qsizetype slot = amf0Objects.size();
    amf0Objects.append(nullValue());
    EcmaArray ecma;
    decoded += kContainerCost;
    if (!members0([&](const QString &k, const QVariant &v) {
            // Pairs go into a list, so wire order and repeated names survive, unlike in object0(),
            // where the last value wins.
            ecma.associative.append({k, v});
            decoded += kMemberCost;
        }))
        return false;
    out = QVariant::fromValue(ecma);
    amf0Objects[slot] = out;
    return true;
}

bool Reader::Private::strictArray0(QVariant &out)
{
    quint32 n;
    // Each element has at least its marker byte, so a count of 1000 with 20 bytes left fails
    // before reserve() can allocate for it.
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

bool Reader::Private::body0(quint8 m, QVariant &out)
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
    case A0Object:
        return object0(out);
    case A0TypedObject:
        return typedObject0(out);
    case A0EcmaArray:
        return ecmaArray0(out);
    case A0StrictArray:
        return strictArray0(out);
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
        // A container still being read has null in its slot, so a reference from inside it reads
        // as null.
        out = amf0Objects.at(idx);
        return true;
    }
    case A0SwitchToAmf3:
        // A fresh AMF3 context for each switched value (see Amf.h).
        resetAmf3();
        // value3() reads a marker of its own. The depth count runs on, so the switch does not
        // restart the nesting limit.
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

} // namespace amf
