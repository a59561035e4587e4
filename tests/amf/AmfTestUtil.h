#pragma once

#include "TestRegistry.h"

#include <QByteArray>
#include <QString>

// Hex text with optional spaces, as the vectors below are written.
inline QByteArray hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

inline QString spacedHex(const QByteArray &b) { return QString::fromLatin1(b.toHex(' ')); }

// A deep text of a value: records by class and fields (a record met again by its order
// of first sight), so two decoded graphs compare by content whatever their pointers.
inline QString deepInto(const QVariant &v, const amf::ClassRegistry *reg, QList<const void *> &seen)
{
    if (reg && !reg->className(v).isEmpty()) {
        const void *id = reg->identity(v);
        const qsizetype at = seen.indexOf(id);
        if (at >= 0)
            return QStringLiteral("@%1").arg(at);
        seen.append(id);
        QString s = reg->className(v) + QLatin1Char('{');
        for (const QString &f : reg->fieldNames(v))
            s += f + QLatin1Char('=') + deepInto(reg->field(v, f), reg, seen) + QLatin1Char(';');
        return s + QLatin1Char('}');
    }
    if (v.typeId() == QMetaType::QVariantList) {
        QString s = QStringLiteral("[");
        for (const QVariant &i : v.toList())
            s += deepInto(i, reg, seen) + QLatin1Char(',');
        return s + QLatin1Char(']');
    }
    if (v.typeId() == QMetaType::QVariantMap) {
        QString s = QStringLiteral("{");
        const QVariantMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it)
            s += it.key() + QLatin1Char('=') + deepInto(it.value(), reg, seen) + QLatin1Char(';');
        return s + QLatin1Char('}');
    }
    return amf::describe(v, reg);
}

inline QString deep(const QVariant &v, const amf::ClassRegistry *reg)
{
    QList<const void *> seen;
    return deepInto(v, reg, seen);
}
