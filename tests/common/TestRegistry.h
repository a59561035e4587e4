#pragma once

// A small record model for the tests, fuzz targets and benchmarks: classes with ordered
// fields and defaults, subtypes that extend a parent's fields, open classes whose records
// take any field in the order it first arrives, records held by shared pointer (identity =
// the pointer), and a registry that names, reflects and creates them for amf::Reader and
// amf::Writer.
#include "amf/Amf.h"

#include <QHash>
#include <QList>
#include <QSharedPointer>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace testrec {

struct ClassDef
{
    QString name;
    const ClassDef *parent = nullptr;
    QStringList fields; // the parent's first, then its own, in declaration order
    QVariantList defaults;
    QHash<QString, int> index;
    bool open = false;

    bool isA(const ClassDef *other) const
    {
        for (const ClassDef *c = this; c; c = c->parent)
            if (c == other)
                return true;
        return false;
    }
};

struct Record
{
    const ClassDef *cls = nullptr;
    QVariantList values;
    QStringList openFields; // the fields of an open class's record, in arrival order

    QStringList fields() const { return cls->open ? openFields : cls->fields; }
    int indexOf(const QString &field) const
    {
        return cls->open ? int(openFields.indexOf(field)) : cls->index.value(field, -1);
    }
    QVariant get(const QString &field) const
    {
        const int i = indexOf(field);
        return i < 0 ? QVariant() : values.at(i);
    }
    void set(const QString &field, const QVariant &v)
    {
        const int i = indexOf(field);
        if (i >= 0) {
            values[i] = v;
        } else if (cls->open) {
            openFields.append(field);
            values.append(v);
        }
    }
};

using RecordPtr = QSharedPointer<Record>;

} // namespace testrec

Q_DECLARE_METATYPE(testrec::RecordPtr)

namespace testrec {

inline QVariant toVariant(const RecordPtr &r) { return QVariant::fromValue(r); }
inline RecordPtr cast(const QVariant &v) { return v.value<RecordPtr>(); }

inline QVariant nullString() { return QVariant(QString()); }
inline QVariant nan() { return QVariant(std::numeric_limits<double>::quiet_NaN()); }
inline QVariant nullRecord() { return QVariant::fromValue(RecordPtr()); }

class Registry : public amf::ClassRegistry
{
public:
    // A class with its own fields (name, default) after those of `parent`.
    const ClassDef *define(const QString &name, const QString &parent,
                           const QList<QPair<QString, QVariant>> &own)
    {
        auto c = std::make_unique<ClassDef>();
        c->name = name;
        if (!parent.isEmpty()) {
            c->parent = byName.value(parent);
            Q_ASSERT(c->parent);
            c->fields = c->parent->fields;
            c->defaults = c->parent->defaults;
        }
        for (const auto &f : own) {
            c->fields.append(f.first);
            c->defaults.append(f.second);
        }
        for (int i = 0; i < c->fields.size(); ++i)
            c->index.insert(c->fields.at(i), i);
        const ClassDef *p = c.get();
        byName.insert(name, p);
        owned.push_back(std::move(c));
        return p;
    }

    // A class whose records take any field.
    const ClassDef *defineOpen(const QString &name)
    {
        auto c = std::make_unique<ClassDef>();
        c->name = name;
        c->open = true;
        const ClassDef *p = c.get();
        byName.insert(name, p);
        owned.push_back(std::move(c));
        return p;
    }

    // A record of an open class with these fields.
    QVariant record(const QString &className, const QList<QPair<QString, QVariant>> &fields) const
    {
        const RecordPtr r = make(className);
        if (!r)
            return {};
        for (const auto &f : fields)
            r->set(f.first, f.second);
        return toVariant(r);
    }

    RecordPtr make(const QString &className) const
    {
        const ClassDef *c = byName.value(className);
        if (!c)
            return {};
        auto r = RecordPtr::create();
        r->cls = c;
        r->values = c->defaults;
        return r;
    }

    QString className(const QVariant &value) const override
    {
        if (value.typeId() != qMetaTypeId<RecordPtr>())
            return {};
        const RecordPtr r = cast(value);
        return r ? r->cls->name : QString();
    }
    QStringList fieldNames(const QVariant &record) const override
    {
        const RecordPtr r = cast(record);
        return r ? r->fields() : QStringList();
    }
    QVariant field(const QVariant &record, const QString &name) const override
    {
        const RecordPtr r = cast(record);
        return r ? r->get(name) : QVariant();
    }
    QVariant create(const QString &name) const override
    {
        const RecordPtr r = make(name);
        return r ? toVariant(r) : QVariant();
    }
    void setField(const QVariant &record, const QString &name, const QVariant &value) const override
    {
        const RecordPtr r = cast(record);
        if (!r)
            return;
        if (r->cls->open) {
            r->set(name, value);
            return;
        }
        const int i = r->cls->index.value(name, -1);
        if (i < 0)
            return;
        // Keep the field's declared type where the value converts (an int into a Number).
        const QVariant &def = r->cls->defaults.at(i);
        const int t = def.typeId();
        if ((t == QMetaType::Double || t == QMetaType::Int || t == QMetaType::Bool) && value.typeId() != t) {
            if (!value.canConvert(def.metaType()))
                return;
            QVariant c = value;
            c.convert(def.metaType());
            r->values[i] = c;
            return;
        }
        if (value.typeId() == QMetaType::Nullptr) {
            // null keeps the field's type: a null text or a null record
            if (t == QMetaType::QString)
                r->values[i] = QString();
            else if (t == qMetaTypeId<RecordPtr>())
                r->values[i] = QVariant::fromValue(RecordPtr());
            else
                r->values[i] = value;
            return;
        }
        r->values[i] = value;
    }
    const void *identity(const QVariant &record) const override { return cast(record).data(); }

private:
    QHash<QString, const ClassDef *> byName;
    std::vector<std::unique_ptr<ClassDef>> owned;
};

// How many of the records remembered in `made` are still alive; forgets them all.
template <class T>
qsizetype takeStillAlive(QList<QWeakPointer<T>> &made)
{
    qsizetype alive = 0;
    for (const auto &w : std::as_const(made))
        alive += w.toStrongRef() ? 1 : 0;
    made.clear();
    return alive;
}

// A registry that remembers what it created, so that a test can tell whether everything
// decoded was freed again (a shared-pointer cycle would keep its records alive).
class TrackingRegistry : public Registry
{
public:
    QVariant create(const QString &name) const override
    {
        const QVariant v = Registry::create(name);
        if (const RecordPtr r = cast(v))
            made.append(r.toWeakRef());
        return v;
    }
    // Records created since the last call that are still alive.
    qsizetype stillAlive() { return takeStillAlive(made); }

private:
    mutable QList<QWeakPointer<Record>> made;
};

// The classes used by the tests and the benchmark.
inline void defineStandard(Registry &reg)
{
    reg.define("Shape", {},
               {{"objectClassName", nullString()},
                {"id", nullString()},
                {"x", nan()},
                {"y", nan()},
                {"color", 0},
                {"visible", false}});
    reg.define("VideoShape", "Shape", {{"url", nullString()}, {"autoPlay", false}});
    reg.define("Person", {},
               {{"objectClassName", nullString()},
                {"ID", nullString()},
                {"name", nullString()},
                {"roles", nullRecord()},
                {"emotion", 0},
                {"isManager", false}});
    reg.define("Slide", {},
               {{"objectClassName", nullString()},
                {"id", nullString()},
                {"owner", nullRecord()},
                {"shapes", QVariantList()},
                {"next", nullRecord()}});
    reg.define("Message", {},
               {{"objectClassName", nullString()},
                {"ID", nullString()},
                {"text", nullString()},
                {"senderId", nullString()},
                {"senderName", nullString()},
                {"time", nullString()},
                {"isPrivate", false}});
}

} // namespace testrec
