#pragma once

// The RTMP chunk layer: messages split into chunks and joined again, with per-chunk-stream
// header compression.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "support/Expected.h"

#include <optional>
#include <vector>

namespace rtmp {

// The four chunk message headers, named by their size with a one-byte basic header. Each
// leaves out more of what the previous chunk on the same chunk stream said.
enum class HeaderType : quint8 {
    Full12 = 0,      // timestamp, length, message type and message stream id
    SameStream8 = 1, // timestamp delta, length and message type
    DeltaOnly4 = 2,  // timestamp delta
    Continue1 = 3,   // nothing: the previous header's values
};

namespace MessageType {
enum : quint8 {
    SetChunkSize = 1,
    Abort = 2,
    Acknowledgement = 3,
    UserControl = 4,
    WindowAckSize = 5,
    SetPeerBandwidth = 6,
    Audio = 8,
    Video = 9,
    DataAmf3 = 15,
    SharedObjectAmf3 = 16,
    CommandAmf3 = 17,
    DataAmf0 = 18,
    SharedObjectAmf0 = 19,
    CommandAmf0 = 20,
    Aggregate = 22,
};
}

struct Message
{
    quint32 chunkStreamId = 0;
    quint32 timestamp = 0;
    quint8 type = 0;
    quint32 streamId = 0;
    QByteArray payload;
};

// The largest message the 24-bit length of a chunk header can state.
constexpr quint32 kMaxMessageLength = 0xFFFFFF;

struct ChunkLimits
{
    quint32 maxMessageLength = kMaxMessageLength; // a message header above this is refused
    qsizetype maxPendingBytes = 32 * 1024 * 1024; // all partly received messages together
};

// What the last header on a chunk stream said, which the next one may leave out.
struct ChunkHistory
{
    quint32 timestamp = 0;
    quint32 delta = 0;
    quint32 length = 0;
    quint32 streamId = 0;
    quint8 type = 0;
    bool seen = false;
};

// Joins incoming chunks into messages. Set Chunk Size and Abort are applied by the reader
// itself (and still returned); everything else is the caller's. A chunk size above the message
// limit acts as that limit: no chunk can carry more than one message.
class ChunkReader
{
public:
    enum Result { NeedMore, GotMessage };

    explicit ChunkReader(ChunkLimits limits = {});

    void append(QByteArrayView bytes);
    // Room for up to n more bytes at the end of the input, to receive into without a copy;
    // commit() then says how many arrived.
    char *appendBuffer(qsizetype n);
    void commit(qsizetype n);
    // The next complete message, NeedMore when the bytes so far end inside one, or why the
    // stream cannot be read (the reader stays failed: every later read gives the same).
    support::Expected<Result> read(Message &out);

    quint32 chunkSize() const { return m_chunkSize; }
    void setChunkSize(quint32 size) { m_chunkSize = size; }
    // Bytes taken in so far, for acknowledgements.
    quint64 bytesReceived() const { return m_received; }
    qsizetype buffered() const { return m_buffer.size() - m_pos; }

private:
    struct StreamState : ChunkHistory
    {
        bool extended = false;
        QByteArray partial;
    };
    // A chunk's basic and message header as read, before it is applied to its stream.
    struct Header
    {
        HeaderType headerType = HeaderType::Full12;
        quint32 csid = 0;
        quint32 timeField = 0; // timestamp or delta (all but Continue1)
        quint32 length = 0;
        quint8 type = 0;
        quint32 streamId = 0;
        bool extended = false;
        quint32 extendedTime = 0;
        qsizetype size = 0; // header bytes, the extended timestamp included
    };
    enum class Step { Ready, NeedMore, Failed };

    StreamState &state(quint32 csid);
    support::Failure fail(const char *kind, const QString &why);
    Step readHeader(const uchar *p, qsizetype avail, Header &h);
    Step startMessage(StreamState &s, const Header &h);
    // Forgets a partly received message and gives back its share of the pending budget.
    void dropPartial(StreamState &s);
    // Applies Set Chunk Size and Abort; fails for a malformed one.
    support::Expected<Result> applyControl(const Message &m);

    ChunkLimits m_limits;
    quint32 m_chunkSize = 128;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    quint64 m_received = 0;
    qsizetype m_pending = 0;
    qsizetype m_appendAt = -1;
    std::vector<StreamState> m_streams;
    std::optional<support::Failure> m_failure;
};

// Splits outgoing messages into chunks, choosing the smallest header that the last header
// sent on the same chunk stream allows.
class ChunkWriter
{
public:
    void setChunkSize(quint32 size) { m_chunkSize = size; }
    quint32 chunkSize() const { return m_chunkSize; }
    // Appends the message's chunks to out.
    void write(const Message &message, QByteArray &out);
    // Forgets the header history (after an Abort of that chunk stream, or a reset).
    void reset(quint32 chunkStreamId);

private:
    using Last = ChunkHistory;
    quint32 m_chunkSize = 128;
    std::vector<Last> m_last;
};

} // namespace rtmp
