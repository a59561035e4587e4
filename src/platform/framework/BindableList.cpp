#include "BindableList.h"

BindableList::BindableList(QObject *parent)
    : QAbstractListModel(parent)
{}

BindableList::BindableList(const QVariantList &items, QObject *parent)
    : QAbstractListModel(parent)
    , m_items(items)
{}

QVariant BindableList::itemAt(int index) const { return m_items.value(index); }

static bool holdsObject(const QVariant &v)
{
    return v.metaType().flags().testFlag(QMetaType::SharedPointerToQObject)
        || v.metaType().flags().testFlag(QMetaType::PointerToQObject);
}

int BindableList::indexOf(const QVariant &item) const
{
    // Objects compare by identity, whichever pointer type the caller holds them by.
    if (holdsObject(item)) {
        const QObject *wanted = item.value<QObject *>();
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            const QVariant &v = m_items.at(i);
            if (holdsObject(v) && v.value<QObject *>() == wanted)
                return int(i);
        }
        return -1;
    }
    return int(m_items.indexOf(item));
}

void BindableList::beginHeldReset()
{
    // While notices are held back, views see the whole batch as one model reset.
    if (!m_resetOpen) {
        m_resetOpen = true;
        m_heldLength = length();
        beginResetModel();
    }
}

void BindableList::addItem(const QVariant &item) { addItemAt(item, length()); }

void BindableList::addItemAt(const QVariant &item, int index)
{
    index = qBound(0, index, length());
    if (holding()) {
        beginHeldReset();
        m_items.insert(index, item);
    } else {
        beginInsertRows(QModelIndex(), index, index);
        m_items.insert(index, item);
        endInsertRows();
    }
    notify({CollectionChange::Add, index, {item}, {}});
}

QVariant BindableList::removeItemAt(int index)
{
    if (index < 0 || index >= length())
        return {};
    QVariant removed;
    if (holding()) {
        beginHeldReset();
        removed = m_items.takeAt(index);
    } else {
        beginRemoveRows(QModelIndex(), index, index);
        removed = m_items.takeAt(index);
        endRemoveRows();
    }
    notify({CollectionChange::Remove, index, {removed}, {}});
    return removed;
}

QVariant BindableList::setItemAt(const QVariant &item, int index)
{
    if (index < 0 || index >= length())
        return {};
    if (holding())
        beginHeldReset();
    QVariant old = m_items[index];
    m_items[index] = item;
    if (!holding())
        emit dataChanged(this->index(index), this->index(index));
    notify({CollectionChange::Replace, index, {item}, {old}});
    return old;
}

void BindableList::itemUpdated(int index)
{
    if (index < 0 || index >= length())
        return;
    if (!holding())
        emit dataChanged(this->index(index), this->index(index));
    notify({CollectionChange::Update, index, {m_items[index]}, {}});
}

void BindableList::removeAll() { setSource({}); }

void BindableList::setSource(const QVariantList &items)
{
    if (holding()) {
        beginHeldReset();
        m_items = items;
    } else {
        const int before = length();
        beginResetModel();
        m_items = items;
        endResetModel();
        if (before != length())
            emit lengthChanged();
    }
    notify({CollectionChange::Reset, -1, {}, {}});
}

void BindableList::disableAutoUpdate() { ++m_holdDepth; }

void BindableList::enableAutoUpdate(Release release)
{
    if (m_holdDepth == 0)
        return;
    if (--m_holdDepth > 0)
        return;
    const QList<CollectionChange> held = std::exchange(m_held, {});
    if (m_resetOpen) {
        m_resetOpen = false;
        endResetModel();
        if (m_heldLength != length())
            emit lengthChanged();
    }
    if (held.isEmpty())
        return;
    if (release == Release::AsReset) {
        emit collectionChanged({CollectionChange::Reset, -1, {}, {}});
    } else {
        for (const CollectionChange &c : held)
            emit collectionChanged(c);
    }
}

void BindableList::notify(CollectionChange change)
{
    if (holding()) {
        m_held.append(std::move(change));
        return;
    }
    if (change.kind == CollectionChange::Add || change.kind == CollectionChange::Remove)
        emit lengthChanged();
    emit collectionChanged(change);
}

int BindableList::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : length(); }

QVariant BindableList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= length())
        return {};
    if (role != ModelDataRole && role != Qt::DisplayRole)
        return {};
    const QVariant &v = m_items.at(index.row());
    // Records are held as shared pointers; QML reads them as plain objects.
    if (v.metaType().flags().testFlag(QMetaType::SharedPointerToQObject))
        return QVariant::fromValue(v.value<QObject *>());
    return v;
}

QHash<int, QByteArray> BindableList::roleNames() const
{
    return {{ModelDataRole, "modelData"}, {Qt::DisplayRole, "display"}};
}
