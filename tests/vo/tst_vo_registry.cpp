// The class-name table and the field reflection that the AMF3 codec uses.
#include "vo/Records.h"
#include "vo/Registry.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <cmath>

using vo::Registry;

// Checks the contract between the record registry and the AMF3 codec: records are created by wire
// name, and their fields are read and written by name through QVariant values. Table-driven tests
// cover class names and scalar conversions; the others build records directly, pass them through
// the registry and inspect the C++ members afterwards. A recurring rule is that input of an
// unsuitable type leaves a field as it was, while an explicit null resets it. The last test holds
// docs/wire.md to the registry's own names, types and order. The tests share only the constant
// registry reference; records are made afresh in each one.
class TestVoRegistry : public QObject
{
    Q_OBJECT

    const Registry &reg = Registry::instance();

private slots:
    // Qt Test pairs this with classNames() by the _data suffix and runs that test once per row.
    // The column names must match the QFETCH names there. An empty base stands for a record that
    // has no other record class between it and VO.
    void classNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cppClass");
        QTest::addColumn<QString>("base");
        QTest::newRow("User") << "User"
                              << "User"
                              << "";
        QTest::newRow("SVGVO") << "SVGVO"
                               << "SVGVO"
                               << "ShapeVO";
        QTest::newRow("VideoVO") << "VideoVO"
                                 << "VideoVO"
                                 << "ShapeVO";
        QTest::newRow("UserVideoData") << "UserVideoData"
                                       << "UserVideoData"
                                       << "MediaData";
        QTest::newRow("SoundData") << "SoundData"
                                   << "SoundData"
                                   << "MediaData";
        QTest::newRow("ScreenCaptureData") << "ScreenCaptureData"
                                           << "ScreenCaptureData"
                                           << "MediaData";
        QTest::newRow("Slide") << "Slide"
                               << "Slide"
                               << "";
        QTest::newRow("TestQuestion") << "TestQuestion"
                                      << "TestQuestion"
                                      << "";
    }
    void classNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, cppClass);
        QFETCH(QString, base);
        const QVariant v = reg.create(name);
        // Must pass before the cast below, since an invalid value holds no record whose metaObject
        // could be asked.
        QVERIFY(v.isValid());
        // Whatever the class, create() hands out a pointer typed as the common base VO, so callers
        // have to cast to reach the members of the subclass.
        QCOMPARE(v.metaType(), QMetaType::fromType<QSharedPointer<VO>>());
        QCOMPARE(QString::fromLatin1(vo::cast<VO>(v)->metaObject()->className()), cppClass);
        // The most derived type names the value, whatever pointer type holds it.
        QCOMPARE(reg.className(v), name);
        QCOMPARE(reg.baseClassName(name), base);
    }

    // Values that are no record give an empty name or list, not an error, so calling code can use
    // an empty class name as its test for "not a record". This includes a typed but null UserPtr:
    // its static type is known, yet there is no object to name.
    void notRecords()
    {
        QVERIFY(!reg.create("NoSuchClass").isValid());
        QVERIFY(!reg.create("").isValid());
        QVERIFY(reg.className(QVariant(QVariantMap{{"a", 1}})).isEmpty());
        QVERIFY(reg.className(QVariant::fromValue(nullptr)).isEmpty());
        QVERIFY(reg.className(vo::toVariant(UserPtr())).isEmpty());
        QVERIFY(reg.fieldNames(QVariant(1)).isEmpty());
        // Local records do not travel.
        QVERIFY(!reg.classNames().contains("Settings"));
        QVERIFY(!reg.classNames().contains("StateVO"));
    }

    // Identity is the address of the held object, independent of the pointer type inside the
    // variant: toVariant(u) and fromValue(u) wrap it differently but give the same result. Two
    // separately created users differ. This is what lets one record occurring twice in a message
    // be recognised as the same object.
    void identity()
    {
        auto u = UserPtr::create();
        const QVariant a = vo::toVariant(u);
        const QVariant b = QVariant::fromValue(u);
        QVERIFY(reg.identity(a) != nullptr);
        QCOMPARE(reg.identity(a), reg.identity(b));
        QCOMPARE(reg.identity(a), reg.identity(vo::toVariant(u)));
        QVERIFY(reg.identity(a) != reg.identity(reg.create("User")));
        QCOMPARE(reg.identity(QVariant(3)), nullptr);
    }

    // Fields in declaration order, base class first, QObject's objectName not among them.
    void fieldOrder()
    {
        const QStringList svg = reg.fieldNames(reg.create("SVGVO"));
        const QStringList shape = reg.fieldNames(reg.create("ShapeVO"));
        QCOMPARE(shape.first(), QStringLiteral("objectClassName"));
        QCOMPARE(shape.mid(0, 4), (QStringList{"objectClassName", "ID", "roomID", "pageID"}));
        QCOMPARE(shape.last(), QStringLiteral("rotation"));
        // The subclass list starts with the complete base list, so the index of an inherited field
        // is the same in both classes. Moving or inserting a field in ShapeVO shifts the fields of
        // SVGVO too.
        QCOMPARE(svg.mid(0, shape.size()), shape);
        QCOMPARE(svg.mid(shape.size()),
                 (QStringList{"fillStartColor", "fillEndColor", "lineWidth", "lineColor", "opacity", "points",
                              "useGradient", "scale"}));
        QVERIFY(!svg.contains("objectName"));
        // UserVideoData adds no fields of its own, so the two lists must be equal, not merely
        // share a prefix.
        QCOMPARE(reg.fieldNames(reg.create("UserVideoData")), reg.fieldNames(reg.create("MediaData")));
        const QStringList user = reg.fieldNames(reg.create("User"));
        // The exact count catches a field added to or dropped from User, which the checks of
        // single positions could miss.
        QCOMPARE(user.size(), 41);
        QCOMPARE(user.at(1), QStringLiteral("ID"));
        QCOMPARE(user.last(), QStringLiteral("emotion"));
    }

    // Each row writes "in" to a fresh record and expects to read "out". Where the input is to be
    // ignored, "out" is therefore the field's default, such as 176 for videoWidth or false for
    // isManager.
    void setAndReadScalars_data()
    {
        QTest::addColumn<QString>("cls");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("in");
        QTest::addColumn<QVariant>("out");
        QTest::newRow("text") << "User"
                              << "username" << QVariant("Анна") << QVariant("Анна");
        QTest::newRow("null text") << "User"
                                   << "username" << QVariant::fromValue(nullptr) << QVariant(QString());
        // Null and empty text are distinct values here: writing "" to a field that starts null
        // must leave it empty but no longer null.
        QTest::newRow("empty text into null field")
            << "ChatMessage"
            << "text" << QVariant(QString("")) << QVariant(QString(""));
        QTest::newRow("int from double") << "User"
                                         << "emotion" << QVariant(2.0) << QVariant(2);
        // Doubles are clamped when they do not fit an integer field: 1e12 exceeds the 32-bit range
        // and becomes INT_MAX, instead of wrapping or being rejected.
        QTest::newRow("int from huge double") << "FileData"
                                              << "status" << QVariant(1e12) << QVariant(INT_MAX);
        QTest::newRow("double from int") << "MediaData"
                                         << "width" << QVariant(320) << QVariant(320.0);
        QTest::newRow("bool") << "User"
                              << "isManager" << QVariant(true) << QVariant(true);
        QTest::newRow("bool from text ignored") << "User"
                                                << "isManager" << QVariant("yes") << QVariant(false);
        // Text is not parsed into numbers, even when it looks like one: "12" is ignored and the
        // default 176 remains. The opposite direction does convert, as the numeric id row shows
        // with 17 becoming "17".
        QTest::newRow("int from text ignored") << "User"
                                               << "videoWidth" << QVariant("12") << QVariant(176);
        QTest::newRow("numeric id") << "ChatMessage"
                                    << "ID" << QVariant(17) << QVariant("17");
        QTest::newRow("record into text ignored") << "ChatMessage"
                                                  << "text" << reg.create("User") << QVariant(QString());
        QTest::newRow("object") << "WindowsStatesData"
                                << "states" << QVariant(QVariantMap{{"chat", 1}})
                                << QVariant(QVariantMap{{"chat", 1}});
        QTest::newRow("untyped list")
            << "Poll"
            << "questions" << QVariant(QVariantList{1, "a"}) << QVariant(QVariantList{1, "a"});
        // Writing an unknown name has no effect and reading it gives an invalid QVariant, which
        // equals the default-constructed one expected here.
        QTest::newRow("unknown field") << "User"
                                       << "noSuchField" << QVariant(1) << QVariant();
    }
    void setAndReadScalars()
    {
        QFETCH(QString, cls);
        QFETCH(QString, field);
        QFETCH(QVariant, in);
        QFETCH(QVariant, out);
        const QVariant r = reg.create(cls);
        reg.setField(r, field, in);
        const QVariant got = reg.field(r, field);
        QCOMPARE(got, out);
        // QString treats null and empty as equal, so the comparison above cannot tell them apart.
        // This extra check does.
        if (out.typeId() == QMetaType::QString)
            QCOMPARE(got.toString().isNull(), out.toString().isNull());
    }

    void nullNumberIsNaN()
    {
        auto m = MediaDataPtr::create();
        // Starts from a real number so that the NaN found afterwards must come from the write and
        // cannot be a leftover default.
        m->width = 10;
        reg.setField(vo::toVariant(m), "width", QVariant::fromValue(nullptr));
        // NaN is unequal to itself, so it has to be detected with isnan and not by comparison.
        QVERIFY(std::isnan(m->width));
        const QVariant nan = reg.field(reg.create("SVGVO"), "lineWidth");
        QCOMPARE(nan.typeId(), int(QMetaType::Double));
        QVERIFY(std::isnan(nan.toDouble()));
    }

    // A subtype set into a field declared with its base type stays the subtype; a record of
    // an unrelated type leaves the field alone.
    void recordFields()
    {
        auto room = RoomDataPtr::create();
        const QVariant r = vo::toVariant(room);
        auto user = reg.create("User");
        reg.setField(r, "currentUser", user);
        QCOMPARE(room->currentUser.data(), vo::cast<User>(user).data());
        QCOMPARE(reg.identity(reg.field(r, "currentUser")), reg.identity(user));

        // Neither a record of another class nor a plain map may replace the current user. The
        // field is filled beforehand, so an unwanted reset to null would show up as well.
        reg.setField(r, "currentUser", reg.create("Test"));
        QCOMPARE(room->currentUser.data(), vo::cast<User>(user).data());
        reg.setField(r, "currentUser", QVariantMap{{"ID", "x"}});
        QCOMPARE(room->currentUser.data(), vo::cast<User>(user).data());
        reg.setField(r, "currentUser", QVariant::fromValue(nullptr));
        QVERIFY(room->currentUser.isNull());
        // An empty record field reads as a plain nullptr variant, not as a null shared pointer, so
        // it looks the same for every record type.
        QCOMPARE(reg.field(r, "currentUser").typeId(), int(QMetaType::Nullptr));

        auto pres = PresentationPtr::create();
        const QVariant video = reg.create("VideoVO");
        reg.setField(vo::toVariant(pres), "currentSlide", video);
        QVERIFY(pres->currentSlide.isNull());
    }

    void subtypeStaysSubtype()
    {
        // A record holder of a declared MediaData: the generic path of the VideoStream record
        // and of the server's publish calls.
        auto slide = SlidePtr::create();
        // Mixes three shape subclasses with a null. All four positions must survive, and each
        // object must keep its own class although the list is declared with the base type.
        const QVariant shapes = QVariantList{reg.create("VideoVO"), QVariant::fromValue(nullptr),
                                             reg.create("TextBoxVO"), reg.create("SVGVO")};
        reg.setField(vo::toVariant(slide), "shapes", shapes);
        QCOMPARE(slide->shapes.size(), 4);
        QVERIFY(qobject_cast<VideoVO *>(slide->shapes.at(0).data()));
        QVERIFY(slide->shapes.at(1).isNull()); // a deleted shape's entry stays
        QVERIFY(qobject_cast<TextBoxVO *>(slide->shapes.at(2).data()));
        QCOMPARE(reg.className(vo::toVariant(slide->shapes.at(3))), QStringLiteral("SVGVO"));

        auto uv = UserVideoDataPtr::create();
        uv->streamName = QStringLiteral("cam");
        QVariant holder = vo::toVariant(uv);
        // The cast to the base pointer changes only the static type. Wrapping that pointer again
        // must still give the name UserVideoData, or the record would go out under its base's
        // name.
        QSharedPointer<MediaData> declared = vo::cast<MediaData>(holder);
        QVERIFY(declared);
        QCOMPARE(reg.className(vo::toVariant(declared)), QStringLiteral("UserVideoData"));
        QVERIFY(qobject_cast<UserVideoData *>(declared.data()));
    }

    void lists()
    {
        auto svg = SVGVOPtr::create();
        auto p1 = PointVOPtr::create();
        p1->x = 1;
        auto p2 = PointVOPtr::create();
        svg->points = {p1, p2};
        const QVariant r = vo::toVariant(svg);
        const QVariantList wire = reg.field(r, "points").toList();
        QCOMPARE(wire.size(), 2);
        QCOMPARE(reg.identity(wire.at(0)), p1.data());
        // List items are handed out as VO pointers, the same type that create() returns, so both
        // kinds of value can be treated alike.
        QCOMPARE(wire.at(0).metaType(), QMetaType::fromType<QSharedPointer<VO>>());

        // Back: a list of foreign items keeps its positions as nulls.
        reg.setField(r, "points", QVariantList{wire.at(1), QVariant(5), reg.create("User")});
        QCOMPARE(svg->points.size(), 3);
        QCOMPARE(svg->points.at(0).data(), p2.data());
        QVERIFY(svg->points.at(1).isNull() && svg->points.at(2).isNull());
        reg.setField(r, "points", QVariant::fromValue(nullptr));
        QVERIFY(svg->points.isEmpty());
        reg.setField(r, "points", QVariant("not a list"));
        QVERIFY(svg->points.isEmpty());

        auto u = UserPtr::create();
        const QVariant uv = vo::toVariant(u);
        reg.setField(uv, "roles", QVariantList{"user", "lector"});
        QCOMPARE(u->roles, (QStringList{"user", "lector"}));
        QCOMPARE(reg.field(uv, "roles"), QVariant(QVariantList{"user", "lector"}));
        // A string list is stored as QStringList but read as a QVariantList, so lists of strings
        // and lists of records leave the registry in one form.
        QCOMPARE(reg.field(uv, "roles").typeId(), int(QMetaType::QVariantList));
        reg.setField(uv, "roles", QVariant::fromValue(nullptr));
        QVERIFY(u->roles.isEmpty());

        // AMF0's ECMA array form of a list: index keys in any order, "length" is no item.
        amf::EcmaArray ecma;
        // The keys are sorted by number, so "0" comes before "1" although it is listed later. The
        // key 999999999 is dropped; honouring it as a position would mean padding the list with
        // close to a billion entries.
        ecma.associative = {{"1", "lector"}, {"length", 2}, {"0", "user"}, {"999999999", "x"}};
        reg.setField(uv, "roles", QVariant::fromValue(ecma));
        QCOMPARE(u->roles, (QStringList{"user", "lector"}));

        // A typed AMF vector is accepted for a list field just like an ordinary array.
        amf::Vector vec;
        vec.items = {reg.create("Slide")};
        auto pres = PresentationPtr::create();
        reg.setField(vo::toVariant(pres), "slides", QVariant::fromValue(vec));
        QCOMPARE(pres->slides.size(), 1);
    }

    // Bindable fields set through reflection notify like their setters.
    void reflectionUsesSetters()
    {
        auto u = UserPtr::create();
        int n = 0;
        connect(u.data(), &User::askingChanged, this, [&] { ++n; });
        reg.setField(vo::toVariant(u), "asking", true);
        // The repeated write of the same value must not notify again, hence a count of 1 after two
        // calls.
        reg.setField(vo::toVariant(u), "asking", true);
        QCOMPARE(n, 1);
        QVERIFY(u->asking());
    }

    // docs/wire.md lists every class with the fields in the order the registry sends them.
    void wireDocumentMatches()
    {
        // The test needs ZV_SOURCE_DIR to point at the source tree. If the file cannot be opened,
        // the failure message shows the path that was tried.
        QFile f(qEnvironmentVariable("ZV_SOURCE_DIR") + "/docs/wire.md");
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
        const QString doc = QString::fromUtf8(f.readAll());
        // The rule the registry follows for lists and objects that hold nothing.
        QVERIFY(doc.contains(
            "list and object null. A list or object that arrives as null is sent as null again"));
        for (const QString &name : reg.classNames()) {
            // The closing backtick is part of the pattern: without it, the search for User could
            // stop at the heading of UserVideoData.
            const QRegularExpression head(QStringLiteral("^### `%1`").arg(name),
                                          QRegularExpression::MultilineOption);
            const auto m = head.match(doc);
            QVERIFY2(m.hasMatch(), qPrintable(name));
            const int end = doc.indexOf(QStringLiteral("\n### "), m.capturedEnd());
            // A section runs up to the next heading of the same level. The last one has none, so
            // the length -1 takes the rest of the document.
            const QString section = doc.mid(m.capturedEnd(), end < 0 ? -1 : end - m.capturedEnd());
            QStringList documented;
            // Matches only rows whose first cell is in backticks, which skips the table's header
            // and separator. Names are limited to letters and underscores; a field name with a
            // digit would not be collected and the comparison of the lists would fail.
            const QRegularExpression row(QStringLiteral("^\\| `([A-Za-z_]+)` \\| ([^|]+) \\|"),
                                         QRegularExpression::MultilineOption);
            auto it = row.globalMatch(section);
            while (it.hasNext()) {
                const auto r = it.next();
                documented << r.captured(1);
                QCOMPARE(r.captured(2).trimmed(), reg.fieldType(name, r.captured(1)));
            }
            // Comparing whole lists catches missing, surplus and reordered rows. The type check
            // inside the loop sees only the rows that are present.
            QCOMPARE(documented, reg.fieldsOf(name));
        }
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestVoRegistry)
#include "tst_vo_registry.moc"
