#include "codec/PlayQueue.h"

namespace codec {

qint64 PlayQueue::spanMs(Kind kind) const
{
    const auto &l = list(kind);
    if (l.size() < 2)
        return 0;
    // Stream times are 32-bit and wrap: the difference is taken modulo 2^32.
    return qMax<qint64>(0, qint32(l.back().timestamp - l.front().timestamp));
}

bool PlayQueue::overBound() const
{
    return m_bytes > kMaxBytes || spanMs(Video) > kMaxMediaMs || spanMs(Audio) > kMaxMediaMs;
}

PlayQueue::Dropped PlayQueue::push(Kind kind, Entry entry)
{
    Dropped dropped;
    if (cost(entry) > kMaxBytes) {
        dropped.refused = true;
        (kind == Video ? dropped.pictures : dropped.sound) = 1;
        return dropped;
    }
    if (kind == Video && !entry.config) {
        if (m_needKey && !entry.key) {
            dropped.refused = true;
            dropped.waitingForKey = true;
            return dropped;
        }
        if (entry.key)
            m_needKey = false;
    }
    m_bytes += cost(entry);
    list(kind).push_back(std::move(entry));
    while (overBound()) {
        if (spanMs(Audio) > kMaxMediaMs && m_bytes <= kMaxBytes && spanMs(Video) <= kMaxMediaMs) {
            const qsizetype before = m_bytes;
            dropped.sound += dropOldestSound();
            if (m_bytes != before)
                continue;
        }
        const qsizetype held = m_bytes;
        dropped.pictures += dropOldestGroup();
        if (m_bytes != held)
            continue;
        dropped.sound += dropOldestSound();
        if (m_bytes == held)
            break; // only decoder configurations are left
    }
    return dropped;
}

int PlayQueue::dropOldestGroup()
{
    // The group runs from the front (configurations first) to the next key picture after
    // its first picture.
    std::size_t end = 0;
    while (end < m_video.size() && m_video[end].config)
        ++end;
    if (end < m_video.size()) {
        ++end;
        while (end < m_video.size() && !m_video[end].key)
            ++end;
        if (end >= m_video.size())
            m_needKey = true; // no later key picture: whatever comes next refers to what goes
    }
    // The group's last configuration stays: the pictures after it need it.
    std::size_t keep = end;
    for (std::size_t i = end; i-- > 0;) {
        if (m_video[i].config) {
            keep = i;
            break;
        }
    }
    int dropped = 0;
    const auto account = [&](const Entry &e) {
        m_bytes -= cost(e);
        dropped += !e.config;
    };
    for (std::size_t i = 0; i < qMin(keep, end); ++i) {
        account(m_video.front());
        m_video.pop_front();
    }
    if (keep < end) {
        // The kept configuration is at the front now; the rest of the group follows it.
        const auto first = m_video.begin() + 1;
        const auto last = m_video.begin() + qsizetype(end - keep);
        for (auto it = first; it != last; ++it)
            account(*it);
        m_video.erase(first, last);
    }
    return dropped;
}

int PlayQueue::dropOldestSound()
{
    if (m_audio.empty())
        return 0;
    // A configuration at the front stays for the sound after it, unless a later one replaces it.
    std::size_t at = 0;
    if (m_audio.front().config) {
        if (m_audio.size() < 2)
            return 0;
        if (!m_audio[1].config)
            at = 1;
    }
    const bool config = m_audio[at].config;
    m_bytes -= cost(m_audio[at]);
    m_audio.erase(m_audio.begin() + qsizetype(at));
    return config ? 0 : 1;
}

bool PlayQueue::pop(Kind kind, Entry *entry)
{
    auto &l = list(kind);
    if (l.empty())
        return false;
    *entry = std::move(l.front());
    l.pop_front();
    m_bytes -= cost(*entry);
    return true;
}

void PlayQueue::clear()
{
    m_video.clear();
    m_audio.clear();
    m_bytes = 0;
    m_needKey = true;
}

} // namespace codec
