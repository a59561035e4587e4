// Hostile and broken input: every case ends in an error with the offset and marker of the
// failing value, the reader stops there, and nothing large is allocated on a claimed size.
#include "AmfTestUtil.h"

#include <QtTest>

using namespace amf;

namespace {

QByteArray repeat(const QByteArray &unit, int times)
{
    QByteArray b;
    b.reserve(unit.size() * times);
    for (int i = 0; i < times; ++i)
        b += unit;
    return b;
}

// The peak of the process's address space, in bytes (0 where unknown): an allocation sized
// by a hostile count shows here even when it is freed again, overcommit or not.
qint64 addressSpacePeak()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmPeak:"))
            return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

} // namespace

class TestAmfHostile : public QObject
{
    Q_OBJECT

    testrec::Registry reg;

    void addCases(bool amf3Cases)
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qsizetype>("offset");
        QTest::addColumn<int>("marker");
        QTest::addColumn<QString>("message");
        QTest::addColumn<qsizetype>("maxItems");
        const qsizetype dflt = Limits{}.maxItems;
        const qsizetype huge = qsizetype(1) << 30;
        if (amf3Cases) {
            QTest::newRow("bad marker") << hex("12") << qsizetype(0) << 0x12 << "unknown" << dflt;
            QTest::newRow("empty input") << QByteArray() << qsizetype(0) << -1 << "past the end" << dflt;
            QTest::newRow("truncated string") << hex("06 07 61") << qsizetype(0) << 0x06 << "string" << dflt;
            QTest::newRow("nested string length past the end")
                << hex("09 03 01 06 ff ff ff 01") << qsizetype(3) << 0x06 << "past the end" << dflt;
            QTest::newRow("truncated integer")
                << hex("04 ff") << qsizetype(0) << 0x04 << "past the end" << dflt;
            QTest::newRow("truncated double") << hex("05 00 00") << qsizetype(0) << 0x05 << "double" << dflt;
            QTest::newRow("array of 2^28-1 over the item limit")
                << hex("09 ff ff ff ff 01") << qsizetype(0) << 0x09 << "limit" << dflt;
            QTest::newRow("array of 2^28-1 over the bytes left")
                << hex("09 ff ff ff ff 01 04 01") << qsizetype(0) << 0x09 << "bytes left" << huge;
            QTest::newRow("int vector of 2^27 elements")
                << hex("0d bf ff ff ff 00 00 00 00 01") << qsizetype(0) << 0x0d << "bytes left" << huge;
            QTest::newRow("double vector over the bytes left")
                << hex("0f 05 00 3f f0 00 00 00 00 00 00") << qsizetype(0) << 0x0f << "bytes left" << dflt;
            QTest::newRow("byte array past the end")
                << hex("0c ff ff ff ff 00") << qsizetype(0) << 0x0c << "past the end" << huge;
            QTest::newRow("dictionary over the bytes left")
                << hex("11 81 01 00 01 01") << qsizetype(0) << 0x11 << "bytes left" << dflt;
            QTest::newRow("sealed members over the bytes left")
                << hex("0a bf ff ff f3 01") << qsizetype(0) << 0x0a << "bytes left" << huge;
            QTest::newRow("string reference out of range")
                << hex("06 02") << qsizetype(0) << 0x06 << "string reference" << dflt;
            QTest::newRow("object reference out of range")
                << hex("0a 02") << qsizetype(0) << 0x0a << "object reference" << dflt;
            QTest::newRow("array reference out of range")
                << hex("09 00") << qsizetype(0) << 0x09 << "object reference" << dflt;
            QTest::newRow("traits reference out of range")
                << hex("0a 01") << qsizetype(0) << 0x0a << "traits reference" << dflt;
            QTest::newRow("unterminated dynamic object")
                << hex("0a 0b 01 03 61 04 01") << qsizetype(0) << 0x0a << "past the end" << dflt;
            QTest::newRow("100000 nested arrays")
                << repeat(hex("09 03 01"), 100000) << qsizetype(64 * 3) << 0x09 << "nesting" << dflt;
            QTest::newRow("100000 nested objects")
                << repeat(hex("0a 0b 01 03 61"), 100000) << qsizetype(64 * 5) << 0x0a << "nesting" << dflt;
        } else {
            QTest::newRow("movieclip is reserved") << hex("04") << qsizetype(0) << 0x04 << "reserved" << dflt;
            QTest::newRow("recordset is reserved") << hex("0e") << qsizetype(0) << 0x0e << "reserved" << dflt;
            QTest::newRow("object end alone") << hex("09") << qsizetype(0) << 0x09 << "object end" << dflt;
            QTest::newRow("bad marker") << hex("12") << qsizetype(0) << 0x12 << "unknown" << dflt;
            QTest::newRow("truncated string")
                << hex("02 00 05 61 62") << qsizetype(0) << 0x02 << "past the end" << dflt;
            QTest::newRow("long string length past the end")
                << hex("0c ff ff ff ff 61") << qsizetype(0) << 0x0c << "past the end" << dflt;
            QTest::newRow("strict array of 2^28 elements")
                << hex("0a 10 00 00 00 05") << qsizetype(0) << 0x0a << "limit" << dflt;
            QTest::newRow("strict array over the bytes left")
                << hex("0a 10 00 00 00 05") << qsizetype(0) << 0x0a << "bytes left" << huge;
            QTest::newRow("reference out of range")
                << hex("07 00 00") << qsizetype(0) << 0x07 << "reference" << dflt;
            QTest::newRow("empty name without object end")
                << hex("03 00 00 05") << qsizetype(0) << 0x03 << "object end" << dflt;
            QTest::newRow("nested truncated number")
                << hex("03 00 01 61 00 3f") << qsizetype(4) << 0x00 << "double" << dflt;
            QTest::newRow("100000 nested strict arrays")
                << repeat(hex("0a 00 00 00 01"), 100000) << qsizetype(64 * 5) << 0x0a << "nesting" << dflt;
            QTest::newRow("bad amf3 value after the switch")
                << hex("03 00 01 61 11 09 ff ff ff ff 01") << qsizetype(5) << 0x09 << "limit" << dflt;
        }
    }

    void check(bool amf3)
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qsizetype, offset);
        QFETCH(int, marker);
        QFETCH(QString, message);
        QFETCH(qsizetype, maxItems);
        Limits limits;
        limits.maxItems = maxItems;
        const qint64 peakBefore = addressSpacePeak();
        Reader r(bytes, &reg, limits);
        const auto v = amf3 ? r.readAmf3() : r.readAmf0();
        const qint64 grown = addressSpacePeak() - peakBefore;
        QVERIFY2(grown < (qint64(64) << 20),
                 qPrintable(QStringLiteral("address space grew by %1 bytes").arg(grown)));
        QVERIFY(!v);
        QVERIFY(r.hasError());
        const Error e = r.error();
        QCOMPARE(e.offset, offset);
        QCOMPARE(e.marker, marker);
        QVERIFY2(e.reason.contains(message), qPrintable(e.toString()));
        QVERIFY(e.toString().contains(QString::number(offset)));
        // the reader stops at the first error
        QVERIFY(!r.readAmf3());
        QVERIFY(!r.readAmf0());
        QCOMPARE(r.error().offset, offset);
    }

private slots:
    void initTestCase() { testrec::defineStandard(reg); }

    void amf3Errors_data() { addCases(true); }
    void amf3Errors() { check(true); }

    void amf0Errors_data() { addCases(false); }
    void amf0Errors() { check(false); }

    void depthLimitIsConfigurable()
    {
        const QByteArray ten = repeat(hex("09 03 01"), 10) + hex("01");
        Limits tight;
        tight.maxDepth = 5;
        Reader r(ten, nullptr, tight);
        QVERIFY(!r.readAmf3());
        QCOMPARE(r.error().offset, 5 * 3);
        Reader ok(ten);
        QVERIFY(ok.readAmf3());
        QVERIFY(ok.atEnd());
    }

    void writerCopesWithDeepAndSelfReferringInput()
    {
        // A record graph with a cycle through a list is written once, then by reference.
        testrec::RecordPtr s = reg.make("Slide");
        s->set("shapes", QVariantList{testrec::toVariant(s), testrec::toVariant(s)});
        Writer w(&reg);
        w.writeAmf3(testrec::toVariant(s));
        w.writeAmf0(testrec::toVariant(s));
        s->set("shapes", QVariantList());
        QVERIFY(w.data().size() < 200);
    }
};

QTEST_GUILESS_MAIN(TestAmfHostile)
#include "tst_amf_hostile.moc"
