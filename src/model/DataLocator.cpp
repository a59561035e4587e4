#include "model/DataLocator.h"

#include "Lang.h"
#include "rtmp/RtmpStream.h"
#include "rtmp/SharedObject.h"
#include "store/LocalStore.h"

#include <QMetaProperty>

#include <stdexcept>

namespace {

DataLocator *s_instance = nullptr;

} // namespace

QObject *DataLocator::claimInstance(QObject *parent)
{
    if (s_instance)
        throw std::logic_error(SINGLE_INSTANCE_ERROR.toStdString());
    return parent;
}

DataLocator *DataLocator::getInstance()
{
    if (!s_instance)
        new DataLocator; // registers itself; never deleted, the model lives for the run
    return s_instance;
}

// Every field starts at the default its declaration gives.
DataLocator::DataLocator(QObject *parent)
    : QObject(claimInstance(parent))
{
    s_instance = this;
}

DataLocator::~DataLocator()
{
    if (s_instance == this)
        s_instance = nullptr;
}

QVariantMap DataLocator::option(const QString &label, const QVariant &value, const char *key)
{
    return QVariantMap{{QStringLiteral("label"), label}, {QString::fromLatin1(key), value}};
}

QString DataLocator::lang(const char *key) { return Lang::getConstant(QString::fromLatin1(key)); }

BindableList *DataLocator::ownedList(const QVariantList &items) { return new BindableList(items, this); }

// Any field, of whatever kind, that still holds the object.
bool DataLocator::heldByAnotherField(const QObject *object) const
{
    const QMetaObject *meta = metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!(property.metaType().flags() & QMetaType::PointerToQObject))
            continue;
        if (property.read(this).value<QObject *>() == object)
            return true;
    }
    return false;
}

template <class T>
void DataLocator::replaceOwned(QPointer<T> &slot, T *object, void (DataLocator::*changed)())
{
    if (slot.data() == object)
        return;
    T *old = slot.data();
    if (object && !object->parent())
        object->setParent(this);
    slot = object;
    // Deferred: whoever replaced it may still be reading it in this call stack.
    if (old && old->parent() == this && !heldByAnotherField(old))
        old->deleteLater();
    (this->*changed)(); // the changed signal
}

template void DataLocator::replaceOwned(QPointer<BindableList> &, BindableList *, void (DataLocator::*)());
template void DataLocator::replaceOwned(QPointer<QTimer> &, QTimer *, void (DataLocator::*)());

QObject *DataLocator::userSettings_soObject() const { return m_userSettings_so.data(); }
QObject *DataLocator::users_soObject() const { return m_users_so.data(); }
QObject *DataLocator::screenCapturePublishStreamObject() const { return m_screenCapturePublishStream.data(); }
QObject *DataLocator::screenCaptureShowStreamObject() const { return m_screenCaptureShowStream.data(); }
QObject *DataLocator::record_soObject() const { return m_record_so.data(); }
