#pragma once

// Bounds-checked reads of binary fields (big-endian unless named otherwise) over bytes that
// outlive the cursor, for the AMF and RTMP layers alike. A read that does not fit fails, reads
// nothing and leaves the position where it was, so a caller can stop at the first short field.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtEndian>

namespace support {

class ByteCursor
{
public:
    explicit ByteCursor(QByteArrayView bytes, qsizetype start = 0)
        : m_data(reinterpret_cast<const uchar *>(bytes.data()))
        , m_size(bytes.size())
        , m_pos(qBound<qsizetype>(0, start, bytes.size()))
    {}
    // A temporary would be freed before the first read.
    explicit ByteCursor(QByteArray &&, qsizetype = 0) = delete;

    qsizetype position() const { return m_pos; }
    qsizetype left() const { return m_size - m_pos; }
    bool atEnd() const { return m_pos >= m_size; }
    // Whether n more bytes are there.
    bool need(qsizetype n) const { return n >= 0 && n <= left(); }

    // The next byte without reading it.
    bool peek(quint8 &v) const
    {
        if (!need(1))
            return false;
        v = m_data[m_pos];
        return true;
    }
    bool u8(quint8 &v)
    {
        if (!need(1))
            return false;
        v = m_data[m_pos++];
        return true;
    }
    bool u16(quint16 &v)
    {
        if (!need(2))
            return false;
        v = quint16((m_data[m_pos] << 8) | m_data[m_pos + 1]);
        m_pos += 2;
        return true;
    }
    bool u24(quint32 &v)
    {
        if (!need(3))
            return false;
        v = (quint32(m_data[m_pos]) << 16) | (quint32(m_data[m_pos + 1]) << 8) | m_data[m_pos + 2];
        m_pos += 3;
        return true;
    }
    bool u32(quint32 &v)
    {
        if (!need(4))
            return false;
        v = (quint32(m_data[m_pos]) << 24) | (quint32(m_data[m_pos + 1]) << 16)
            | (quint32(m_data[m_pos + 2]) << 8) | m_data[m_pos + 3];
        m_pos += 4;
        return true;
    }
    bool u64(quint64 &v)
    {
        if (!need(8))
            return false;
        v = qFromBigEndian<quint64>(m_data + m_pos);
        m_pos += 8;
        return true;
    }
    // The chunk header's message stream id is the one little-endian field.
    bool u32le(quint32 &v)
    {
        if (!need(4))
            return false;
        v = quint32(m_data[m_pos]) | (quint32(m_data[m_pos + 1]) << 8) | (quint32(m_data[m_pos + 2]) << 16)
            | (quint32(m_data[m_pos + 3]) << 24);
        m_pos += 4;
        return true;
    }
    // n bytes as a view into the cursor's bytes.
    bool bytes(qsizetype n, QByteArrayView &out)
    {
        if (!need(n))
            return false;
        out = QByteArrayView(reinterpret_cast<const char *>(m_data + m_pos), n);
        m_pos += n;
        return true;
    }
    // A UTF-8 text led by its 16-bit length.
    bool text16(QString &out)
    {
        const qsizetype start = m_pos;
        quint16 n;
        QByteArrayView b;
        if (!u16(n) || !bytes(n, b)) {
            m_pos = start;
            return false;
        }
        out = QString::fromUtf8(b);
        return true;
    }
    bool skip(qsizetype n)
    {
        if (!need(n))
            return false;
        m_pos += n;
        return true;
    }
    // The rest from the current position.
    QByteArrayView rest() const
    {
        return QByteArrayView(reinterpret_cast<const char *>(m_data + m_pos), left());
    }

private:
    const uchar *m_data;
    qsizetype m_size;
    qsizetype m_pos;
};

} // namespace support
