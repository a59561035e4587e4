#pragma once

// FLV video payloads made bit by bit, for what no encoder writes: pictures that declare
// sizes beyond any camera, and headers of codecs the client does not play.
#include <QByteArray>

namespace payloads {

class BitWriter
{
public:
    void put(quint32 value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            if (m_bit % 8 == 0)
                m_bytes.append('\0');
            if ((value >> i) & 1)
                m_bytes[m_bytes.size() - 1] = char(m_bytes.back() | (0x80 >> (m_bit % 8)));
            ++m_bit;
        }
    }
    // An unsigned Exp-Golomb code of H.264.
    void ue(quint32 value)
    {
        const quint64 v = quint64(value) + 1;
        int bits = 0;
        while ((v >> bits) > 1)
            ++bits;
        put(0, bits);
        put(quint32(v), bits + 1);
    }
    QByteArray bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
    qint64 m_bit = 0;
};

// A Sorenson H.263 key picture whose header declares width x height, then `junk` bytes.
inline QByteArray sorenson(int width, int height, int junk = 64)
{
    BitWriter b;
    b.put(0x12, 8); // key picture, Sorenson H.263
    b.put(1, 17);   // start code
    b.put(0, 5);    // version
    b.put(0, 8);    // temporal reference
    if (width < 256 && height < 256) {
        b.put(0, 3);
        b.put(quint32(width), 8);
        b.put(quint32(height), 8);
    } else {
        b.put(1, 3);
        b.put(quint32(width), 16);
        b.put(quint32(height), 16);
    }
    b.put(0, 2);  // intra
    b.put(0, 1);  // deblocking
    b.put(10, 5); // quantizer
    b.put(0, 1);  // no extra information
    QByteArray p = b.bytes();
    for (int i = 0; i < junk; ++i)
        p.append(char(0x5A ^ i));
    return p;
}

// An AVC decoder configuration (FLV payload) whose sequence parameter set codes pictures of
// width x height (multiples of 16).
inline QByteArray avcConfig(int width, int height)
{
    BitWriter sps;
    sps.put(0x67, 8); // NAL header: sequence parameter set
    sps.put(66, 8);   // baseline profile
    sps.put(0, 8);
    sps.put(51, 8); // level 5.1
    sps.ue(0);      // id
    sps.ue(0);      // log2 of the largest frame number, less 4
    sps.ue(0);      // picture order counts of type 0
    sps.ue(0);
    sps.ue(1); // reference frames
    sps.put(0, 1);
    sps.ue(quint32(width / 16 - 1));
    sps.ue(quint32(height / 16 - 1));
    sps.put(1, 1); // frames only
    sps.put(1, 1); // direct 8x8 inference
    sps.put(0, 1); // no cropping
    sps.put(0, 1); // no VUI
    sps.put(1, 1); // stop bit
    const QByteArray s = sps.bytes();
    const QByteArray pps = QByteArray::fromHex("68ce3880");
    QByteArray p = QByteArray::fromHex("1700000000");
    p.append(char(1)).append(char(66)).append(char(0)).append(char(51)).append(char(0xFF)).append(char(0xE1));
    p.append(char(s.size() >> 8)).append(char(s.size() & 0xFF)).append(s);
    p.append(char(1)).append(char(pps.size() >> 8)).append(char(pps.size() & 0xFF)).append(pps);
    return p;
}

// A Screen Video key picture declaring width x height in 64-pixel blocks, then junk blocks.
inline QByteArray screenVideo(int width, int height, int codecId = 3, int junk = 4096)
{
    QByteArray p;
    p.append(char(0x10 | codecId));
    p.append(char(0x30 | ((width >> 8) & 0x0F))).append(char(width & 0xFF));
    p.append(char(0x30 | ((height >> 8) & 0x0F))).append(char(height & 0xFF));
    for (int i = 0; i < junk; ++i)
        p.append(char((i * 37) & 0xFF));
    return p;
}

// An enhanced RTMP video payload: the extended header bit, key picture, coded frames of
// the codec `fourCc`.
inline QByteArray enhanced(const char fourCc[5])
{
    QByteArray p;
    p.append(char(0x90 | 1)).append(fourCc, 4).append(QByteArray(32, '\x11'));
    return p;
}

} // namespace payloads
