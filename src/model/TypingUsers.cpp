/*
 * Keeps the typing state of users in one hash, and holds on to the key of an entry that ran out,
 * so that value() can tell a user who stopped from one never seen. put() makes an entry live;
 * runOut() ends it and queues its key under a rising number. Once the hash is full, put() frees a
 * slot through makeRoom(), which takes the oldest queue item that still matches its entry. m_live
 * counts the live entries apart from the hash, and countChanged() follows each change of it.
 */
#include "model/TypingUsers.h"

#include <QVariantMap>

TypingUsers::TypingUsers(QObject *parent)
    : QObject(parent)
{}

bool TypingUsers::isTyping(const QString &userId) const
{
    const auto it = m_entries.constFind(userId);
    return it != m_entries.constEnd() && it->live;
}

QVariant TypingUsers::value(const QString &userId) const
{
    const auto it = m_entries.constFind(userId);
    if (it == m_entries.constEnd())
        return {};
    if (!it->live)
        return QVariant::fromValue(nullptr);
    return QVariantMap{{QStringLiteral("name"), it->name}, {QStringLiteral("expiry"), it->expiry}};
}

QString TypingUsers::nameOf(const QString &userId) const
{
    const auto it = m_entries.constFind(userId);
    return it != m_entries.constEnd() && it->live ? it->name : QStringLiteral("");
}

qint64 TypingUsers::expiryOf(const QString &userId) const
{
    const auto it = m_entries.constFind(userId);
    return it != m_entries.constEnd() && it->live ? it->expiry : -1;
}

bool TypingUsers::put(const QString &userId, const QString &name, qint64 expiry)
{
    auto it = m_entries.find(userId);
    if (it == m_entries.end()) {
        // Only a new key needs room; a renewal succeeds even when the hash is full.
        if (m_entries.size() >= MAX_KEYS && !makeRoom())
            return false;
        it = m_entries.insert(userId, Entry{});
    }
    it->name = name;
    it->expiry = expiry;
    if (!it->live) {
        it->live = true;
        ++m_live;
        emit countChanged();
    }
    return true;
}

bool TypingUsers::runOut(const QString &userId, qint64 expiry)
{
    const auto it = m_entries.find(userId);
    // With an entry renewed to 1500, a call for 1000 changes nothing; a call for 1500 ends it, as
    // equal counts as run out.
    if (it == m_entries.end() || !it->live || it->expiry > expiry)
        return false;
    it->live = false;
    it->name = QString();
    it->ranOut = ++m_runOuts;
    m_ranOut.emplace_back(userId, it->ranOut);
    --m_live;
    compactRanOut();
    emit countChanged();
    return true;
}

void TypingUsers::clear()
{
    const bool had = m_live > 0;
    m_entries.clear();
    m_ranOut.clear();
    m_live = 0;
    if (had)
        emit countChanged();
}

bool TypingUsers::makeRoom()
{
    while (!m_ranOut.empty()) {
        // Moved into locals first, since pop_front() destroys the item.
        const auto [userId, number] = std::move(m_ranOut.front());
        m_ranOut.pop_front();
        const auto it = m_entries.constFind(userId);
        if (it != m_entries.constEnd() && !it->live && it->ranOut == number) {
            m_entries.erase(it);
            return true;
        }
    }
    return false;
}

// A sender who types again and again leaves one stale item per run-out: drop them once they
// outnumber the keys, so the queue stays within twice the keys.
void TypingUsers::compactRanOut()
{
    // With 10 keys the scan starts at 85 items. It keeps at most one item per key, so many
    // run-outs pass before the next scan.
    if (m_ranOut.size() <= 2 * size_t(m_entries.size()) + 64)
        return;
    std::deque<std::pair<QString, quint64>> kept;
    for (auto &item : m_ranOut) {
        const auto it = m_entries.constFind(item.first);
        if (it != m_entries.constEnd() && !it->live && it->ranOut == item.second)
            kept.push_back(std::move(item));
    }
    m_ranOut = std::move(kept);
}
