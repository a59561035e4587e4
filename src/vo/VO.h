#pragma once

#include <QEnableSharedFromThis>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtNumeric>

#include "framework/BindableField.h"
#include "vo/Forward.h"

// Base of every record that travels to and from the media server. Records are held by
// QSharedPointer (identity matters: the model keeps the server's objects), carry every
// field as a Q_PROPERTY in declaration order, and have no behaviour.
class VO : public QObject, public QEnableSharedFromThis<VO>
{
    Q_OBJECT
    Q_PROPERTY(QString objectClassName MEMBER objectClassName)

public:
    explicit VO(QObject *parent = nullptr)
        : QObject(parent)
    {}

    // Travels with every record; the client neither sets nor reads it.
    QString objectClassName;

    // The list and object fields that are null rather than empty while they hold nothing, one
    // bit per field in the registry's order: all at first (an unset list is null), kept as
    // records travel, so an arriving null is sent as null again and an empty list as empty.
    quint64 nullWhenEmpty = ~quint64(0);
};

namespace vo {

namespace detail {
// Registers the record pointer types with Qt's meta-type system once, so a QVariant that
// holds any QSharedPointer<Record> converts to QObject*.
void ensureRegistered();
} // namespace detail

// The canonical variant form of a record: QVariant::fromValue(QSharedPointer<VO>); a null
// pointer gives QVariant::fromValue(nullptr).
template <class T>
QVariant toVariant(const QSharedPointer<T> &record)
{
    if (!record)
        return QVariant::fromValue(nullptr);
    return QVariant::fromValue(qSharedPointerCast<VO>(record));
}

// The record held by a variant as T, whatever record pointer type it holds; null for a
// record of another type and for anything that is no record.
template <class T>
QSharedPointer<T> cast(const QVariant &value)
{
    static const QMetaType canonical = QMetaType::fromType<QSharedPointer<VO>>();
    const QMetaType type = value.metaType();
    if (type == canonical)
        return qSharedPointerObjectCast<T>(*static_cast<const QSharedPointer<VO> *>(value.constData()));
    if (!(type.flags() & QMetaType::SharedPointerToQObject))
        return {};
    detail::ensureRegistered();
    VO *record = qobject_cast<VO *>(value.value<QObject *>());
    if (!record)
        return {};
    return qSharedPointerObjectCast<T>(record->sharedFromThis());
}

} // namespace vo
