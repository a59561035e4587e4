// AMF3: hand-made vectors of the published format in both directions, records through the
// registry (subtypes, cycles, references by identity), and round trips.
#include "AmfTestUtil.h"

#include <QtTest>

using namespace amf;
using testrec::RecordPtr;

// A reader keeps a view of its bytes: a temporary buffer would be gone before the first read.
static_assert(!std::is_constructible_v<Reader, QByteArray>);
static_assert(std::is_constructible_v<Reader, const QByteArray &>);
static_assert(std::is_constructible_v<Reader, QByteArrayView>);

Q_DECLARE_METATYPE(QVariant)

namespace {
QVariant nul() { return QVariant::fromValue(nullptr); }

Vector vec(Vector::Kind kind, bool fixed, const QString &type, QVariantList items)
{
    Vector v;
    v.kind = kind;
    v.fixed = fixed;
    v.typeName = type;
    v.items = std::move(items);
    return v;
}
} // namespace

class TestAmf3 : public QObject
{
    Q_OBJECT

    testrec::Registry reg;

private slots:
    void initTestCase() { testrec::defineStandard(reg); }

    void decodeValues_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QVariant>("expected");

        QTest::newRow("undefined") << hex("00") << QVariant();
        QTest::newRow("null") << hex("01") << nul();
        QTest::newRow("false") << hex("02") << QVariant(false);
        QTest::newRow("true") << hex("03") << QVariant(true);
        QTest::newRow("int 0") << hex("04 00") << QVariant(0);
        QTest::newRow("int 127 (1 byte)") << hex("04 7f") << QVariant(127);
        QTest::newRow("int 128 (2 bytes)") << hex("04 81 00") << QVariant(128);
        QTest::newRow("int 16383") << hex("04 ff 7f") << QVariant(16383);
        QTest::newRow("int 16384 (3 bytes)") << hex("04 81 80 00") << QVariant(16384);
        QTest::newRow("int 2097151") << hex("04 ff ff 7f") << QVariant(2097151);
        QTest::newRow("int 2097152 (4 bytes)") << hex("04 80 c0 80 00") << QVariant(2097152);
        QTest::newRow("int 2^28-1") << hex("04 bf ff ff ff") << QVariant((1 << 28) - 1);
        QTest::newRow("int -1") << hex("04 ff ff ff ff") << QVariant(-1);
        QTest::newRow("int -2^28") << hex("04 c0 80 80 00") << QVariant(-(1 << 28));
        QTest::newRow("double 1.5") << hex("05 3f f8 00 00 00 00 00 00") << QVariant(1.5);
        QTest::newRow("string") << hex("06 05 68 69") << QVariant(QStringLiteral("hi"));
        QTest::newRow("string utf-8") << hex("06 09 d0 af c3 a9") << QVariant(QStringLiteral("Яé"));
        QTest::newRow("empty string") << hex("06 01") << QVariant(QStringLiteral(""));
        QTest::newRow("string reference")
            << hex("09 05 01 06 05 61 62 06 00")
            << QVariant(QVariantList{QStringLiteral("ab"), QStringLiteral("ab")});
        QTest::newRow("empty string takes no reference slot")
            << hex("09 07 01 06 01 06 03 78 06 00")
            << QVariant(QVariantList{QStringLiteral(""), QStringLiteral("x"), QStringLiteral("x")});
        // A byte-order mark alone decodes to an empty text but was sent as a string of its own.
        QTest::newRow("string of only a byte-order mark takes a reference slot")
            << hex("09 09 01 06 07 ef bb bf 06 03 78 06 00 06 02")
            << QVariant(QVariantList{QStringLiteral(""), QStringLiteral("x"), QStringLiteral(""),
                                     QStringLiteral("x")});
        QTest::newRow("xml document")
            << hex("07 09 3c 61 2f 3e") << QVariant::fromValue(Xml{QStringLiteral("<a/>"), true});
        QTest::newRow("xml") << hex("0b 09 3c 61 2f 3e")
                             << QVariant::fromValue(Xml{QStringLiteral("<a/>"), false});
        QTest::newRow("date") << hex("08 01 40 8f 40 00 00 00 00 00")
                              << QVariant(QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC));
        QTest::newRow("dense array") << hex("09 05 01 04 01 04 02") << QVariant(QVariantList{1, 2});
        QTest::newRow("associative array") << hex("09 03 03 61 04 01 01 04 02")
                                           << QVariant::fromValue(EcmaArray{{2}, {{QStringLiteral("a"), 1}}});
        QTest::newRow("anonymous object")
            << hex("0a 0b 01 03 61 04 01 01") << QVariant(QVariantMap{{"a", 1}});
        QTest::newRow("traits reference")
            << hex("09 05 01 0a 0b 01 03 61 04 01 01 0a 01 00 04 02 01")
            << QVariant(QVariantList{QVariantMap{{"a", 1}}, QVariantMap{{"a", 2}}});
        QTest::newRow("object reference")
            << hex("09 05 01 0a 0b 01 03 61 04 01 01 0a 02")
            << QVariant(QVariantList{QVariantMap{{"a", 1}}, QVariantMap{{"a", 1}}});
        QTest::newRow("date reference")
            << hex("09 05 01 08 01 40 8f 40 00 00 00 00 00 08 02")
            << QVariant(QVariantList{QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC),
                                     QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC)});
        QTest::newRow("byte array") << hex("0c 07 01 02 03") << QVariant(QByteArray("\x01\x02\x03"));
        QTest::newRow("vector int") << hex("0d 05 00 00 00 00 01 ff ff ff ff")
                                    << QVariant::fromValue(vec(Vector::Int, false, {}, {1, -1}));
        QTest::newRow("vector uint") << hex("0e 03 01 ff ff ff ff")
                                     << QVariant::fromValue(vec(Vector::UInt, true, {}, {4294967295u}));
        QTest::newRow("vector double") << hex("0f 03 00 3f f8 00 00 00 00 00 00")
                                       << QVariant::fromValue(vec(Vector::Double, false, {}, {1.5}));
        QTest::newRow("vector object")
            << hex("10 05 00 03 2a 04 01 06 03 78")
            << QVariant::fromValue(vec(Vector::Object, false, QStringLiteral("*"), {1, QStringLiteral("x")}));
        Dictionary dict;
        dict.entries = {{QStringLiteral("k"), 5}};
        QTest::newRow("dictionary") << hex("11 03 00 06 03 6b 04 05") << QVariant::fromValue(dict);
        QTest::newRow("unknown class arrives untyped")
            << hex("0a 13 09 4e 6f 70 65 03 61 04 01") << QVariant(QVariantMap{{"a", 1}});
    }

    void decodeValues()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QVariant, expected);
        Reader r(bytes, &reg);
        const auto v = r.readAmf3();
        QVERIFY2(v, qPrintable(r.error().toString()));
        QCOMPARE(v->typeId(), expected.typeId());
        QCOMPARE(*v, expected);
        if (expected.typeId() == QMetaType::QString)
            QCOMPARE(v->toString().isNull(), false); // "" is a string, null is null
        QVERIFY(r.atEnd());
        QVERIFY(!r.hasError());
    }

    void encodeValues_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("undefined") << QVariant() << hex("00");
        QTest::newRow("null") << nul() << hex("01");
        QTest::newRow("null string is null") << QVariant(QString()) << hex("01");
        QTest::newRow("empty string") << QVariant(QStringLiteral("")) << hex("06 01");
        QTest::newRow("int 2^28-1") << QVariant((1 << 28) - 1) << hex("04 bf ff ff ff");
        QTest::newRow("int 2^28 as double") << QVariant(1 << 28) << hex("05 41 b0 00 00 00 00 00 00");
        QTest::newRow("int -2^28") << QVariant(-(1 << 28)) << hex("04 c0 80 80 00");
        QTest::newRow("int -2^28-1 as double")
            << QVariant(-(1 << 28) - 1) << hex("05 c1 b0 00 00 01 00 00 00");
        QTest::newRow("qint64 as double") << QVariant(qint64(5)) << hex("05 40 14 00 00 00 00 00 00");
        QTest::newRow("uint as double") << QVariant(5u) << hex("05 40 14 00 00 00 00 00 00");
        QTest::newRow("string list with reference")
            << QVariant(QStringList{"a", "a"}) << hex("09 05 01 06 03 61 06 00");
        QTest::newRow("map: dynamic anonymous object, value string by reference")
            << QVariant(QVariantMap{{"a", 1}, {"b", "a"}}) << hex("0a 0b 01 03 61 04 01 03 62 06 00 01");
        QTest::newRow("two maps: traits reference")
            << QVariant(QVariantList{QVariantMap{{"a", 1}}, QVariantMap{{"a", 2}}})
            << hex("09 05 01 0a 0b 01 03 61 04 01 01 0a 01 00 04 02 01");
        QTest::newRow("associative array") << QVariant::fromValue(EcmaArray{{2}, {{QStringLiteral("a"), 1}}})
                                           << hex("09 03 03 61 04 01 01 04 02");
        QTest::newRow("byte array") << QVariant(QByteArray("\x01\x02\x03")) << hex("0c 07 01 02 03");
        QTest::newRow("xml") << QVariant::fromValue(Xml{QStringLiteral("<a/>"), false})
                             << hex("0b 09 3c 61 2f 3e");
        QTest::newRow("date") << QVariant(QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC))
                              << hex("08 01 40 8f 40 00 00 00 00 00");
        QTest::newRow("vector int") << QVariant::fromValue(vec(Vector::Int, false, {}, {1, -1}))
                                    << hex("0d 05 00 00 00 00 01 ff ff ff ff");
    }

    void encodeValues()
    {
        QFETCH(QVariant, value);
        QFETCH(QByteArray, bytes);
        Writer w(&reg);
        w.writeAmf3(value);
        QCOMPARE(spacedHex(w.data()), spacedHex(bytes));
    }

    // Person{ID "u1", name "Ann"}: sealed traits with every field in declaration order.
    static QByteArray personBytes()
    {
        return hex("0a 63 0d 50 65 72 73 6f 6e"                             // object, 6 sealed, "Person"
                   " 1f 6f 62 6a 65 63 74 43 6c 61 73 73 4e 61 6d 65"       // objectClassName
                   " 05 49 44 09 6e 61 6d 65 0b 72 6f 6c 65 73"             // ID name roles
                   " 0f 65 6d 6f 74 69 6f 6e 13 69 73 4d 61 6e 61 67 65 72" // emotion isManager
                   " 01 06 05 75 31 06 07 41 6e 6e 01 04 00 02");
    }

    RecordPtr person(const char *id, const char *name)
    {
        RecordPtr p = reg.make("Person");
        p->set("ID", QString::fromLatin1(id));
        p->set("name", QString::fromLatin1(name));
        return p;
    }

    void encodeRecordAsSealedTypedObject()
    {
        Writer w(&reg);
        w.writeAmf3(testrec::toVariant(person("u1", "Ann")));
        QCOMPARE(spacedHex(w.data()), spacedHex(personBytes()));
    }

    void encodeSameRecordTwiceAsReference()
    {
        const RecordPtr p = person("u1", "Ann");
        Writer w(&reg);
        w.writeAmf3(QVariantList{testrec::toVariant(p), testrec::toVariant(p)});
        QCOMPARE(spacedHex(w.data()), spacedHex(hex("09 05 01") + personBytes() + hex("0a 02")));
    }

    void encodeSecondRecordOfClassWithTraitsReference()
    {
        Writer w(&reg);
        w.writeAmf3(
            QVariantList{testrec::toVariant(person("u1", "Ann")), testrec::toVariant(person("u2", "Bo"))});
        // traits 0 by reference, then the values; "u2" and "Bo" are new strings
        QCOMPARE(
            spacedHex(w.data()),
            spacedHex(hex("09 05 01") + personBytes() + hex("0a 01 01 06 05 75 32 06 05 42 6f 01 04 00 02")));
    }

    void encodeSelfReferringRecord()
    {
        RecordPtr s = reg.make("Slide");
        s->set("id", QStringLiteral("A"));
        s->set("next", testrec::toVariant(s));
        Writer w(&reg);
        w.writeAmf3(testrec::toVariant(s));
        s->set("next", QVariant()); // break the cycle for the shared pointer
        QCOMPARE(spacedHex(w.data()),
                 spacedHex(hex("0a 53 0b 53 6c 69 64 65 1f 6f 62 6a 65 63 74 43 6c 61 73 73 4e 61 6d 65"
                               " 05 69 64 0b 6f 77 6e 65 72 0d 73 68 61 70 65 73 09 6e 65 78 74"
                               " 01 06 03 41 01 09 01 01 0a 00")));
    }

    void decodeTypedRecord()
    {
        // Shape with sealed id, x and dynamic members color (known) and nope (unknown).
        const QByteArray b = hex(
            "0a 2b 0b 53 68 61 70 65 05 69 64 03 78 06 05 73 31 05 40 04 00 00 00 00 00 00"
            " 0b 63 6f 6c 6f 72 04 07 09 6e 6f 70 65 04 01 01");
        Reader r(b, &reg);
        const auto v = r.readAmf3();
        QVERIFY2(v, qPrintable(r.error().toString()));
        const RecordPtr s = testrec::cast(*v);
        QVERIFY(s);
        QCOMPARE(s->cls->name, QStringLiteral("Shape"));
        QCOMPARE(s->get("id").toString(), QStringLiteral("s1"));
        QCOMPARE(s->get("x").toDouble(), 2.5);
        QCOMPARE(s->get("color").toInt(), 7);
        QVERIFY(std::isnan(s->get("y").toDouble())); // absent field keeps its default
        QVERIFY(r.atEnd());
    }

    void decodeSubtypeArrivesAsItself()
    {
        const QByteArray b = hex("0a 13 15 56 69 64 65 6f 53 68 61 70 65 07 75 72 6c 06 07 61 2e 62");
        Reader r(b, &reg);
        const auto v = r.readAmf3();
        QVERIFY2(v, qPrintable(r.error().toString()));
        const RecordPtr s = testrec::cast(*v);
        QVERIFY(s);
        QCOMPARE(s->cls->name, QStringLiteral("VideoShape"));
        QVERIFY(s->cls->isA(reg.make("Shape")->cls));
        QCOMPARE(s->get("url").toString(), QStringLiteral("a.b"));
    }

    // What a hostile sender can build from object references; a reference to a record that
    // encloses it arrives as null, so everything decoded is freed with its last holder.
    void referenceToEnclosingRecordArrivesAsNull_data()
    {
        QTest::addColumn<bool>("amf0");
        QTest::addColumn<QString>("graph");
        for (const bool amf0 : {false, true}) {
            const char *enc = amf0 ? "AMF0 " : "AMF3 ";
            for (const char *g : {"itself", "through a list", "grandparent"})
                QTest::newRow(qPrintable(QString::fromLatin1(enc) + QLatin1String(g)))
                    << amf0 << QString::fromLatin1(g);
        }
    }

    void referenceToEnclosingRecordArrivesAsNull()
    {
        QFETCH(bool, amf0);
        QFETCH(QString, graph);
        RecordPtr a = reg.make("Slide"), b = reg.make("Slide");
        a->set("id", QStringLiteral("A"));
        b->set("id", QStringLiteral("B"));
        if (graph == "itself")
            a->set("next", testrec::toVariant(a));
        else if (graph == "through a list")
            a->set("shapes", QVariantList{testrec::toVariant(b), testrec::toVariant(a)});
        else
            a->set("next", testrec::toVariant(b)), b->set("next", testrec::toVariant(a));
        Writer w(&reg);
        amf0 ? w.writeAmf0(testrec::toVariant(a)) : w.writeAmf3(testrec::toVariant(a));
        a->set("next", QVariant()); // free the sender's own cycle
        a->set("shapes", QVariantList());
        b->set("next", QVariant());

        testrec::TrackingRegistry tracking;
        testrec::defineStandard(tracking);
        for (int round = 0; round < 50; ++round) {
            Reader r(w.data(), &tracking);
            const auto v = amf0 ? r.readAmf0() : r.readAmf3();
            QVERIFY2(v, qPrintable(r.error().toString()));
            const RecordPtr back = testrec::cast(*v);
            QVERIFY(back);
            QCOMPARE(back->get("id").toString(), QStringLiteral("A"));
            if (graph == "itself") {
                QVERIFY(!testrec::cast(back->get("next")));
            } else if (graph == "through a list") {
                const QVariantList shapes = back->get("shapes").toList();
                QCOMPARE(shapes.size(), 2);
                QCOMPARE(testrec::cast(shapes[0])->get("id").toString(), QStringLiteral("B"));
                QVERIFY(!testrec::cast(shapes[1])); // the position is kept
            } else {
                const RecordPtr inner = testrec::cast(back->get("next"));
                QVERIFY(inner);
                QCOMPARE(inner->get("id").toString(), QStringLiteral("B"));
                QVERIFY(!testrec::cast(inner->get("next")));
            }
        }
        QCOMPARE(tracking.stillAlive(), 0);
    }

    void decodeRecordReferencesAndTraitsReferences()
    {
        // [Person{ID a}, Person{ID b} by traits reference, the first again by object reference]
        const QByteArray b = hex(
            "09 07 01 0a 13 0d 50 65 72 73 6f 6e 05 49 44 06 03 61 0a 01 06 03 62 0a 02");
        Reader r(b, &reg);
        const auto v = r.readAmf3();
        QVERIFY2(v, qPrintable(r.error().toString()));
        const QVariantList l = v->toList();
        QCOMPARE(l.size(), 3);
        const RecordPtr a = testrec::cast(l[0]), bb = testrec::cast(l[1]), c = testrec::cast(l[2]);
        QVERIFY(a && bb && c);
        QCOMPARE(a->get("ID").toString(), QStringLiteral("a"));
        QCOMPARE(bb->get("ID").toString(), QStringLiteral("b"));
        QCOMPARE(bb->cls->name, QStringLiteral("Person"));
        QCOMPARE(c.data(), a.data());
    }

    void decodeWithoutRegistryGivesMaps()
    {
        const QByteArray bytes = personBytes();
        Reader r(bytes);
        const auto v = r.readAmf3();
        QVERIFY(v);
        QCOMPARE(v->typeId(), QMetaType::QVariantMap);
        QCOMPARE(v->toMap().value("name").toString(), QStringLiteral("Ann"));
        QCOMPARE(v->toMap().value("emotion"), QVariant(0));
    }

    void externalizableIsAnErrorWithContext()
    {
        // traits-ext header 0x07 with a wrapper class name: not read by name, refused.
        const QByteArray b = hex("09 03 01 0a 07 43") + QByteArray("flex.messaging.io.ArrayCollection")
            + hex("09 01 01");
        Reader r(b, &reg);
        QVERIFY(!r.readAmf3());
        QVERIFY(r.hasError());
        QCOMPARE(r.error().offset, 3);
        QCOMPARE(r.error().marker, 0x0a);
        QVERIFY2(r.error().reason.contains("flex.messaging.io.ArrayCollection"),
                 qPrintable(r.error().reason));
        QVERIFY(r.error().reason.contains("externalizable"));
    }

    void roundTrip_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("scalars") << QVariant(QVariantList{QVariant(), nul(), true, false, 0, -(1 << 28),
                                                          (1 << 28) - 1, 1.25, QStringLiteral("Привет"),
                                                          QStringLiteral("")});
        QTest::newRow("nested") << QVariant(
            QVariantMap{{"list", QVariantList{1, QVariantMap{{"k", "v"}}, QVariantList{}}},
                        {"m", QVariantMap{}},
                        {"s", "list"}});
        QTest::newRow("long string") << QVariant(QString(70000, QLatin1Char('z')));
        QTest::newRow("ecma") << QVariant::fromValue(
            EcmaArray{{1, 2}, {{QStringLiteral("x"), QStringLiteral("y")}}});
        Dictionary d;
        d.weakKeys = true;
        d.entries = {{1, QStringLiteral("one")}, {QStringLiteral("two"), 2.0}};
        QTest::newRow("dictionary") << QVariant::fromValue(d);
        QTest::newRow("vectors") << QVariant(
            QVariantList{QVariant::fromValue(vec(Vector::Int, true, {}, {1, -5, 2147483647})),
                         QVariant::fromValue(vec(Vector::UInt, false, {}, {0u, 4000000000u})),
                         QVariant::fromValue(vec(Vector::Double, false, {}, {0.5, -1e300})),
                         QVariant::fromValue(vec(Vector::Object, false, QStringLiteral("String"),
                                                 {QStringLiteral("a"), nul()}))});
        QTest::newRow("xml, date, bytes") << QVariant(
            QVariantList{QVariant::fromValue(Xml{QStringLiteral("<r><c/></r>"), true}),
                         QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC), QByteArray(300, '\xff')});
    }

    void roundTrip()
    {
        QFETCH(QVariant, value);
        Writer w(&reg);
        w.writeAmf3(value);
        Reader r(w.data(), &reg);
        const auto back = r.readAmf3();
        QVERIFY2(back, qPrintable(r.error().toString()));
        QCOMPARE(*back, value);
        QVERIFY(r.atEnd());
    }

    void roundTripRecordGraph()
    {
        // Two slides share one owner; shapes hold a subtype; slide 1 points on to slide 2.
        RecordPtr owner = person("p1", "Owner");
        owner->set("roles", QVariantList{QStringLiteral("lector")});
        RecordPtr s1 = reg.make("Slide"), s2 = reg.make("Slide");
        RecordPtr shape = reg.make("Shape"), video = reg.make("VideoShape");
        shape->set("id", QStringLiteral("sh"));
        shape->set("x", 1.5);
        video->set("id", QStringLiteral("v"));
        video->set("url", QStringLiteral("rtmp://127.0.0.1/v"));
        s1->set("id", QStringLiteral("1"));
        s1->set("owner", testrec::toVariant(owner));
        s1->set("shapes", QVariantList{testrec::toVariant(shape), nul(), testrec::toVariant(video)});
        s1->set("next", testrec::toVariant(s2));
        s2->set("id", QStringLiteral("2"));
        s2->set("owner", testrec::toVariant(owner));
        s2->set("shapes", QVariantList{testrec::toVariant(video)});
        const QVariant in = QVariantList{testrec::toVariant(s1), testrec::toVariant(s2)};

        Writer w(&reg);
        w.writeAmf3(in);
        Reader r(w.data(), &reg);
        const auto out = r.readAmf3();
        QVERIFY2(out, qPrintable(r.error().toString()));
        QCOMPARE(deep(*out, &reg), deep(in, &reg));

        const QVariantList slides = out->toList();
        const RecordPtr o1 = testrec::cast(slides[0]), o2 = testrec::cast(slides[1]);
        QCOMPARE(testrec::cast(o1->get("next")).data(), o2.data());
        QCOMPARE(testrec::cast(o1->get("owner")).data(), testrec::cast(o2->get("owner")).data());
        const RecordPtr v1 = testrec::cast(o1->get("shapes").toList().at(2));
        QCOMPARE(v1->cls->name, QStringLiteral("VideoShape"));
        QCOMPARE(testrec::cast(o2->get("shapes").toList().at(0)).data(), v1.data());
        QCOMPARE(o1->get("shapes").toList().at(1).typeId(), QMetaType::Nullptr);
    }

    void tablesPersistAcrossCallsUntilReset()
    {
        Writer w(&reg);
        w.writeAmf3(QStringLiteral("abc"));
        w.writeAmf3(QStringLiteral("abc"));
        QCOMPARE(spacedHex(w.data()), spacedHex(hex("06 07 61 62 63 06 00")));
        w.resetAmf3();
        w.writeAmf3(QStringLiteral("abc"));
        QCOMPARE(spacedHex(w.data()), spacedHex(hex("06 07 61 62 63 06 00 06 07 61 62 63")));

        Reader r(w.data(), &reg);
        QCOMPARE(*r.readAmf3(), QVariant(QStringLiteral("abc")));
        QCOMPARE(*r.readAmf3(), QVariant(QStringLiteral("abc")));
        r.resetAmf3();
        QCOMPARE(*r.readAmf3(), QVariant(QStringLiteral("abc")));
        QVERIFY(r.atEnd());
    }

    void eachSwitchFromAmf0StartsFreshTables()
    {
        Writer w(&reg);
        const RecordPtr p = person("u1", "Ann");
        w.writeAmf0SwitchToAmf3(testrec::toVariant(p));
        w.writeAmf0SwitchToAmf3(testrec::toVariant(p));
        // the second switched value is complete on its own: no reference into the first
        QCOMPARE(spacedHex(w.data()), spacedHex(hex("11") + personBytes() + hex("11") + personBytes()));

        Reader r(w.data(), &reg);
        const auto a = r.readAmf0(), b = r.readAmf0();
        QVERIFY(a && b);
        QCOMPARE(testrec::cast(*b)->get("name").toString(), QStringLiteral("Ann"));

        // A reference across two switches has nothing to point to.
        const QByteArray across = hex("11 06 07 61 62 63 11 06 00");
        Reader bad(across, &reg);
        QVERIFY(bad.readAmf0());
        QVERIFY(!bad.readAmf0());
        QCOMPARE(bad.error().offset, 7);
        QCOMPARE(bad.error().marker, 0x06);
    }

    void describeShowsRecords()
    {
        const QString d = describe(testrec::toVariant(person("u1", "Ann")), &reg);
        QVERIFY2(d.startsWith("Person{") && d.contains("ID: \"u1\""), qPrintable(d));
    }
};

QTEST_GUILESS_MAIN(TestAmf3)
#include "tst_amf3.moc"
