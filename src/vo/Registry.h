#pragma once

#include "amf/Amf.h"
#include "vo/VO.h"

#include <QHash>
#include <QList>
#include <QMetaProperty>

#include <memory>
#include <vector>

namespace vo {

// The one table of AMF3 class names of the records that travel, and their reflection for
// the codec: names, fields in declaration order (base class first), creation with
// defaults, conversion of decoded values into typed fields. Records appear in variants in
// their canonical form (vo::toVariant); any QSharedPointer to a record is accepted.
class Registry : public amf::ClassRegistry
{
public:
    static const Registry &instance();

    QString className(const QVariant &value) const override;
    QStringList fieldNames(const QVariant &record) const override;
    QVariant field(const QVariant &record, const QString &name) const override;
    QVariant create(const QString &className) const override;
    void setField(const QVariant &record, const QString &name, const QVariant &value) const override;
    const void *identity(const QVariant &record) const override;
    const void *bindClass(const QString &className) const override;
    QVariant create(const void *boundClass, const void *&identity) const override;
    amf::FieldBinding bind(const QString &className, const QString &member) const override;
    void setBool(const void *record, const amf::FieldBinding &field, bool value) const override;
    void setInt(const void *record, const amf::FieldBinding &field, int value) const override;
    void setDouble(const void *record, const amf::FieldBinding &field, double value) const override;
    void setString(const void *record, const amf::FieldBinding &field, const QString &value) const override;
    void setValue(const void *record, const amf::FieldBinding &field, const QVariant &value) const override;

    // Every registered class name, in table order.
    QStringList classNames() const;
    // The class name of a record type (walking up to the nearest registered base); empty
    // when none is registered.
    QString className(const QMetaObject *meta) const;
    template <class T>
    QString className() const
    {
        return className(&T::staticMetaObject);
    }
    // For a registered class name: its registered base ("" for a direct VO), its fields in
    // order, and a field's AMF3 type as text ("string", "integer", "array of ShapeVO", ...).
    QString baseClassName(const QString &className) const;
    QStringList fieldsOf(const QString &className) const;
    QString fieldType(const QString &className, const QString &field) const;

private:
    Registry();
    ~Registry() override;
    Registry(const Registry &) = delete;
    Registry &operator=(const Registry &) = delete;

    // How a record-typed or list-of-record-typed property converts, keyed by its meta type.
    struct TypeOps
    {
        const QMetaObject *element = nullptr;
        bool list = false;
        QVariant (*toWire)(const QVariant &) = nullptr;
        bool (*fromWire)(const QVariant &in, QVariant &out) = nullptr;
    };
    enum class Kind { Bool, Int, UInt, Double, String, StringList, List, Map, Any, Record, Unsupported };
    struct Field
    {
        QString name;
        QMetaProperty property;
        int propertyIndex = -1; // of the class it was reflected for
        // The declaring class's own meta-call and the property's index there: reads and
        // writes go straight to it rather than down the chain of qt_metacall overrides.
        QMetaObject::Data::StaticMetacallFunction call = nullptr;
        int localIndex = -1;
        // String fields: whether a new record holds a null or an empty text there.
        bool defaultNull = false;
        bool defaultEmpty = false;
        quint64 nullBit = 0; // list and object fields: their bit of VO::nullWhenEmpty
        Kind kind = Kind::Unsupported;
        const TypeOps *ops = nullptr;
    };
    struct ClassInfo
    {
        QString name;
        const QMetaObject *meta = nullptr;
        QSharedPointer<VO> (*make)() = nullptr;
        QStringList names;
        std::vector<Field> fields;
        QHash<QString, int> index;
    };

    template <class T>
    void add(const QString &name = {});
    void reflect(ClassInfo &info);
    const ClassInfo *infoOf(const QMetaObject *meta) const;
    const ClassInfo *infoOf(const QVariant &record, VO **out) const;
    QString typeText(const Field &f) const;
    // A decoded value into a field's type; false when it does not convert (the field keeps
    // its value).
    bool convert(const Field &f, const QVariant &value, QVariant &out) const;
    void convertAndWrite(VO *obj, const Field &f, const QVariant &value) const;
    void writeString(VO *obj, const Field &f, const QString &value) const;

    std::vector<std::unique_ptr<ClassInfo>> m_classes;
    QHash<QString, const ClassInfo *> m_byName;
    QHash<const QMetaObject *, const ClassInfo *> m_byMeta;
    QHash<int, TypeOps> m_ops;
};

} // namespace vo
