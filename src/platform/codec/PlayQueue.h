#pragma once

#include <QByteArray>

#include <deque>

namespace codec {

// The encoded payloads of one played stream that wait for their decoders, bounded by the
// media time they span and by the bytes they hold rather than by their number: a server
// that sends ahead is played in full up to the bounds. At a bound, the oldest whole group
// of pictures goes first (its decoder configuration stays); sound goes only when no
// picture is left to give way, or when the sound itself spans more than the time bound.
// Not thread-safe: its owner guards it.
class PlayQueue
{
public:
    enum Kind { Video, Audio };
    struct Entry
    {
        quint32 timestamp = 0;
        QByteArray payload;
        bool key = false;    // a picture that decodes without earlier ones
        bool config = false; // decoder configuration: never dropped for a bound
    };
    // What a push cost: payloads dropped for a bound (the new one included when it was refused
    // for its size).
    struct Dropped
    {
        int pictures = 0;
        int sound = 0;
        bool refused = false;       // the new payload was not queued
        bool waitingForKey = false; // refused as an inter picture before any key picture
    };

    // Media time one kind may span, from its oldest payload to its newest (ms).
    static constexpr qint64 kMaxMediaMs = 30000;
    // Bytes of both kinds together; each payload also counts kEntryCost for its bookkeeping.
    static constexpr qsizetype kMaxBytes = 8 << 20;
    static constexpr qsizetype kEntryCost = 64;

    Dropped push(Kind kind, Entry entry);
    bool pop(Kind kind, Entry *entry);
    bool isEmpty(Kind kind) const { return list(kind).empty(); }
    qsizetype size(Kind kind) const { return qsizetype(list(kind).size()); }
    qsizetype bytes() const { return m_bytes; }
    // From the oldest to the newest payload of the kind (ms); 0 when times go backwards.
    qint64 spanMs(Kind kind) const;
    // Forgets everything; the next picture queued is a key picture (or configuration).
    void clear();
    // Inter pictures are refused until the next key picture: nothing has been decoded yet,
    // or the pictures they refer to were dropped.
    bool waitsForKey() const { return m_needKey; }

private:
    std::deque<Entry> &list(Kind kind) { return kind == Video ? m_video : m_audio; }
    const std::deque<Entry> &list(Kind kind) const { return kind == Video ? m_video : m_audio; }
    static qsizetype cost(const Entry &e) { return e.payload.size() + kEntryCost; }
    bool overBound() const;
    int dropOldestGroup();
    int dropOldestSound();

    std::deque<Entry> m_video;
    std::deque<Entry> m_audio;
    qsizetype m_bytes = 0;
    bool m_needKey = true;
};

} // namespace codec
