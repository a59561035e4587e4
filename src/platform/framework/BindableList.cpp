#include "BindableList.h"

#include <algorithm>

BindableList::BindableList(QObject *parent)
    : QAbstractListModel(parent)
{}

BindableList::BindableList(const QVariantList &items, QObject *parent)
    : QAbstractListModel(parent)
    , m_items(items)
{}

QVariant BindableList::itemAt(int index) const
{
    if (index < 0 || index >= length())
        return {};
    return ref(index);
}

const QVariantList &BindableList::toList() const
{
    join();
    return m_items;
}

std::pair<size_t, int> BindableList::locate(int index) const
{
    // The last piece that starts at or before index.
    const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), index);
    const size_t piece = size_t(it - m_starts.begin()) - 1;
    return {piece, index - m_starts[piece]};
}

const QVariant &BindableList::ref(int index) const
{
    if (!m_chunked)
        return m_items.at(index);
    const auto [piece, at] = locate(index);
    return m_pieces[piece].at(at);
}

QVariant &BindableList::ref(int index)
{
    if (!m_chunked)
        return m_items[index];
    const auto [piece, at] = locate(index);
    return m_pieces[piece][at];
}

void BindableList::split() const
{
    if (m_chunked)
        return;
    const QVariantList items = std::exchange(m_items, {});
    m_pieces.clear();
    m_starts.clear();
    for (qsizetype i = 0; i < items.size(); i += PIECE) {
        m_starts.push_back(int(i));
        QVariantList &piece = m_pieces.emplace_back();
        piece.reserve(2 * PIECE);
        piece.append(items.mid(i, PIECE));
    }
    if (m_pieces.empty()) {
        m_starts.push_back(0);
        m_pieces.emplace_back();
    }
    m_count = int(items.size());
    m_chunked = true;
}

void BindableList::join() const
{
    if (!m_chunked)
        return;
    QVariantList items;
    items.reserve(m_count);
    for (QVariantList &piece : m_pieces)
        for (QVariant &v : piece)
            items.append(std::move(v));
    m_pieces.clear();
    m_starts.clear();
    m_items = std::move(items);
    m_chunked = false;
}

void BindableList::insertAt(int index, const QVariant &item)
{
    if (!m_chunked && (index == length() || length() < PIECES_FROM)) {
        m_items.insert(index, item);
        return;
    }
    split();
    auto [piece, at] = index == m_count
        ? std::pair<size_t, int>{m_pieces.size() - 1, int(m_pieces.back().size())}
        : locate(index);
    if (m_pieces[piece].size() >= 2 * PIECE) {
        halve(piece);
        if (at >= PIECE) {
            ++piece;
            at -= PIECE;
        }
    }
    QVariantList &p = m_pieces[piece];
    if (p.capacity() < 2 * PIECE)
        p.reserve(2 * PIECE);
    p.insert(at, item);
    ++m_count;
    for (size_t i = piece + 1; i < m_starts.size(); ++i)
        ++m_starts[i];
}

void BindableList::halve(size_t piece)
{
    QVariantList &full = m_pieces[piece];
    QVariantList head, tail;
    head.reserve(2 * PIECE);
    tail.reserve(2 * PIECE);
    for (qsizetype i = 0; i < full.size(); ++i)
        (i < PIECE ? head : tail).append(std::move(full[i]));
    full = std::move(head);
    m_pieces.insert(m_pieces.begin() + qsizetype(piece) + 1, std::move(tail));
    m_starts.insert(m_starts.begin() + qsizetype(piece) + 1, m_starts[piece] + PIECE);
}

QVariant BindableList::takeAt(int index)
{
    if (!m_chunked && (index == length() - 1 || length() < PIECES_FROM))
        return m_items.takeAt(index);
    split();
    const auto [piece, at] = locate(index);
    QVariant taken = m_pieces[piece].takeAt(at);
    --m_count;
    for (size_t p = piece + 1; p < m_starts.size(); ++p)
        --m_starts[p];
    if (m_pieces[piece].isEmpty() && m_pieces.size() > 1) {
        m_pieces.erase(m_pieces.begin() + qsizetype(piece));
        m_starts.erase(m_starts.begin() + qsizetype(piece));
    }
    return taken;
}

void BindableList::assign(const QVariantList &items)
{
    m_pieces.clear();
    m_starts.clear();
    m_chunked = false;
    m_count = 0;
    m_items = items;
}

static bool holdsObject(const QVariant &v)
{
    return v.metaType().flags().testFlag(QMetaType::SharedPointerToQObject)
        || v.metaType().flags().testFlag(QMetaType::PointerToQObject);
}

int BindableList::indexOf(const QVariant &item) const
{
    // Objects compare by identity, whichever pointer type the caller holds them by.
    const int n = length();
    if (holdsObject(item)) {
        const QObject *wanted = item.value<QObject *>();
        for (int i = 0; i < n; ++i) {
            const QVariant &v = ref(i);
            if (holdsObject(v) && v.value<QObject *>() == wanted)
                return i;
        }
        return -1;
    }
    for (int i = 0; i < n; ++i) {
        if (ref(i) == item)
            return i;
    }
    return -1;
}

void BindableList::beginHeldReset()
{
    // A list replaced while notices are held reaches views as one model reset, closed on release;
    // what was held for them before is part of it.
    if (!m_resetOpen) {
        beginResetModel();
        m_resetOpen = true;
        m_viewBehind = false;
    }
}

QVariant BindableList::shownAt(int row) const
{
    // The row as views know it, carried through the changes not yet shown to them: an item the
    // held changes removed or replaced is the one they recorded.
    for (qsizetype i = m_shownUpTo; i < m_held.size(); ++i) {
        const CollectionChange &c = m_held.at(i);
        if (c.kind == CollectionChange::Add) {
            row += row >= c.location ? 1 : 0;
        } else if (c.kind == CollectionChange::Remove) {
            if (row == c.location)
                return c.items.constFirst();
            row -= row > c.location ? 1 : 0;
        } else if (c.kind == CollectionChange::Replace && row == c.location) {
            return c.oldItems.constFirst();
        }
    }
    return ref(row);
}

void BindableList::showHeldChanges()
{
    // Each held change reaches views as the rows it inserted, removed or changed, where they
    // were at its time, so that a join does not rebuild every delegate.
    for (qsizetype i = 0; i < m_held.size(); ++i) {
        const CollectionChange &c = m_held.at(i);
        const int at = c.location;
        m_shownUpTo = i;
        if (c.kind == CollectionChange::Add) {
            beginInsertRows(QModelIndex(), at, at);
            m_shownUpTo = i + 1;
            ++m_shownLength;
            endInsertRows();
        } else if (c.kind == CollectionChange::Remove) {
            beginRemoveRows(QModelIndex(), at, at);
            m_shownUpTo = i + 1;
            --m_shownLength;
            endRemoveRows();
        } else {
            m_shownUpTo = i + 1;
            emit dataChanged(index(at), index(at));
        }
    }
    m_viewBehind = false;
}

void BindableList::addItem(const QVariant &item) { addItemAt(item, length()); }

void BindableList::addItemAt(const QVariant &item, int index)
{
    index = qBound(0, index, length());
    if (holding()) {
        insertAt(index, item);
    } else {
        beginInsertRows(QModelIndex(), index, index);
        insertAt(index, item);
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
        removed = takeAt(index);
    } else {
        beginRemoveRows(QModelIndex(), index, index);
        removed = takeAt(index);
        endRemoveRows();
    }
    notify({CollectionChange::Remove, index, {removed}, {}});
    return removed;
}

QVariant BindableList::setItemAt(const QVariant &item, int index)
{
    if (index < 0 || index >= length())
        return {};
    QVariant &slot = ref(index);
    QVariant old = std::exchange(slot, item);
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
    notify({CollectionChange::Update, index, {ref(index)}, {}});
}

void BindableList::removeAll() { setSource({}); }

void BindableList::setSource(const QVariantList &items)
{
    if (holding()) {
        beginHeldReset();
        assign(items);
    } else {
        const int before = length();
        beginResetModel();
        assign(items);
        endResetModel();
        if (before != length())
            emit lengthChanged();
    }
    notify({CollectionChange::Reset, -1, {}, {}});
}

void BindableList::disableAutoUpdate()
{
    if (m_holdDepth++ > 0)
        return;
    m_heldLength = length();
    m_shownLength = m_heldLength;
    m_shownUpTo = 0;
    m_viewBehind = true;
}

void BindableList::enableAutoUpdate(Release release)
{
    if (m_holdDepth == 0)
        return;
    if (--m_holdDepth > 0)
        return;
    if (m_resetOpen) {
        m_resetOpen = false;
        endResetModel();
    } else if (m_held.size() > MOST_CHANGES_SHOWN_ONE_BY_ONE) {
        beginResetModel();
        m_viewBehind = false;
        endResetModel();
    } else {
        showHeldChanges();
    }
    const QList<CollectionChange> held = std::exchange(m_held, {});
    if (m_heldLength != length())
        emit lengthChanged();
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

int BindableList::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return m_viewBehind ? m_shownLength : length();
}

QVariant BindableList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role != ModelDataRole && role != Qt::DisplayRole)
        return {};
    const QVariant v = m_viewBehind ? shownAt(index.row()) : ref(index.row());
    // Records are held as shared pointers; QML reads them as plain objects.
    if (v.metaType().flags().testFlag(QMetaType::SharedPointerToQObject))
        return QVariant::fromValue(v.value<QObject *>());
    return v;
}

QHash<int, QByteArray> BindableList::roleNames() const
{
    return {{ModelDataRole, "modelData"}, {Qt::DisplayRole, "display"}};
}
