#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <deque>
#include <utility>

// The others who are typing: user id -> typing entry ({"name", "expiry"}), or null once that
// entry has run out. A run-out key stays, as long as there is room: past MAX_KEYS the key that
// ran out longest ago is forgotten to make room for a new one. Every operation costs the same
// however many keys there are.
class TypingUsers : public QObject
{
    Q_OBJECT
    // Entries that have not run out.
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // Every participant of the largest rooms the participant list is built for (50,000) has a
    // key, with room to spare; a key costs about a hundred bytes.
    static constexpr int MAX_KEYS = 65536;

    explicit TypingUsers(QObject *parent = nullptr);

    int count() const { return m_live; }
    int size() const { return int(m_entries.size()); }
    QStringList keys() const { return m_entries.keys(); }

    Q_INVOKABLE bool contains(const QString &userId) const { return m_entries.contains(userId); }
    Q_INVOKABLE bool isTyping(const QString &userId) const;
    // The entry as {"name", "expiry"}; null for an entry that ran out; invalid for no key.
    Q_INVOKABLE QVariant value(const QString &userId) const;
    // The shortname of the latest notice; "" when not typing.
    QString nameOf(const QString &userId) const;
    // When the entry runs out (the indicator's clock, ms); -1 when not typing.
    qint64 expiryOf(const QString &userId) const;

    // A live entry under userId in place of the one it had. False when every key is live and
    // none can be forgotten: the new sender is not taken in.
    bool put(const QString &userId, const QString &name, qint64 expiry);
    // The entry runs out, unless a later put moved its end past expiry. True when it ran out.
    bool runOut(const QString &userId, qint64 expiry);
    void clear();

signals:
    void countChanged();

private:
    struct Entry
    {
        QString name;
        qint64 expiry = 0;
        bool live = false;
        quint64 ranOut = 0; // the run-out's number, to tell it from stale items of m_ranOut
    };

    bool makeRoom();
    void compactRanOut();

    QHash<QString, Entry> m_entries;
    // Keys in the order they ran out; an item is stale once its key was renewed or forgotten.
    std::deque<std::pair<QString, quint64>> m_ranOut;
    quint64 m_runOuts = 0;
    int m_live = 0;
};
