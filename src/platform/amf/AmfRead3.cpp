/*
 * Decodes AMF3 values. value3() reads a marker and body3() turns it into a variant, coming back to
 * value3() for nested values. Three tables carry state between values: strings, objects and
 * traits, each addressed by the position at which an entry arrived, so entries must be added in
 * wire order or later references hit the wrong one. Containers take their object slot before
 * reading members and fill it at the end. Sealed members of a class the registry binds can go
 * straight into the record; the rest pass through variants.
 */
#include "AmfReader.h"

namespace amf {

// AMF3: values, the string, object and traits tables, typed records and vectors.

bool Reader::Private::string3(QString &s)
{
    const QString *text;
    if (!stringRef3(text))
        return false;
    s = *text;
    return true;
}

// Bit 0 of the U29 tells inline (1) from reference (0), and the rest is a byte length or a table
// index: 0x07 means three bytes follow, 0x04 means entry 2. The pointer may lead into the table,
// so it must be used or copied before another append, which can move the entries.
bool Reader::Private::stringRef3(const QString *&s)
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
        // Not appended: the empty string has no index on the sending side, and adding it would
        // shift all later references.
        s = &emptyString();
        return true;
    }
    QByteArrayView b;
    if (!bytes(len, b, "string"))
        return false;
    strings.append(QString::fromUtf8(b));
    s = &strings.constLast();
    // Only the inline form is charged, two bytes per UTF-16 unit; a reference adds no text.
    decoded += 2 * s->size();
    return true;
}

// Callers return at once unless the result is Inline: Reference means out is already set, Failed
// that the error is recorded. With U29 0x05 an inline value gets 2 as its length or count; with
// 0x04 the value is entry 2 of the table.
Reader::Private::Header Reader::Private::header3(quint32 &value, QVariant &out)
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

// Returns an index, not a reference, as nested values append to the table and may move its
// elements. The empty variant left here is what header3() turns into null.
qsizetype Reader::Private::openSlot()
{
    objects.emplaceBack();
    return objects.size() - 1;
}

bool Reader::Private::body3(quint8 m, QVariant &out)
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
        // No openSlot() is needed, since nothing nested can take a slot between the header and
        // this append.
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
        QByteArrayView b;
        if (!bytes(v, b, "byte array"))
            return false;
        out = b.toByteArray();
        decoded += v;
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

bool Reader::Private::array3(QVariant &out)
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
    // The dense count comes first on the wire but is checked only here, against the bytes left
    // after the named members.
    if (!checkCount(n, 1, "array"))
        return false;
    ecma.dense.reserve(n);
    for (quint32 i = 0; i < n; ++i) {
        QVariant v;
        if (!value3(v))
            return false;
        ecma.dense.append(std::move(v));
    }
    // Three dense items and no names give a plain list; one named member is enough to make it an
    // EcmaArray.
    out = ecma.associative.isEmpty() ? QVariant(ecma.dense) : QVariant::fromValue(ecma);
    objects[slot] = out;
    return true;
}

bool Reader::Private::object3(QVariant &out)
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
            return fail(QStringLiteral("externalizable class \"%1\" has a body of unknown format and length")
                            .arg(className));
        t.className = className;
        t.dynamic = h & 4;
        // An inline class with two sealed members and nothing dynamic has the U29 0x23: header3()
        // leaves 0x11, whose bit 0 is set, bits 1 and 2 are clear, and 0x11 >> 3 is 2.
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
        // Stored before any member is read, because a nested object of the same class may refer to
        // these traits by index.
        traits.push_back(std::move(t));
        known = &traits.back();
    }
    const Traits &t = *known;

    ObjectSink obj(registry, t.className, decoded, t.boundClass);
    // Counted before its members, as the sender counts; until it is complete a reference
    // to it (from inside itself) reads as null, so no record ever holds its own ancestor
    // and nothing decoded forms a shared-pointer cycle.
    const qsizetype slot = openSlot();

    // Checked again since the traits may come by reference, with fewer bytes left than when they
    // were first read.
    if (!checkCount(quint64(t.sealed.size()), 1, "object members"))
        return false;
    auto put = [&](const QString &name, const QVariant &v) { obj.put(name, v); };
    // Bindings are matched to sealed names by position. Without them, or without a record, each
    // value is decoded as a variant and put() by name.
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

// Resolves the sealed names once per traits entry, so that objects which refer to the same traits
// reuse the result. The bindings stay empty, and object3() goes by name, when the registry or
// class name is missing, when a name repeats, or when no field binds to anything but ByName.
void Reader::Private::bindTraits(Traits &t) const
{
    if (!registry || t.className.isEmpty())
        return;
    t.boundClass = registry->bindClass(t.className);
    // boundClass is set before this check, so a repeated name rules out the bindings but the
    // record can still be made from the bound class.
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

bool Reader::Private::boundMember3(const void *record, const FieldBinding &b, const QString &name,
                                   ObjectSink &obj)
{
    quint8 m;
    // Only peeked: the direct cases skip the marker themselves, while value3() below has to read
    // it again.
    if (!in.peek(m))
        return failShort(1, "member");
    switch (b.type) {
    case FieldBinding::String:
        if (m == A3String) {
            in.skip(1);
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
            in.skip(1);
            double d;
            if (!f64(d))
                return false;
            registry->setDouble(record, b, d);
            return true;
        }
        break;
    case FieldBinding::Int:
        if (m == A3Integer) {
            in.skip(1);
            quint32 u;
            if (!u29(u))
                return false;
            registry->setInt(record, b, int(qint32(u << 3) >> 3));
            return true;
        }
        break;
    case FieldBinding::Bool:
        if (m == A3True || m == A3False) {
            in.skip(1);
            registry->setBool(record, b, m == A3True);
            return true;
        }
        break;
    default:
        break;
    }
    // Unset members travel as null: a scalar field takes what the registry makes of null.
    if ((m == A3Null || m == A3Undefined) && boundNull(record, b)) {
        in.skip(1);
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

bool Reader::Private::boundNull(const void *record, const FieldBinding &b) const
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

bool Reader::Private::vector3(quint8 m, QVariant &out)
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
            // Cannot run short: checkCount() has made sure that 8 * n bytes are left.
            f64(d);
            vec.items.append(d);
        }
        break;
    }
    // Reached for A3VectorObject alone, as body3() sends just the four vector markers here. The
    // element type name comes before the items.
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

// Takes all items as one view and converts them from there, without a cursor read for each; T
// decides whether 0xFFFFFFFF becomes -1 or 4294967295.
template <typename T>
bool Reader::Private::items32(quint32 n, Vector &vec, const char *what)
{
    // This bounds n by left() / 4, so the n * 4 bytes below are present and reserve() is limited
    // by the input.
    if (!checkCount(n, 4, what))
        return false;
    vec.items.reserve(n);
    decoded += qsizetype(n) * kValueCost;
    QByteArrayView b;
    if (!bytes(qsizetype(n) * 4, b, what))
        return false;
    for (quint32 i = 0; i < n; ++i)
        vec.items.append(qFromBigEndian<T>(b.data() + 4 * i));
    return true;
}

bool Reader::Private::dictionary3(QVariant &out)
{
    quint32 n;
    if (const Header h = header3(n, out); h != Inline)
        return h == Reference;
    Dictionary dict;
    quint8 weak;
    if (!u8(weak))
        return false;
    dict.weakKeys = weak != 0;
    // A key and a value take at least a marker byte each, hence two bytes per entry.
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

} // namespace amf
