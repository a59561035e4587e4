#include "rtmp/Chunk.h"

#include "support/ByteCursor.h"

#include <cstring>

namespace rtmp {

using support::ByteCursor;

namespace {

constexpr quint32 kMaxCsid = 65599;
constexpr quint32 kExtended = 0xFFFFFF;
constexpr qsizetype kKeptBufferCapacity = 256 * 1024;

constexpr bool hasTime(HeaderType t) { return t != HeaderType::Continue1; }
constexpr bool hasLengthAndType(HeaderType t)
{
    return t == HeaderType::Full12 || t == HeaderType::SameStream8;
}

inline void put24(char *p, quint32 v)
{
    p[0] = char(v >> 16);
    p[1] = char(v >> 8);
    p[2] = char(v);
}
inline void put32(char *p, quint32 v)
{
    p[0] = char(v >> 24);
    p[1] = char(v >> 16);
    p[2] = char(v >> 8);
    p[3] = char(v);
}

} // namespace

ChunkReader::ChunkReader(ChunkLimits limits)
    : m_limits(limits)
{}

void ChunkReader::append(QByteArrayView bytes)
{
    std::memcpy(appendBuffer(bytes.size()), bytes.data(), size_t(bytes.size()));
    commit(bytes.size());
}

char *ChunkReader::appendBuffer(qsizetype n)
{
    // Move the unread rest to the front when that is cheaper than what was consumed; by
    // hand, so that the buffer keeps its allocation and its start.
    const qsizetype rest = m_buffer.size() - m_pos;
    // A burst can grow the buffer far beyond what steady traffic needs; once it is all read,
    // it is given back rather than held for the rest of the session.
    if (rest == 0 && m_buffer.capacity() > kKeptBufferCapacity) {
        m_buffer = QByteArray();
        m_pos = 0;
    }
    if (m_pos > 0 && rest <= m_pos) {
        if (rest > 0)
            std::memmove(m_buffer.data(), m_buffer.constData() + m_pos, size_t(rest));
        m_buffer.resize(rest);
        m_pos = 0;
    }
    m_appendAt = m_buffer.size();
    m_buffer.resize(m_appendAt + n);
    return m_buffer.data() + m_appendAt;
}

void ChunkReader::commit(qsizetype n)
{
    if (m_appendAt < 0)
        return;
    n = qBound<qsizetype>(0, n, m_buffer.size() - m_appendAt);
    m_buffer.resize(m_appendAt + n);
    m_appendAt = -1;
    m_received += quint64(n);
}

ChunkReader::StreamState &ChunkReader::state(quint32 csid)
{
    if (csid >= m_streams.size())
        m_streams.resize(csid < 64 ? 64 : csid + 1);
    return m_streams[csid];
}

support::Failure ChunkReader::fail(const char *kind, const QString &why)
{
    m_failure = support::Failure{kind, why};
    return *m_failure;
}

ChunkReader::Step ChunkReader::readHeader(const uchar *p, qsizetype avail, Header &h)
{
    ByteCursor in(QByteArrayView(p, avail));
    quint8 first;
    if (!in.u8(first))
        return Step::NeedMore;
    h.headerType = HeaderType(first >> 6);
    h.csid = first & 0x3F;
    if (h.csid < 2) {
        // 64 plus one byte, or plus a 16-bit little-endian value
        quint8 low = 0, high = 0;
        if (!in.u8(low) || (h.csid == 1 && !in.u8(high)))
            return Step::NeedMore;
        h.csid = 64 + low + (quint32(high) << 8);
    }
    const StreamState &s = state(h.csid);
    if (h.headerType != HeaderType::Full12 && !s.seen) {
        fail(support::kMalformed,
             QStringLiteral("chunk of format %1 on chunk stream %2 without a previous header at byte %3")
                 .arg(int(h.headerType))
                 .arg(h.csid)
                 .arg(m_received - quint64(avail)));
        return Step::Failed;
    }
    h.length = s.length;
    h.type = s.type;
    h.streamId = s.streamId;
    if (hasTime(h.headerType) && !in.u24(h.timeField))
        return Step::NeedMore;
    if (hasLengthAndType(h.headerType) && (!in.u24(h.length) || !in.u8(h.type)))
        return Step::NeedMore;
    if (h.headerType == HeaderType::Full12 && !in.u32le(h.streamId))
        return Step::NeedMore;
    h.extended = hasTime(h.headerType) ? h.timeField == kExtended : s.extended;
    if (h.extended && !in.u32(h.extendedTime))
        return Step::NeedMore;
    if (h.length > m_limits.maxMessageLength) {
        fail(support::kOverLimit,
             QStringLiteral("message length %1 on chunk stream %2 exceeds the limit of %3")
                 .arg(h.length)
                 .arg(h.csid)
                 .arg(m_limits.maxMessageLength));
        return Step::Failed;
    }
    h.size = in.position();
    return Step::Ready;
}

// A header with a time always starts a new message; Continue1 continues one in progress or
// starts the next with the previous header's values.
ChunkReader::Step ChunkReader::startMessage(StreamState &s, const Header &h)
{
    dropPartial(s);
    const quint32 time = h.extended ? h.extendedTime : h.timeField;
    if (h.headerType == HeaderType::Full12) {
        s.timestamp = time;
        s.delta = time;
    } else if (h.headerType == HeaderType::Continue1) {
        s.timestamp += s.delta;
    } else {
        s.delta = time;
        s.timestamp += time;
    }
    s.length = h.length;
    s.type = h.type;
    s.streamId = h.streamId;
    s.seen = true;
    if (hasTime(h.headerType))
        s.extended = h.extended;
    if (m_pending + qsizetype(h.length) > m_limits.maxPendingBytes) {
        fail(support::kOverLimit,
             QStringLiteral("partly received messages exceed %1 bytes").arg(m_limits.maxPendingBytes));
        return Step::Failed;
    }
    m_pending += h.length;
    s.partial.reserve(h.length);
    if (s.partial.isNull())
        s.partial = QByteArray("", 0); // marks "in progress" for zero-capacity cases
    return Step::Ready;
}

void ChunkReader::dropPartial(StreamState &s)
{
    if (s.partial.isNull())
        return;
    m_pending -= s.length;
    s.partial = QByteArray();
}

support::Expected<ChunkReader::Result> ChunkReader::applyControl(const Message &m)
{
    if (m.type != MessageType::SetChunkSize && m.type != MessageType::Abort)
        return GotMessage;
    ByteCursor in(m.payload);
    quint32 value;
    if (!in.u32(value))
        return fail(support::kTruncated,
                    m.type == MessageType::SetChunkSize ? QStringLiteral("short Set Chunk Size message")
                                                        : QStringLiteral("short Abort message"));
    if (m.type == MessageType::SetChunkSize) {
        if (value == 0 || (value & 0x80000000u))
            return fail(support::kMalformed,
                        QStringLiteral("chunk size %1 out of range (1..%2)").arg(value).arg(0x7FFFFFFF));
        m_chunkSize = qMin(value, m_limits.maxMessageLength);
    } else if (value < m_streams.size()) {
        dropPartial(m_streams[value]);
    }
    return GotMessage;
}

support::Expected<ChunkReader::Result> ChunkReader::read(Message &out)
{
    if (m_failure)
        return *m_failure;
    for (;;) {
        const qsizetype avail = m_buffer.size() - m_pos;
        const auto *p = reinterpret_cast<const uchar *>(m_buffer.constData()) + m_pos;
        Header h;
        const Step step = readHeader(p, avail, h);
        if (step == Step::NeedMore)
            return NeedMore;
        if (step == Step::Failed)
            return *m_failure;

        StreamState &s = m_streams[h.csid];
        const bool newMessage = hasTime(h.headerType) || s.partial.isNull();
        const quint32 have = newMessage ? 0 : quint32(s.partial.size());
        const quint32 take = qMin(m_chunkSize, h.length - have);
        if (avail < h.size + qsizetype(take))
            return NeedMore;
        // The whole chunk is here: apply the header, then take the body.
        if (newMessage && startMessage(s, h) == Step::Failed)
            return *m_failure;
        s.partial.append(reinterpret_cast<const char *>(p + h.size), take);
        m_pos += h.size + take;
        if (quint32(s.partial.size()) < s.length)
            continue;

        out.chunkStreamId = h.csid;
        out.timestamp = s.timestamp;
        out.type = s.type;
        out.streamId = s.streamId;
        out.payload = std::move(s.partial);
        s.partial = QByteArray();
        m_pending -= s.length;
        return applyControl(out);
    }
}

void ChunkWriter::reset(quint32 chunkStreamId)
{
    if (chunkStreamId < m_last.size())
        m_last[chunkStreamId] = Last{};
}

void ChunkWriter::write(const Message &msg, QByteArray &out)
{
    const quint32 csid = qBound<quint32>(2, msg.chunkStreamId, kMaxCsid);
    if (csid >= m_last.size())
        m_last.resize(csid < 64 ? 64 : csid + 1);
    Last &last = m_last[csid];
    const quint32 length = quint32(msg.payload.size());

    // The smallest header that says what differs from the last one on this chunk stream.
    HeaderType headerType;
    quint32 field;
    if (!last.seen || last.streamId != msg.streamId || msg.timestamp < last.timestamp) {
        headerType = HeaderType::Full12;
        field = msg.timestamp;
    } else {
        field = msg.timestamp - last.timestamp;
        if (last.length != length || last.type != msg.type)
            headerType = HeaderType::SameStream8;
        else if (last.delta != field)
            headerType = HeaderType::DeltaOnly4;
        else
            headerType = HeaderType::Continue1;
    }
    last.seen = true;
    last.timestamp = msg.timestamp;
    last.delta = field;
    last.length = length;
    last.type = msg.type;
    last.streamId = msg.streamId;

    const bool extended = field >= kExtended;
    auto basic = [&](char *w, HeaderType type) -> int {
        const int f = int(type);
        if (csid < 64) {
            w[0] = char((f << 6) | csid);
            return 1;
        }
        if (csid < 320) {
            w[0] = char(f << 6);
            w[1] = char(csid - 64);
            return 2;
        }
        w[0] = char((f << 6) | 1);
        w[1] = char((csid - 64) & 0xFF);
        w[2] = char((csid - 64) >> 8);
        return 3;
    };

    const quint32 chunks = length == 0 ? 1 : (length + m_chunkSize - 1) / m_chunkSize;
    const qsizetype start = out.size();
    out.resize(start + 18 + length + qsizetype(chunks - 1) * 7);
    char *w = out.data() + start;
    char *const begin = w;
    w += basic(w, headerType);
    const quint32 f24 = extended ? kExtended : field;
    if (hasTime(headerType)) {
        put24(w, f24);
        w += 3;
    }
    if (hasLengthAndType(headerType)) {
        put24(w, length);
        w[3] = char(msg.type);
        w += 4;
    }
    if (headerType == HeaderType::Full12) {
        const quint32 sid = msg.streamId;
        w[0] = char(sid);
        w[1] = char(sid >> 8);
        w[2] = char(sid >> 16);
        w[3] = char(sid >> 24);
        w += 4;
    }
    if (extended) {
        put32(w, field);
        w += 4;
    }
    const char *src = msg.payload.constData();
    quint32 left = length;
    for (;;) {
        const quint32 n = qMin(left, m_chunkSize);
        std::memcpy(w, src, n);
        w += n;
        src += n;
        left -= n;
        if (left == 0)
            break;
        w += basic(w, HeaderType::Continue1);
        if (extended) {
            put32(w, field);
            w += 4;
        }
    }
    out.resize(start + (w - begin));
}

} // namespace rtmp
