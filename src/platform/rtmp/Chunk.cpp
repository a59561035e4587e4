#include "rtmp/Chunk.h"

#include <cstring>

namespace rtmp {

namespace {

constexpr quint32 kMaxCsid = 65599;
constexpr quint32 kExtended = 0xFFFFFF;

inline quint32 be24(const uchar *p) { return (quint32(p[0]) << 16) | (quint32(p[1]) << 8) | p[2]; }
inline quint32 be32(const uchar *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
}
inline quint32 le32(const uchar *p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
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

ChunkReader::Result ChunkReader::fail(const QString &why)
{
    m_error = why;
    return Failed;
}

ChunkReader::Result ChunkReader::read(Message &out)
{
    if (!m_error.isEmpty())
        return Failed;
    for (;;) {
        const qsizetype avail = m_buffer.size() - m_pos;
        const auto *p = reinterpret_cast<const uchar *>(m_buffer.constData()) + m_pos;
        if (avail < 1)
            return NeedMore;
        const int fmt = p[0] >> 6;
        quint32 csid = p[0] & 0x3F;
        qsizetype h = 1;
        if (csid == 0) {
            if (avail < 2)
                return NeedMore;
            csid = 64 + p[1];
            h = 2;
        } else if (csid == 1) {
            if (avail < 3)
                return NeedMore;
            csid = 64 + p[1] + (quint32(p[2]) << 8);
            h = 3;
        }
        static constexpr int kHeaderSize[4] = {11, 7, 3, 0};
        if (avail < h + kHeaderSize[fmt])
            return NeedMore;
        StreamState &s = state(csid);
        if (fmt != 0 && !s.seen)
            return fail(
                QStringLiteral("chunk of format %1 on chunk stream %2 without a previous header at byte %3")
                    .arg(fmt)
                    .arg(csid)
                    .arg(m_received - quint64(avail)));
        const bool continuing = !s.partial.isNull();
        const uchar *m = p + h;
        quint32 field = 0;
        quint32 length = s.length;
        quint8 type = s.type;
        quint32 streamId = s.streamId;
        bool hasField = fmt < 3;
        if (fmt <= 2)
            field = be24(m);
        if (fmt <= 1) {
            length = be24(m + 3);
            type = m[6];
        }
        if (fmt == 0)
            streamId = le32(m + 7);
        qsizetype pos = h + kHeaderSize[fmt];
        bool extended = hasField ? field == kExtended : s.extended;
        quint32 extValue = 0;
        if (extended) {
            if (avail < pos + 4)
                return NeedMore;
            extValue = be32(p + pos);
            pos += 4;
        }
        if (length > m_limits.maxMessageLength)
            return fail(QStringLiteral("message length %1 on chunk stream %2 exceeds the limit of %3")
                            .arg(length)
                            .arg(csid)
                            .arg(m_limits.maxMessageLength));

        // A header of format 0-2 always starts a new message; format 3 continues one in
        // progress or starts the next with the previous header's values.
        const bool newMessage = hasField || !continuing;
        const quint32 have = newMessage ? 0 : quint32(s.partial.size());
        const quint32 take = qMin(m_chunkSize, length - have);
        if (avail < pos + qsizetype(take))
            return NeedMore;

        // The whole chunk is here: commit the header.
        if (newMessage) {
            if (continuing) {
                m_pending -= s.length;
                s.partial = QByteArray();
            }
            quint32 value = extended ? extValue : field;
            if (fmt == 0) {
                s.timestamp = value;
                s.delta = value;
            } else if (fmt == 3) {
                s.timestamp += s.delta;
            } else {
                s.delta = value;
                s.timestamp += value;
            }
            s.length = length;
            s.type = type;
            s.streamId = streamId;
            s.seen = true;
            if (hasField)
                s.extended = extended;
            if (m_pending + qsizetype(length) > m_limits.maxPendingBytes)
                return fail(
                    QStringLiteral("partly received messages exceed %1 bytes").arg(m_limits.maxPendingBytes));
            m_pending += length;
            s.partial = QByteArray();
            s.partial.reserve(length);
            if (s.partial.isNull())
                s.partial = QByteArray("", 0); // marks "in progress" for zero-capacity cases
        }
        s.partial.append(reinterpret_cast<const char *>(p + pos), take);
        m_pos += pos + take;

        if (quint32(s.partial.size()) < s.length)
            continue;

        out.chunkStreamId = csid;
        out.timestamp = s.timestamp;
        out.type = s.type;
        out.streamId = s.streamId;
        out.payload = std::move(s.partial);
        s.partial = QByteArray();
        m_pending -= s.length;

        if (out.type == MessageType::SetChunkSize) {
            if (out.payload.size() < 4)
                return fail(QStringLiteral("short Set Chunk Size message"));
            const quint32 size = be32(reinterpret_cast<const uchar *>(out.payload.constData()));
            if (size == 0 || size > m_limits.maxChunkSize || (size & 0x80000000u))
                return fail(QStringLiteral("chunk size %1 out of range (1..%2)")
                                .arg(size)
                                .arg(m_limits.maxChunkSize));
            m_chunkSize = size;
        } else if (out.type == MessageType::Abort) {
            if (out.payload.size() < 4)
                return fail(QStringLiteral("short Abort message"));
            const quint32 aborted = be32(reinterpret_cast<const uchar *>(out.payload.constData()));
            if (aborted < m_streams.size() && !m_streams[aborted].partial.isNull()) {
                m_pending -= m_streams[aborted].length;
                m_streams[aborted].partial = QByteArray();
            }
        }
        return GotMessage;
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

    int fmt;
    quint32 field;
    if (!last.seen || last.streamId != msg.streamId || msg.timestamp < last.timestamp) {
        fmt = 0;
        field = msg.timestamp;
    } else {
        field = msg.timestamp - last.timestamp;
        if (last.length != length || last.type != msg.type)
            fmt = 1;
        else if (last.delta != field)
            fmt = 2;
        else
            fmt = 3;
    }
    last.seen = true;
    last.timestamp = msg.timestamp;
    last.delta = field;
    last.length = length;
    last.type = msg.type;
    last.streamId = msg.streamId;

    const bool extended = field >= kExtended;
    auto basic = [&](char *w, int f) -> int {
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
    w += basic(w, fmt);
    const quint32 f24 = extended ? kExtended : field;
    if (fmt <= 2) {
        put24(w, f24);
        w += 3;
    }
    if (fmt <= 1) {
        put24(w, length);
        w[3] = char(msg.type);
        w += 4;
    }
    if (fmt == 0) {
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
        w += basic(w, 3);
        if (extended) {
            put32(w, field);
            w += 4;
        }
    }
    out.resize(start + (w - begin));
}

} // namespace rtmp
