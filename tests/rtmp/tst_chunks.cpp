#include "rtmp/Chunk.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace rtmp;

namespace {

Message msg(quint32 csid, quint32 ts, quint8 type, quint32 sid, QByteArray payload)
{
    Message m;
    m.chunkStreamId = csid;
    m.timestamp = ts;
    m.type = type;
    m.streamId = sid;
    m.payload = std::move(payload);
    return m;
}

QByteArray bytes(int n, char seed)
{
    QByteArray b(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        b[i] = char(seed + i * 7);
    return b;
}

QList<Message> readAll(ChunkReader &r, QString *error = nullptr)
{
    QList<Message> out;
    Message m;
    for (;;) {
        auto res = r.read(m);
        if (res == ChunkReader::GotMessage) {
            out.append(m);
            continue;
        }
        if (!res && error)
            *error = res.error().reason;
        return out;
    }
}

QByteArray setChunkSize(quint32 size)
{
    QByteArray p(4, 0);
    p[0] = char(size >> 24);
    p[1] = char(size >> 16);
    p[2] = char(size >> 8);
    p[3] = char(size);
    return p;
}

} // namespace

class TestChunks : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<quint32>("chunkSize");
        QTest::addColumn<int>("feedStep");
        QTest::newRow("default size, whole") << 128u << 0;
        QTest::newRow("4096, whole") << 4096u << 0;
        QTest::newRow("128, byte by byte") << 128u << 1;
        QTest::newRow("1, 7-byte pieces") << 1u << 7;
    }

    // Messages of every header compression case, interleaved chunk streams, extended
    // timestamps, large chunk stream ids and an empty message survive the trip.
    void roundTrip()
    {
        QFETCH(quint32, chunkSize);
        QFETCH(int, feedStep);
        QList<Message> in = {
            msg(3, 0, 20, 0, bytes(300, 1)),    // fmt 0
            msg(3, 40, 20, 0, bytes(300, 2)),   // fmt 2 (same length/type)
            msg(3, 80, 20, 0, bytes(300, 3)),   // fmt 3 (same delta)
            msg(3, 90, 20, 0, bytes(10, 4)),    // fmt 1 (length differs)
            msg(4, 1000, 9, 1, bytes(5000, 5)), // another chunk stream
            msg(4, 1033, 8, 1, bytes(17, 6)),
            msg(3, 85, 20, 0, bytes(10, 7)),        // timestamp backwards: fmt 0
            msg(5, 0x1000000, 9, 1, bytes(700, 8)), // extended timestamp, several chunks
            msg(5, 0x1000010, 9, 1, bytes(700, 9)),
            msg(5, 0x2000010, 9, 1, bytes(700, 10)), // extended delta
            msg(70, 5, 18, 2, bytes(33, 11)),        // two-byte basic header
            msg(400, 6, 18, 2, bytes(129, 12)),      // three-byte basic header
            msg(6, 7, 4, 0, QByteArray()),           // empty message
            msg(6, 7, 4, 0, QByteArray()),
        };
        ChunkWriter w;
        w.setChunkSize(chunkSize);
        QByteArray wire;
        for (const auto &m : in)
            w.write(m, wire);

        // Interleaving: split two long messages on different chunk streams into chunks and
        // alternate them by hand.
        ChunkReader r;
        r.setChunkSize(chunkSize);
        QList<Message> out;
        QString error;
        if (feedStep == 0) {
            r.append(wire);
            out = readAll(r, &error);
        } else {
            for (qsizetype i = 0; i < wire.size(); i += feedStep) {
                r.append(QByteArrayView(wire).sliced(i, qMin<qsizetype>(feedStep, wire.size() - i)));
                out += readAll(r, &error);
            }
        }
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(out.size(), in.size());
        for (int i = 0; i < in.size(); ++i) {
            QCOMPARE(out[i].chunkStreamId, qBound<quint32>(2, in[i].chunkStreamId, 65599));
            QCOMPARE(out[i].timestamp, in[i].timestamp);
            QCOMPARE(out[i].type, in[i].type);
            QCOMPARE(out[i].streamId, in[i].streamId);
            QCOMPARE(out[i].payload, in[i].payload);
        }
        QCOMPARE(r.buffered(), 0);
    }

    void headerCompression()
    {
        ChunkWriter w;
        QByteArray a, b, c, d;
        w.write(msg(3, 100, 20, 1, bytes(10, 0)), a);
        w.write(msg(3, 150, 20, 1, bytes(10, 0)), b);
        w.write(msg(3, 200, 20, 1, bytes(10, 0)), c);
        w.write(msg(3, 210, 20, 1, bytes(11, 0)), d);
        QCOMPARE(a.size(), 12 + 10);
        QCOMPARE(quint8(a[0]) >> 6, 0);
        QCOMPARE(b.size(), 4 + 10);
        QCOMPARE(quint8(b[0]) >> 6, 2);
        QCOMPARE(c.size(), 1 + 10);
        QCOMPARE(quint8(c[0]) >> 6, 3);
        QCOMPARE(d.size(), 8 + 11);
        QCOMPARE(quint8(d[0]) >> 6, 1);
    }

    // Two messages on different chunk streams whose chunks alternate on the wire.
    void interleaved()
    {
        const QByteArray p1 = bytes(300, 1), p2 = bytes(200, 2);
        ChunkWriter w;
        QByteArray s1, s2;
        w.write(msg(4, 10, 9, 1, p1), s1); // 12+128, 1+128, 1+44
        w.write(msg(5, 20, 8, 1, p2), s2); // 12+128, 1+72
        QByteArray wire = s1.left(140) + s2.left(140) + s1.mid(140, 129) + s2.mid(140) + s1.mid(269);
        ChunkReader r;
        r.append(wire);
        QString error;
        auto out = readAll(r, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(out.size(), 2);
        QCOMPARE(out[0].payload, p2);
        QCOMPARE(out[0].timestamp, 20u);
        QCOMPARE(out[1].payload, p1);
        QCOMPARE(out[1].type, quint8(9));
    }

    void setChunkSizeApplies()
    {
        ChunkWriter w;
        QByteArray wire;
        w.write(msg(2, 0, MessageType::SetChunkSize, 0, setChunkSize(4096)), wire);
        w.setChunkSize(4096);
        const QByteArray big = bytes(10000, 3);
        w.write(msg(3, 0, 9, 1, big), wire);
        QCOMPARE(wire.size(), 16 + 12 + 10000 + 2);
        ChunkReader r;
        r.append(wire);
        auto out = readAll(r);
        QCOMPARE(out.size(), 2);
        QCOMPARE(r.chunkSize(), 4096u);
        QCOMPARE(out[1].payload, big);
    }

    // Abort drops the partly received message; the stream's next message arrives whole.
    void abortDropsPartial()
    {
        ChunkWriter w;
        QByteArray first;
        w.write(msg(4, 0, 9, 1, bytes(300, 1)), first);
        QByteArray abort;
        QByteArray ap(4, 0);
        ap[3] = 4;
        ChunkWriter cw;
        cw.write(msg(2, 0, MessageType::Abort, 0, ap), abort);
        const QByteArray second = bytes(50, 9);
        QByteArray next;
        w.write(msg(4, 40, 8, 1, second), next); // format 1 on the same stream
        ChunkReader r;
        r.append(first.left(12 + 128 + 1 + 128)); // two of three chunks
        r.append(abort);
        r.append(next);
        QString error;
        auto out = readAll(r, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(out.size(), 2);
        QCOMPARE(out[0].type, quint8(MessageType::Abort));
        QCOMPARE(out[1].payload, second);
        QCOMPARE(out[1].timestamp, 40u);
    }

    // The largest length a chunk header states is a message the reader takes; a chunk size
    // above it acts as it, so the whole message comes in one chunk.
    void chunkSizeAboveMessageLimitActsAsLimit_data()
    {
        QTest::addColumn<quint32>("announced");
        QTest::newRow("0x7FFFFFFF") << 0x7FFFFFFFu;
        QTest::newRow("32 MiB") << (32u << 20);
        QTest::newRow("the limit itself") << kMaxMessageLength;
    }
    void chunkSizeAboveMessageLimitActsAsLimit()
    {
        QFETCH(quint32, announced);
        ChunkWriter w;
        QByteArray wire;
        w.write(msg(2, 0, MessageType::SetChunkSize, 0, setChunkSize(announced)), wire);
        const QByteArray big = bytes(int(kMaxMessageLength), 3);
        w.setChunkSize(kMaxMessageLength);
        w.write(msg(4, 0, 9, 1, big), wire);
        w.write(msg(4, 10, 8, 1, bytes(20, 4)), wire);
        ChunkReader r;
        r.append(wire);
        QString error;
        const auto out = readAll(r, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(r.chunkSize(), kMaxMessageLength);
        QCOMPARE(out.size(), 3);
        QCOMPARE(out[1].payload.size(), big.size());
        QVERIFY(out[1].payload == big);
        QCOMPARE(out[2].payload, bytes(20, 4));
    }

    // An Abort gives back exactly the aborted message's share of the pending-byte budget:
    // repeated aborts leave room for the next large message, an Abort of a stream with
    // nothing in progress gives back nothing.
    void abortReturnsPendingBudget()
    {
        ChunkLimits limits;
        limits.maxPendingBytes = 1 << 20;
        ChunkReader r(limits);
        auto abortOf = [](quint32 csid) {
            ChunkWriter cw;
            QByteArray a;
            cw.write(msg(2, 0, MessageType::Abort, 0, setChunkSize(csid)), a);
            return a;
        };
        ChunkWriter w;
        for (int round = 0; round < 5; ++round) {
            const quint32 cs = 4 + quint32(round % 2);
            QByteArray whole;
            w.write(msg(cs, 0, 9, 1, QByteArray(900000, 'x')), whole);
            w.reset(cs);
            r.append(whole.left(12 + 128)); // the first chunk only
            r.append(abortOf(cs));
            QString error;
            const auto out = readAll(r, &error);
            QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("round %1: %2").arg(round).arg(error)));
            QCOMPARE(out.size(), 1);
            QCOMPARE(out[0].type, quint8(MessageType::Abort));
        }
        // Nothing is in progress now; aborting idle streams must not make room beyond the limit.
        r.append(abortOf(4) + abortOf(5) + abortOf(4));
        QByteArray two;
        for (quint32 cs : {6u, 7u}) {
            QByteArray one;
            w.write(msg(cs, 0, 9, 1, QByteArray(600000, 'y')), one);
            two += one.left(12 + 128);
        }
        r.append(two);
        QString error;
        readAll(r, &error);
        QVERIFY2(error.contains("partly received"), qPrintable(error));
    }

    void hostile_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QString>("expect");
        auto header = [](quint32 len, quint8 type) {
            QByteArray h(12, 0);
            h[0] = 3;
            h[4] = char(len >> 16);
            h[5] = char(len >> 8);
            h[6] = char(len);
            h[7] = char(type);
            return h;
        };
        QTest::newRow("chunk size 2^31") << header(4, 1) + setChunkSize(0x80000000u) << "chunk size";
        QTest::newRow("chunk size 0") << header(4, 1) + setChunkSize(0) << "chunk size";
        QByteArray fmt1(8, 0);
        fmt1[0] = char(0x40 | 3);
        QTest::newRow("format 1 without history") << fmt1 << "without a previous header";
        QByteArray shortScs = header(2, 1) + QByteArray(2, 0);
        QTest::newRow("short set chunk size") << shortScs << "short";
    }

    void hostile()
    {
        QFETCH(QByteArray, wire);
        QFETCH(QString, expect);
        ChunkReader r;
        r.append(wire);
        QString error;
        readAll(r, &error);
        QVERIFY2(error.contains(expect), qPrintable(error));
        Message m;
        QVERIFY(!r.read(m));
    }

    // Many chunk streams, each opening a large message, cannot make the reader hold more
    // than its limit of partly received bytes.
    void pendingBounded()
    {
        ChunkLimits limits;
        limits.maxPendingBytes = 1 << 20;
        ChunkReader r(limits);
        ChunkWriter w;
        QByteArray wire;
        for (quint32 cs = 3; cs < 40; ++cs) {
            QByteArray one;
            w.write(msg(cs, 0, 9, 1, QByteArray(100000, 'x')), one);
            wire += one.left(12 + 128);
        }
        r.append(wire);
        QString error;
        readAll(r, &error);
        QVERIFY2(error.contains("partly received"), qPrintable(error));
    }

    // Junk of random bytes and lengths, from a fixed seed unless ZV_TEST_SEED gives one.
    void randomInputNeverCrashes()
    {
        // The same input on every run: wider search is the chunk fuzz target's work.
        bool fixed = false;
        const quint32 seed = quint32(qEnvironmentVariable("ZV_TEST_SEED").toUInt(&fixed));
        const quint32 used = fixed ? seed : 20240611u;
        QRandomGenerator rng(used);
        qInfo("random chunk input: ZV_TEST_SEED=%u", used);
        for (int round = 0; round < 200; ++round) {
            QByteArray junk(int(rng.bounded(1, 4000)), Qt::Uninitialized);
            for (auto &c : junk)
                c = char(rng.bounded(256));
            ChunkReader r;
            r.append(junk);
            readAll(r);
        }
    }
};

QTEST_GUILESS_MAIN(TestChunks)
#include "tst_chunks.moc"
