#pragma once

// The AMF reader's and writer's shared wire constants and helpers; internal to the library.
#include "Amf.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

#include <cmath>
#include <limits>

namespace amf::wire {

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

inline const QString &emptyString()
{
    // Decoded empty strings are empty, not null: null stays reserved for the null marker.
    static const QString s = QStringLiteral("");
    return s;
}

inline int xmlType()
{
    static const int id = qMetaTypeId<Xml>();
    return id;
}
inline int ecmaType()
{
    static const int id = qMetaTypeId<EcmaArray>();
    return id;
}
inline int vectorType()
{
    static const int id = qMetaTypeId<Vector>();
    return id;
}
inline int dictionaryType()
{
    static const int id = qMetaTypeId<Dictionary>();
    return id;
}

inline QVariant nullValue() { return QVariant::fromValue(nullptr); }

inline QDateTime dateFromMs(double ms)
{
    if (!std::isfinite(ms) || std::fabs(ms) > 8.64e15)
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC);
}

inline double msFromDate(const QDateTime &d)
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

} // namespace amf::wire
