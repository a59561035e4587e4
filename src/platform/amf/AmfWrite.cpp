/*
 * Encodes variants as AMF0 or AMF3 into one growing buffer. value0() and value3() pick the
 * encoding by the variant's type and call themselves for nested values; a type without a case of
 * its own is tried as a record of the registry. Records are told apart by identity so that a
 * repeat can be sent as a reference, while lists, maps and arrays are written in full each time.
 * The counters must advance as the reader's tables do, so a container takes its number before its
 * members. AMF0 passes byte arrays, vectors and dictionaries to the AMF3 side through switch3().
 */
#include "AmfWire.h"

#include <QHash>
#include <QSet>
#include <QtEndian>

#include <cstring>

namespace amf {

using namespace wire;

// ---------------------------------------------------------------------------------------
// Writer

struct Writer::Private
{
    QByteArray out;
    const ClassRegistry *registry = nullptr;

    QHash<QString, int> strings;
    QHash<const void *, int> objects; // records by identity
    int objectCount = 0;              // every value that takes an object-table slot
    // The wire index of a class's traits, with the field names in the order sent. Later records of
    // the class must keep to that order, as only the index goes out for them.
    struct TraitsInfo
    {
        int index;
        QStringList fields;
    };
    QHash<QString, TraitsInfo> traits;
    int traitsCount = 0;
    // Index of the traits that maps share, -1 until the first map is written; it is drawn from
    // traitsCount like those of classes.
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
    // Seven bits a byte, high bit set while more follow, except that a fourth byte carries eight
    // bits, which makes 29. So 300 goes out as 0x82 0x2C and 0x4000 as 0x81 0x80 0x00.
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

    // Has to be matched by a reset on the reading side, since indices start again at 0. The AMF0
    // tables are left as they are.
    void resetAmf3()
    {
        strings.clear();
        objects.clear();
        // held also keeps the records of the AMF0 table alive, so it can be emptied only when that
        // table has none.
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
        // 0x01 is an inline string of length 0; it takes no index, as the reader stores none for
        // it.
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
        // strings[s] has already inserted the key, so the size is the new index plus one: the
        // first string gets 1 and is later referred to as index 0.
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
        // 268435455 is the largest value sent as an integer. 268435456 goes out as a double, since
        // the reader's sign extension would turn its 29 bits into -268435456.
        if (i < kIntMin || i > kIntMax) {
            number3(double(i));
            return;
        }
        u8(A3Integer);
        // The mask drops the sign bits above the 29th: -1 becomes 0x1FFFFFFF, which the reader
        // sign-extends back.
        u29(quint32(i) & kU29Max);
    }

    // The marker and inline header of a value that takes an object-table slot.
    void inline3(quint8 marker, qsizetype count)
    {
        u8(marker);
        // Counted here, before the caller writes any member, so that nested values get later
        // slots, as with the reader's openSlot().
        ++objectCount;
        u29((quint32(count) << 1) | 1);
    }

    void stringValue3(const QString &s)
    {
        // Null text and empty text stay apart: null becomes the null marker, empty the string
        // marker with a zero length.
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
        // A map is an anonymous object whose entries all travel as dynamic members, closed by the
        // empty name 0x01.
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
        // Unsigned int and the long types go out as doubles even when small: 7u becomes the double
        // marker and eight bytes.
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
            // A date has no length, so its U29 is just the inline bit. An invalid date is sent as
            // NaN, which dateFromMs() turns back into an invalid one.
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
            // The header has the dense count only; the named members come next and the dense items
            // after the empty name, the order in which array3() reads them.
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
            // A type the registry does not know ends up here too and is written as null.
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
            // The low bits 01 mean an inline object with referenced traits. Index 3 gives 0x0D,
            // from which the reader gets 0x0D >> 2, again 3.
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
        // Indexed by vec.kind, so the order has to follow the values of Vector's enumerators.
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
        // Registered before the fields are written, so a record that contains itself meets its own
        // index and the recursion ends.
        objects.insert(id, objectCount++);
        held.append(v);
        auto tr = traits.constFind(cls);
        QStringList fields;
        if (tr != traits.constEnd()) {
            u29((quint32(tr->index) << 2) | 1);
            // Copied out, because writing a field may insert the traits of another class and
            // invalidate tr.
            fields = tr->fields;
        } else {
            fields = registry->fieldNames(v);
            traits.insert(cls, {traitsCount++, fields});
            // Two fields give 0x23: inline object, inline traits, neither externalizable nor
            // dynamic, and the count from bit 4 up. The names go out once, in the order the values
            // follow.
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

    // An empty name (two zero bytes) and the end marker; members0() on the reading side demands
    // both.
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
        // The reader empties its AMF3 tables at each switch marker, so indices from an earlier
        // value must not be used.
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
            // 65535 bytes still fit the 16-bit length; 65536 need the long form.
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
            // There is one XML marker in AMF0, so Xml::document is not sent and the reader sets it
            // to true.
            u8(A0XmlDocument);
            u32(quint32(utf.size()));
            out.append(utf);
        } else if (t == ecmaType()) {
            const EcmaArray &e = *static_cast<const EcmaArray *>(v.constData());
            u8(A0EcmaArray);
            ++amf0Count;
            u32(quint32(e.dense.size() + e.associative.size()));
            for (qsizetype i = 0; i < e.dense.size(); ++i) {
                // This array form has named members alone, so dense items take their positions as
                // names, "0", "1" and so on, and the reader returns them as associative entries.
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
            // Slot 65535 is the last that fits the reference; a record whose slot is 65536 or
            // later goes on to the steps below.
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
        // A record written again takes a new slot, as the reader appends one for each typed
        // object, and the newer index replaces the old. The entry must exist before the fields are
        // written, or a record containing itself would recurse without end.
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
        // No longer open, so a later occurrence outside this record can be written in full, not as
        // null.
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
    // Only the buffer is handed over; the tables stay, so what is written next can refer to
    // entries in the bytes already taken.
    QByteArray r = std::move(d->out);
    d->out = QByteArray();
    return r;
}

} // namespace amf
