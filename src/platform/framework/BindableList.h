#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QVariant>

#include <utility>
#include <vector>

// What one change of a bindable list did.
struct CollectionChange
{
    enum Kind { Add, Remove, Replace, Update, Reset };
    Kind kind = Reset;
    int location = -1;     // first index concerned; -1 for a reset
    QVariantList items;    // added, removed, new or updated items
    QVariantList oldItems; // replaced items (Replace only)
};
Q_DECLARE_METATYPE(CollectionChange)

// An ordered list of items that notifies its changes, both as Qt model signals (so QML
// views bind to it) and as CollectionChange notices. Notices can be held back and
// released as the changes themselves or as one reset. While they are held, views keep seeing
// the list as it was; on release they see the held inserts, removals and changes one by one,
// or one model reset where the list was replaced (setSource, removeAll).
class BindableList : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int length READ length NOTIFY lengthChanged)

public:
    enum Roles { ModelDataRole = Qt::UserRole + 1 };
    enum class Release { AsChanges, AsReset };

    explicit BindableList(QObject *parent = nullptr);
    explicit BindableList(const QVariantList &items, QObject *parent = nullptr);

    int length() const { return m_chunked ? m_count : int(m_items.size()); }
    bool isEmpty() const { return length() == 0; }
    Q_INVOKABLE QVariant itemAt(int index) const;
    // Objects (held by any pointer type) compare by identity, other values by value.
    Q_INVOKABLE int indexOf(const QVariant &item) const;
    bool contains(const QVariant &item) const { return indexOf(item) >= 0; }
    // The items as one list. A list that took inserts and removals in its middle keeps them
    // in pieces: this joins them (once, until the next such change).
    const QVariantList &toList() const;

    // The item as a shared pointer to T: held exactly as QSharedPointer<T>, or, for objects
    // that can recover their own shared pointer (QEnableSharedFromThis), held by any pointer
    // type of a base class. Null otherwise.
    template <class T>
    QSharedPointer<T> at(int index) const
    {
        const QVariant v = itemAt(index);
        if (v.metaType() == QMetaType::fromType<QSharedPointer<T>>())
            return v.template value<QSharedPointer<T>>();
        if constexpr (requires(T * t) { t->sharedFromThis(); }) {
            if (v.metaType().flags().testFlag(QMetaType::SharedPointerToQObject)) {
                if (T *object = qobject_cast<T *>(v.template value<QObject *>()))
                    return qSharedPointerObjectCast<T>(object->sharedFromThis());
            }
        }
        return {};
    }

    void addItem(const QVariant &item);
    void addItemAt(const QVariant &item, int index);
    QVariant removeItemAt(int index);
    // Replaces the item at index; returns the old one.
    QVariant setItemAt(const QVariant &item, int index);
    // Announces that the item at index changed in place.
    void itemUpdated(int index);
    void removeAll();
    void setSource(const QVariantList &items);

    void disableAutoUpdate();
    void enableAutoUpdate(Release release = Release::AsChanges);
    bool isAutoUpdateEnabled() const { return m_holdDepth == 0; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void collectionChanged(const CollectionChange &change);
    void lengthChanged();

private:
    void notify(CollectionChange change);
    bool holding() const { return m_holdDepth > 0; }
    void beginHeldReset();
    QVariant shownAt(int row) const;
    void showHeldChanges();

    // Beyond this many held changes, views get one reset instead: rebuilding what they show
    // once costs less than that many row signals, each read through the changes after it.
    static constexpr int MOST_CHANGES_SHOWN_ONE_BY_ONE = 256;

    // Storage: one list, or, once a long list takes changes in its middle, pieces of about
    // PIECE items, so that such a change moves a piece rather than everything after it. A
    // piece has room for 2 * PIECE, made once: one grown by the list's own policy would keep
    // room for twice its items, and room made again in steps leaves freed bits of memory
    // among the items' own.
    static constexpr int PIECE = 16;
    static constexpr int PIECES_FROM = 2048; // a shorter list stays one
    const QVariant &ref(int index) const;
    QVariant &ref(int index);
    void insertAt(int index, const QVariant &item);
    QVariant takeAt(int index);
    void assign(const QVariantList &items);
    void split() const;
    void halve(size_t piece); // a full piece into two
    void join() const;
    std::pair<size_t, int> locate(int index) const;

    mutable QVariantList m_items;
    mutable std::vector<QVariantList> m_pieces;
    mutable std::vector<int> m_starts; // index of each piece's first item
    mutable bool m_chunked = false;
    mutable int m_count = 0; // while in pieces
    int m_holdDepth = 0;
    bool m_resetOpen = false;
    int m_heldLength = 0;
    QList<CollectionChange> m_held;
    // Whether views still see the list as it was when notices were first held: its length
    // then, and how many held changes they have been shown since.
    bool m_viewBehind = false;
    int m_shownLength = 0;
    qsizetype m_shownUpTo = 0;
};
