/*
 * Turns decoded values into a short diagnostic text, and separately flattens the array forms into
 * a plain list. describe() starts describeInto() at depth 0, which appends to one shared string
 * and calls itself for nested values. Built-in types are matched first, then the codec's own
 * types, then records known to the registry, and last whatever converts to a string.
 */
#include "AmfWire.h"

namespace amf {

using namespace wire;

// ---------------------------------------------------------------------------------------

namespace {

// Depths 0 to 4 are written out and depth 5 becomes "...". The length is tested only on entry, so
// 2,000 is a soft limit: a string begun at 1,990 characters is still added, up to its own cut.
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
        // A null string prints as a bare null, an empty one as a pair of quotes, so the two can be
        // told apart.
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
            // Of 25 items, indices 0 to 19 are shown, followed by "... 5 more".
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
        // A QVariantMap iterates in key order, so the fields needn't appear in the order they were
        // sent.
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
    // The ids of these types are assigned at run time, so they can't be case labels above. The id
    // matches exactly, which is what makes the casts of constData() valid.
    if (t == xmlType()) {
        s += QStringLiteral("xml(%1)").arg(static_cast<const Xml *>(v.constData())->text.left(80));
    } else if (t == ecmaType()) {
        const EcmaArray &e = *static_cast<const EcmaArray *>(v.constData());
        s += QStringLiteral("ecma{");
        // The dense part is printed as a nested list: items 1 and 2 with an entry k of 3 give
        // "ecma{[1, 2], k: 3}".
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
        // Only the size is given; keys and values are not descended into.
        s += QStringLiteral("dictionary[%1]")
                 .arg(static_cast<const Dictionary *>(v.constData())->entries.size());
    } else if (registry && !registry->className(v).isEmpty()) {
        // Asked before the string conversion below, so a record that also converts to a string is
        // still shown by its fields.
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
        // Numbers and booleans end up here.
        s += v.toString();
    } else {
        s += QStringLiteral("<%1>").arg(QLatin1String(v.typeName()));
    }
}

} // namespace

// On success items is replaced as a whole; on false it keeps what it held, so the result must be
// checked before items is used.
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
        // Two dense items and two entries give a limit of 4: key "2" is taken, key "1000000" is
        // passed over.
        const qsizetype limit = a.dense.size() + a.associative.size();
        for (const auto &e : a.associative) {
            bool ok = false;
            const qsizetype k = e.first.toLongLong(&ok);
            // The round trip through number() accepts just the plain spelling of an index. "01"
            // and "+1" parse as 1 but are skipped, as is "length", which doesn't parse.
            if (!ok || k < 0 || k >= limit || QString::number(k) != e.first)
                continue;
            // Keys may come in any order or leave gaps. With "2", "0" and "length" the limit is 3:
            // "2" first pads indices 0 and 1 with null, "0" then fills its place, and index 1
            // stays null.
            while (items.size() <= k)
                items.append(nullValue());
            // An index key replaces a dense item at the same place, and of two equal keys the
            // later one wins.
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
