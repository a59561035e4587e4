// AMF0: hand-made vectors of every marker, the reference table, typed objects through the
// registry, and round trips.
#include "AmfTestUtil.h"

#include <QtTest>

using namespace amf;
using testrec::RecordPtr;

namespace {
QVariant nul() { return QVariant::fromValue(nullptr); }
} // namespace

class TestAmf0 : public QObject
{
    Q_OBJECT

    testrec::Registry reg;

private slots:
    void initTestCase() { testrec::defineStandard(reg); }

    void decodeValues_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QVariant>("expected");

        QTest::newRow("number") << hex("00 3f f0 00 00 00 00 00 00") << QVariant(1.0);
        QTest::newRow("boolean true") << hex("01 01") << QVariant(true);
        QTest::newRow("boolean false") << hex("01 00") << QVariant(false);
        QTest::newRow("boolean nonzero is true") << hex("01 05") << QVariant(true);
        QTest::newRow("string") << hex("02 00 02 68 69") << QVariant(QStringLiteral("hi"));
        QTest::newRow("empty string") << hex("02 00 00") << QVariant(QStringLiteral(""));
        QTest::newRow("object") << hex("03 00 01 61 00 3f f0 00 00 00 00 00 00 00 00 09")
                                << QVariant(QVariantMap{{"a", 1.0}});
        QTest::newRow("null") << hex("05") << nul();
        QTest::newRow("undefined") << hex("06") << QVariant();
        QTest::newRow("reference") << hex("0a 00 00 00 02 03 00 01 61 05 00 00 09 07 00 01")
                                   << QVariant(
                                          QVariantList{QVariantMap{{"a", nul()}}, QVariantMap{{"a", nul()}}});
        QTest::newRow("ecma array") << hex("08 00 00 00 01 00 01 6b 02 00 01 76 00 00 09")
                                    << QVariant::fromValue(
                                           EcmaArray{{}, {{QStringLiteral("k"), QStringLiteral("v")}}});
        QTest::newRow("ecma array count is only a hint")
            << hex("08 00 00 00 00 00 01 6b 02 00 01 76 00 00 09")
            << QVariant::fromValue(EcmaArray{{}, {{QStringLiteral("k"), QStringLiteral("v")}}});
        QTest::newRow("strict array") << hex("0a 00 00 00 02 00 3f f0 00 00 00 00 00 00 02 00 01 78")
                                      << QVariant(QVariantList{1.0, QStringLiteral("x")});
        QTest::newRow("date") << hex("0b 40 8f 40 00 00 00 00 00 00 00")
                              << QVariant(QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC));
        QTest::newRow("long string") << hex("0c 00 00 00 02 68 69") << QVariant(QStringLiteral("hi"));
        QTest::newRow("unsupported") << hex("0d") << QVariant();
        QTest::newRow("xml document")
            << hex("0f 00 00 00 04 3c 61 2f 3e") << QVariant::fromValue(Xml{QStringLiteral("<a/>"), true});
        QTest::newRow("typed object of unknown class")
            << hex("10 00 04 4e 6f 70 65 00 01 61 05 00 00 09") << QVariant(QVariantMap{{"a", nul()}});
        QTest::newRow("switch to amf3") << hex("11 04 05") << QVariant(5);
        QTest::newRow("switch to amf3 object")
            << hex("11 0a 0b 01 03 61 04 01 01") << QVariant(QVariantMap{{"a", 1}});
    }

    void decodeValues()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QVariant, expected);
        Reader r(bytes, &reg);
        const auto v = r.readAmf0();
        QVERIFY2(v, qPrintable(r.error().toString()));
        QCOMPARE(v->typeId(), expected.typeId());
        QCOMPARE(*v, expected);
        QVERIFY(r.atEnd());
    }

    void encodeValues_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("int as number") << QVariant(1) << hex("00 3f f0 00 00 00 00 00 00");
        QTest::newRow("bool") << QVariant(true) << hex("01 01");
        QTest::newRow("string") << QVariant(QStringLiteral("hi")) << hex("02 00 02 68 69");
        QTest::newRow("null string") << QVariant(QString()) << hex("05");
        QTest::newRow("undefined") << QVariant() << hex("06");
        QTest::newRow("map") << QVariant(QVariantMap{{"a", 1}})
                             << hex("03 00 01 61 00 3f f0 00 00 00 00 00 00 00 00 09");
        QTest::newRow("list") << QVariant(QVariantList{nul()}) << hex("0a 00 00 00 01 05");
        QTest::newRow("date") << QVariant(QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC))
                              << hex("0b 40 8f 40 00 00 00 00 00 00 00");
        QTest::newRow("ecma") << QVariant::fromValue(
            EcmaArray{{nul()}, {{QStringLiteral("k"), QStringLiteral("v")}}})
                              << hex("08 00 00 00 02 00 01 30 05 00 01 6b 02 00 01 76 00 00 09");
        QTest::newRow("xml") << QVariant::fromValue(Xml{QStringLiteral("<a/>"), true})
                             << hex("0f 00 00 00 04 3c 61 2f 3e");
        QTest::newRow("byte array through the switch") << QVariant(QByteArray("\x01")) << hex("11 0c 03 01");
    }

    void encodeValues()
    {
        QFETCH(QVariant, value);
        QFETCH(QByteArray, bytes);
        Writer w(&reg);
        w.writeAmf0(value);
        QCOMPARE(spacedHex(w.data()), spacedHex(bytes));
    }

    void longStringAboveU16()
    {
        const QString s(70000, QLatin1Char('q'));
        Writer w;
        w.writeAmf0(s);
        QCOMPARE(quint8(w.data().at(0)), quint8(0x0c));
        QCOMPARE(w.data().size(), 1 + 4 + 70000);
        Reader r(w.data());
        QCOMPARE(r.readAmf0()->toString(), s);
    }

    void typedRecordThroughRegistry()
    {
        // typed Shape with id and x; the class's other fields keep their defaults
        const QByteArray b = hex("10 00 05 53 68 61 70 65 00 02 69 64 02 00 01 41 00 01 78"
                                 " 00 40 04 00 00 00 00 00 00 00 00 09");
        Reader r(b, &reg);
        const auto v = r.readAmf0();
        QVERIFY2(v, qPrintable(r.error().toString()));
        const RecordPtr s = testrec::cast(*v);
        QVERIFY(s);
        QCOMPARE(s->cls->name, QStringLiteral("Shape"));
        QCOMPARE(s->get("id").toString(), QStringLiteral("A"));
        QCOMPARE(s->get("x").toDouble(), 2.5);
    }

    void recordWrittenTwiceIsAReference()
    {
        RecordPtr p = reg.make("Message");
        p->set("text", QStringLiteral("hi"));
        Writer w(&reg);
        w.writeAmf0(QVariantList{testrec::toVariant(p), testrec::toVariant(p)});
        // list is reference 0, the record 1
        QVERIFY(w.data().endsWith(hex("07 00 01")));
        Reader r(w.data(), &reg);
        const auto v = r.readAmf0();
        QVERIFY2(v, qPrintable(r.error().toString()));
        const QVariantList l = v->toList();
        QCOMPARE(testrec::cast(l[0])->get("text").toString(), QStringLiteral("hi"));
        QCOMPARE(testrec::cast(l[1]).data(), testrec::cast(l[0]).data());
    }

    void selfReferringRecordArrivesWithoutTheCycle()
    {
        RecordPtr s = reg.make("Slide");
        s->set("id", QStringLiteral("S"));
        s->set("next", testrec::toVariant(s));
        Writer w(&reg);
        w.writeAmf0(testrec::toVariant(s));
        s->set("next", QVariant());
        Reader r(w.data(), &reg);
        const RecordPtr back = testrec::cast(*r.readAmf0());
        QVERIFY(back);
        QCOMPARE(back->get("id").toString(), QStringLiteral("S"));
        QVERIFY(!testrec::cast(back->get("next"))); // no record holds its own ancestor
    }

    void recordPastTheReferenceRange()
    {
        // 70,000 arrays first: the record's index no longer fits a 16-bit reference.
        RecordPtr s = reg.make("Slide");
        s->set("id", QStringLiteral("far"));
        s->set("next", testrec::toVariant(s));
        QVariantList l;
        for (int i = 0; i < 70000; ++i)
            l.append(QVariant(QVariantList{}));
        l.append(testrec::toVariant(s));
        l.append(testrec::toVariant(s));
        Writer w(&reg);
        w.writeAmf0(l);
        s->set("next", QVariant());
        Reader r(w.data(), &reg);
        const auto v = r.readAmf0();
        QVERIFY2(v, qPrintable(r.error().toString()));
        const QVariantList back = v->toList();
        QCOMPARE(back.size(), 70002);
        const RecordPtr a = testrec::cast(back.at(70000)), b = testrec::cast(back.at(70001));
        QVERIFY(a && b);
        QCOMPARE(a->get("id").toString(), QStringLiteral("far"));
        QCOMPARE(b->get("id").toString(), QStringLiteral("far"));
        QVERIFY(!testrec::cast(a->get("next"))); // the inner self-reference could not be sent
    }

    void roundTrip_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("mixed") << QVariant(QVariantList{1.5, true, QStringLiteral("Привет"), nul(),
                                                        QVariant(), QVariantMap{{"x", QVariantList{2.0}}}});
        QTest::newRow("command object") << QVariant(
            QVariantMap{{"app", "live"}, {"objectEncoding", 3.0}, {"tcUrl", "rtmp://127.0.0.1/live"}});
        QTest::newRow("ecma") << QVariant::fromValue(
            EcmaArray{{}, {{QStringLiteral("duration"), 0.0}, {QStringLiteral("width"), 320.0}}});
    }

    void roundTrip()
    {
        QFETCH(QVariant, value);
        Writer w(&reg);
        w.writeAmf0(value);
        Reader r(w.data(), &reg);
        const auto back = r.readAmf0();
        QVERIFY2(back, qPrintable(r.error().toString()));
        QCOMPARE(*back, value);
        QVERIFY(r.atEnd());
    }

    void commandSequenceAndSkip()
    {
        // "_result", 1, null, {…}: the way a command message reads value after value
        Writer w;
        w.writeAmf0(QStringLiteral("_result"));
        w.writeAmf0(1.0);
        w.writeAmf0(nul());
        w.writeAmf0(QVariantMap{{"code", "NetConnection.Connect.Success"}});
        const QByteArray msg = hex("00") + w.data(); // a type 17 message starts with one byte
        Reader r(msg);
        r.skip(1);
        QCOMPARE(r.readAmf0()->toString(), QStringLiteral("_result"));
        QCOMPARE(r.readAmf0()->toDouble(), 1.0);
        QCOMPARE(r.readAmf0()->typeId(), QMetaType::Nullptr);
        QCOMPARE(r.readAmf0()->toMap().value("code").toString(),
                 QStringLiteral("NetConnection.Connect.Success"));
        QVERIFY(r.atEnd());
        r.skip(1);
        QVERIFY(r.hasError());
        QCOMPARE(r.error().offset, msg.size());
    }
};

QTEST_GUILESS_MAIN(TestAmf0)
#include "tst_amf0.moc"
