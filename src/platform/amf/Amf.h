#pragma once

// AMF0 and AMF3 values over QVariant.
//
// Value model (both directions):
//   undefined            QVariant()                         (invalid)
//   null                 QVariant::fromValue(nullptr)       (std::nullptr_t)
//   boolean              bool
//   AMF3 integer         int        (encoder: int/short/char within the signed 29-bit range;
//                                    larger ints, qint64 and uints are written as doubles)
//   number / double      double
//   string               QString    (a null QString is written as null)
//   XML / XMLDocument    amf::Xml
//   date                 QDateTime  (UTC)
//   dense array          QVariantList (also written for QStringList)
//   ECMA / assoc array   amf::EcmaArray when an associative part is present
//   anonymous object     QVariantMap (dynamic object, class name "")
//   typed object         whatever the ClassRegistry creates for the class name;
//                        an unknown class arrives as QVariantMap; an externalizable
//                        class is a decoding error (its body carries no length, so
//                        nothing after it could be found)
//   byte array           QByteArray
//   vector<int|uint|double|object>  amf::Vector
//   dictionary           amf::Dictionary
//
// A reference to a value that encloses the reference (one still being read) arrives as null,
// in both encodings: a decoded value never holds its own ancestor, so records held by shared
// pointer never form a cycle that nothing frees.
//
// AMF0 specifics: every number arrives as double; an ECMA array arrives as amf::EcmaArray
// with all its entries in the associative part (wire order); "unsupported" arrives as
// undefined. Values that AMF0 cannot carry (byte arrays, vectors, dictionaries) are written
// through the 0x11 switch. A value of a type outside this model is written as null.
//
// Every 0x11 switch inside an AMF0 stream starts fresh AMF3 reference tables, in both
// directions: each switched value is a self-contained AMF3 encoding. That is how the AMF3
// format's NetConnection usage sends each AMF0 argument of a call, and what peers that
// decode each switched value with a new AMF3 context expect; a reference back into an
// earlier switched value is out of range.
#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "support/Expected.h"

#include <memory>

namespace amf {

struct Xml
{
    QString text;
    bool document = false; // AMF3 XMLDocument (0x07) rather than E4X XML (0x0B)
    bool operator==(const Xml &o) const { return text == o.text && document == o.document; }
};

struct EcmaArray
{
    QVariantList dense;
    QList<QPair<QString, QVariant>> associative; // in wire order
    bool operator==(const EcmaArray &o) const { return dense == o.dense && associative == o.associative; }
};

struct Vector
{
    enum Kind { Int, UInt, Double, Object };
    Kind kind = Object;
    bool fixed = false;
    QString typeName; // object vectors only
    QVariantList items;
    bool operator==(const Vector &o) const
    {
        return kind == o.kind && fixed == o.fixed && typeName == o.typeName && items == o.items;
    }
};

struct Dictionary
{
    bool weakKeys = false;
    QList<QPair<QVariant, QVariant>> entries;
    bool operator==(const Dictionary &o) const { return weakKeys == o.weakKeys && entries == o.entries; }
};

// How a reader writes one sealed member of a record without passing the value through a
// QVariant: resolved once per traits by ClassRegistry::bind(), used for every object of those
// traits. Null and undefined reach a scalar field's setter as setValue() converts them (a null
// text, false, 0, NaN); a value of another wire type than the binding's goes through setValue().
struct FieldBinding
{
    enum Type { ByName, Bool, Int, Double, String, Value };
    Type type = ByName;          // ByName: the registry has no binding; setField() by name
    const void *field = nullptr; // the registry's own handle; null for a member it ignores
};

// How records cross the codec. The codec knows nothing of the record types: this
// interface, implemented by the layer that owns them, names, reflects and creates them.
class ClassRegistry
{
public:
    virtual ~ClassRegistry();
    // The class name under which the value travels as a typed object; empty when the
    // value is not a record.
    virtual QString className(const QVariant &value) const = 0;
    // Every public field, in declaration order.
    virtual QStringList fieldNames(const QVariant &record) const = 0;
    // A field's value in the value model above (lists as QVariantList, records as records).
    virtual QVariant field(const QVariant &record, const QString &name) const = 0;
    // A new record with its defaults for a class name; an invalid QVariant when unknown.
    virtual QVariant create(const QString &className) const = 0;
    // Sets a field from a decoded value; unknown names and unconvertible values are ignored.
    virtual void setField(const QVariant &record, const QString &name, const QVariant &value) const = 0;
    // The identity of a record, for the object reference table (two values holding the
    // same object give the same pointer).
    virtual const void *identity(const QVariant &record) const = 0;

    // Optional typed decoding. bindClass() resolves a class name once per traits to the
    // registry's own handle (null: records of it are made by create()); create() with that
    // handle makes a record and gives its identity. bind() names how a member of the class
    // takes its value; the setters then write a record just made for that class, given by its
    // identity, each member once.
    virtual const void *bindClass(const QString &className) const;
    virtual QVariant create(const void *boundClass, const void *&identity) const;
    virtual FieldBinding bind(const QString &className, const QString &member) const;
    virtual void setBool(const void *record, const FieldBinding &field, bool value) const;
    virtual void setInt(const void *record, const FieldBinding &field, int value) const;
    virtual void setDouble(const void *record, const FieldBinding &field, double value) const;
    virtual void setString(const void *record, const FieldBinding &field, const QString &value) const;
    // Any value, converted as setField() converts it.
    virtual void setValue(const void *record, const FieldBinding &field, const QVariant &value) const;
};

struct Limits
{
    int maxDepth = 64;            // nesting of arrays/objects
    qsizetype maxItems = 1 << 24; // elements of one array, object or vector
};

// Of kind support::kMalformed, kTruncated or kOverLimit.
struct Error : support::Failure
{
    qsizetype offset = -1; // byte offset where the failing value starts
    int marker = -1;       // the marker byte read there, -1 when none
    QString toString() const;
};

// Reads values from a buffer that must outlive the Reader. Stops at the first error.
class Reader
{
public:
    explicit Reader(QByteArrayView data, const ClassRegistry *registry = nullptr, Limits limits = {});
    // A temporary would be freed before the first read: hold the bytes in a variable.
    explicit Reader(QByteArray &&, const ClassRegistry * = nullptr, Limits = {}) = delete;
    ~Reader();
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // One AMF0 value; 0x11 switches to AMF3 for that value. After an error, every read gives it.
    support::Expected<QVariant, Error> readAmf0();
    // One AMF3 value. The AMF3 reference tables persist across calls until resetAmf3().
    support::Expected<QVariant, Error> readAmf3();
    void resetAmf3();

    bool atEnd() const;
    qsizetype position() const;
    // An estimate of the memory that the values read so far hold once decoded (texts as
    // UTF-16, per-value and per-object overheads); a value met again by reference costs
    // nothing, as it shares its data.
    qsizetype decodedSize() const;
    void skip(qsizetype bytes);
    bool hasError() const;
    const Error &error() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

class Writer
{
public:
    explicit Writer(const ClassRegistry *registry = nullptr);
    ~Writer();
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    void writeAmf0(const QVariant &value);
    // The AMF0 switch marker 0x11 followed by the value in AMF3 (fresh AMF3 tables).
    void writeAmf0SwitchToAmf3(const QVariant &value);
    // AMF3 value; tables persist across calls until resetAmf3().
    void writeAmf3(const QVariant &value);
    void resetAmf3();
    void writeRawByte(quint8 byte);

    const QByteArray &data() const;
    QByteArray take();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The items of any decoded array form (dense array, string list, vector, or an ECMA or
// associative array whose index keys are its items: AMF0 sends arrays that way; other keys such
// as "length" are no items). False for a value that is no array; null is no array either.
bool arrayItems(const QVariant &value, QVariantList &items);

// A one-line text of a value for diagnostics (records by class name and fields when a
// registry is given). Cut at a few levels, 20 items per container and about 2,000 characters.
QString describe(const QVariant &value, const ClassRegistry *registry = nullptr);

} // namespace amf

Q_DECLARE_METATYPE(amf::Xml)
Q_DECLARE_METATYPE(amf::EcmaArray)
Q_DECLARE_METATYPE(amf::Vector)
Q_DECLARE_METATYPE(amf::Dictionary)
