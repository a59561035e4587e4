// Records through the real AMF3 codec with the record registry.
#include "amf/Amf.h"
#include "vo/Records.h"
#include "vo/Registry.h"

#include <QtTest>

#include <cmath>

using vo::Registry;

namespace {

enum class Encoding { Amf0, Amf0Switch, Amf3 };

QVariant roundTrip(const QVariant &value, Encoding e = Encoding::Amf3)
{
    const Registry &reg = Registry::instance();
    amf::Writer w(&reg);
    if (e == Encoding::Amf0)
        w.writeAmf0(value);
    else if (e == Encoding::Amf0Switch)
        w.writeAmf0SwitchToAmf3(value);
    else
        w.writeAmf3(value);
    amf::Reader r(w.data(), &reg);
    const auto out = e == Encoding::Amf3 ? r.readAmf3() : r.readAmf0();
    if (!out || r.hasError() || !r.atEnd())
        qWarning() << "decode failed:" << r.error().toString();
    return out.value_or(QVariant());
}

} // namespace

class TestVoAmf : public QObject
{
    Q_OBJECT

private slots:
    void user_data()
    {
        QTest::addColumn<int>("encoding");
        QTest::newRow("AMF3") << int(Encoding::Amf3);
        QTest::newRow("AMF0 typed object") << int(Encoding::Amf0);
        QTest::newRow("AMF0 switched to AMF3") << int(Encoding::Amf0Switch);
    }
    void user()
    {
        QFETCH(int, encoding);
        auto u = UserPtr::create();
        u->ID = QStringLiteral("abc");
        u->username = QStringLiteral("Иван Петров");
        u->roles = {QStringLiteral("user"), QStringLiteral("lector")};
        u->setIsManager(true);
        u->setAsking(true);
        u->emotion = EmotionData::HAND;
        u->videoWidth = 320;
        u->email = QString(); // null where the default is ""

        const QVariant back = roundTrip(vo::toVariant(u), Encoding(encoding));
        const UserPtr b = vo::cast<User>(back);
        QVERIFY(b);
        QVERIFY(b != u);
        QCOMPARE(Registry::instance().className(back), QStringLiteral("User"));
        QCOMPARE(b->ID, u->ID);
        QCOMPARE(b->username, u->username);
        QCOMPARE(b->roles, u->roles);
        QVERIFY(b->isManager() && b->asking() && !b->soundEnabled());
        QCOMPARE(b->emotion, 1);
        QCOMPARE(b->videoWidth, 320);
        QCOMPARE(b->videoHeight, 144);
        // Null texts stay null, "" stays "".
        QVERIFY(b->pid.isNull() && b->connType.isNull() && b->objectClassName.isNull());
        QVERIFY(!b->login.isNull() && b->login.isEmpty());
        QVERIFY(b->email.isNull());
    }

    void slideWithShapes()
    {
        auto slide = SlidePtr::create();
        slide->ID = QStringLiteral("s1");
        slide->number = 3;
        auto text = TextBoxVOPtr::create(); // text left null
        text->ID = QStringLiteral("t");
        text->shapeClassName = QStringLiteral("dv.view.presentation.whiteboard.graphics::TextBox");
        auto svg = SVGVOPtr::create();
        svg->type = QStringLiteral("CURVE");
        svg->fillStartColor = 0xFF8800;
        auto p = PointVOPtr::create();
        p->x = 1.5; // y stays NaN
        svg->points = {p, p};
        auto video = VideoVOPtr::create();
        video->quality = QStringLiteral("480p;720p");
        video->position = 12.25;
        video->playing = true;
        auto image = ImageVOPtr::create();
        image->fileID = QStringLiteral("f9");
        slide->shapes = {text, ShapeVOPtr(), svg, video, image};

        const SlidePtr b = vo::cast<Slide>(roundTrip(vo::toVariant(slide)));
        QVERIFY(b);
        QCOMPARE(b->number, 3);
        QCOMPARE(b->shapes.size(), 5);
        const auto t = qSharedPointerObjectCast<TextBoxVO>(b->shapes.at(0));
        QVERIFY(t);
        QVERIFY(t->text.isNull());
        QCOMPARE(t->shapeClassName, text->shapeClassName);
        QVERIFY(b->shapes.at(1).isNull());
        const auto s = qSharedPointerObjectCast<SVGVO>(b->shapes.at(2));
        QVERIFY(s);
        QCOMPARE(s->fillStartColor, 0xFF8800);
        QVERIFY(std::isnan(s->lineWidth));
        QCOMPARE(s->scale, 1.0);
        QCOMPARE(s->points.size(), 2);
        QCOMPARE(s->points.at(0)->x, 1.5);
        QVERIFY(std::isnan(s->points.at(0)->y));
        // The same point twice travels as a reference and arrives as one object.
        QCOMPARE(s->points.at(0).data(), s->points.at(1).data());
        const auto v = qSharedPointerObjectCast<VideoVO>(b->shapes.at(3));
        QVERIFY(v);
        QCOMPARE(v->quality, QStringLiteral("480p;720p"));
        QCOMPARE(v->position, 12.25);
        QVERIFY(v->playing);
        const auto i = qSharedPointerObjectCast<ImageVO>(b->shapes.at(4));
        QVERIFY(i);
        QCOMPARE(i->fileID, QStringLiteral("f9"));
    }

    void sharedRecordsKeepIdentity()
    {
        auto u = UserPtr::create();
        auto room = RoomDataPtr::create();
        room->currentUser = u;
        room->startTime = 1.7e12;
        const QVariantList back = roundTrip(QVariantList{vo::toVariant(u), vo::toVariant(room)}).toList();
        QCOMPARE(back.size(), 2);
        const auto r = vo::cast<RoomData>(back.at(1));
        QVERIFY(r);
        QCOMPARE(r->currentUser.data(), vo::cast<User>(back.at(0)).data());
        QCOMPARE(r->startTime, 1.7e12);
        QCOMPARE(r->testingState, QStringLiteral("inactive"));
    }

    // An unset list or object field travels as null; one that arrives null is sent as null
    // again, one that arrives empty as empty.
    void nullAndEmptyLists_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("empty");
        QTest::newRow("list of text") << "User"
                                      << "roles" << QVariant(QVariantList{});
        QTest::newRow("list") << "Poll"
                              << "questions" << QVariant(QVariantList{});
        QTest::newRow("object") << "WindowsStatesData"
                                << "states" << QVariant(QVariantMap{});
        QTest::newRow("list of records") << "Slide"
                                         << "shapes" << QVariant(QVariantList{});
    }
    void nullAndEmptyLists()
    {
        QFETCH(QString, className);
        QFETCH(QString, field);
        QFETCH(QVariant, empty);
        const Registry &reg = Registry::instance();
        auto onWire = [&](const QVariant &record) {
            amf::Writer w(&reg);
            w.writeAmf3(record);
            amf::Reader plain(w.data()); // no registry: the record as an anonymous object
            return plain.readAmf3().value_or(QVariant()).toMap().value(field);
        };
        const QVariant fresh = reg.create(className);
        QCOMPARE(onWire(fresh).typeId(), int(QMetaType::Nullptr));
        const QVariant backNull = roundTrip(fresh);
        QCOMPARE(reg.className(backNull), className);
        QCOMPARE(onWire(backNull).typeId(), int(QMetaType::Nullptr));

        reg.setField(fresh, field, empty);
        QCOMPARE(onWire(fresh).typeId(), empty.typeId());
        const QVariant backEmpty = roundTrip(fresh);
        const QVariant sent = onWire(backEmpty);
        QCOMPARE(sent.typeId(), empty.typeId());
        QVERIFY(sent.toList().isEmpty() && sent.toMap().isEmpty());
    }

    // A record whose list holds a reference to the record itself: the reference arrives as
    // null (its position kept), and every decoded record is freed with its last holder.
    void selfReferenceArrivesAsNull_data() { user_data(); }
    void selfReferenceArrivesAsNull()
    {
        QFETCH(int, encoding);
        auto poll = QSharedPointer<Poll>::create();
        poll->ID = QStringLiteral("p1");
        poll->questions = {vo::toVariant(poll), QStringLiteral("q")};
        const Registry &reg = Registry::instance();
        amf::Writer w(&reg);
        if (Encoding(encoding) == Encoding::Amf0)
            w.writeAmf0(vo::toVariant(poll));
        else if (Encoding(encoding) == Encoding::Amf0Switch)
            w.writeAmf0SwitchToAmf3(vo::toVariant(poll));
        else
            w.writeAmf3(vo::toVariant(poll));
        poll->questions.clear();

        QList<QWeakPointer<Poll>> decoded;
        for (int i = 0; i < 50; ++i) {
            amf::Reader r(w.data(), &reg);
            const auto v = Encoding(encoding) == Encoding::Amf3 ? r.readAmf3() : r.readAmf0();
            QVERIFY2(v, qPrintable(r.error().toString()));
            const auto back = vo::cast<Poll>(*v);
            QVERIFY(back);
            QCOMPARE(back->ID, QStringLiteral("p1"));
            QCOMPARE(back->questions.size(), 2);
            QVERIFY(!vo::cast<VO>(back->questions.at(0)));
            QCOMPARE(back->questions.at(1).toString(), QStringLiteral("q"));
            decoded.append(back.toWeakRef());
        }
        for (const auto &weak : std::as_const(decoded))
            QVERIFY(weak.isNull());
    }

    // An object of a class nobody agreed on arrives untyped; where a record is declared,
    // the field stays at its default.
    void unknownClass()
    {
        // Object, inline traits, dynamic, no sealed members, class "Nope"; a = 1.
        const QByteArray nope = QByteArray::fromHex("0a0b094e6f706503610401"
                                                    "01");
        amf::Reader r(nope, &Registry::instance());
        const auto v = r.readAmf3();
        QVERIFY(v);
        QCOMPARE(v->typeId(), int(QMetaType::QVariantMap));
        QVERIFY(Registry::instance().className(*v).isEmpty());

        auto room = RoomDataPtr::create();
        Registry::instance().setField(vo::toVariant(room), "currentUser", *v);
        QVERIFY(room->currentUser.isNull());
    }

    // A member sent as null or undefined sets its field to what null converts to, whatever
    // the field's default.
    void nullIntoTypedField_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("member");
        QTest::addColumn<char>("marker");
        QTest::addColumn<QVariant>("expected");
        const QList<QPair<const char *, char>> markers{{"null", '\x01'}, {"undefined", '\x00'}};
        for (const auto &[name, marker] : markers) {
            QTest::addRow("%s text", name) << "User"
                                           << "lectorID" << marker << QVariant(QString());
            QTest::addRow("%s integer", name) << "User"
                                              << "videoWidth" << marker << QVariant(0);
            QTest::addRow("%s boolean", name) << "WindowState"
                                              << "pinned" << marker << QVariant(false);
            QTest::addRow("%s double", name) << "SVGVO"
                                             << "scale" << marker << QVariant(qQNaN());
        }
    }

    void nullIntoTypedField()
    {
        QFETCH(QString, className);
        QFETCH(QString, member);
        QFETCH(char, marker);
        QFETCH(QVariant, expected);
        // Object with inline traits of one sealed member, then its value.
        auto text = [](const QString &s) { return char(s.size() << 1 | 1) + s.toLatin1(); };
        const QByteArray bytes = QByteArray::fromHex("0a13") + text(className) + text(member) + marker;
        amf::Reader r(bytes, &Registry::instance());
        const auto v = r.readAmf3();
        QVERIFY(v && r.atEnd());
        QCOMPARE(Registry::instance().className(*v), className);
        const QVariant field = Registry::instance().field(*v, member);
        QCOMPARE(field.metaType(), expected.metaType());
        if (expected.typeId() == QMetaType::Double)
            QVERIFY(std::isnan(field.toDouble()));
        else if (expected.typeId() == QMetaType::QString)
            QVERIFY(field.toString().isNull());
        else
            QCOMPARE(field, expected);
    }

    // Traits that name a member twice: the later value holds, even when it is the default.
    void memberNamedTwice_data()
    {
        QTest::addColumn<QByteArray>("values");
        QTest::addColumn<QString>("username");
        QTest::newRow("text, then empty") << QByteArray::fromHex("0603610601") << QString("");
        QTest::newRow("empty, then text") << QByteArray::fromHex("0601060362") << QString("b");
    }

    void memberNamedTwice()
    {
        QFETCH(QByteArray, values);
        QFETCH(QString, username);
        // Object, inline traits of two sealed members, class "User"; "username", then the
        // same name by reference.
        const QByteArray bytes = QByteArray::fromHex("0a23095573657211757365726e616d6502") + values;
        amf::Reader r(bytes, &Registry::instance());
        const auto v = r.readAmf3();
        QVERIFY(v);
        const UserPtr u = vo::cast<User>(*v);
        QVERIFY(u);
        QCOMPARE(u->username, username);
        QVERIFY(!u->username.isNull());
    }
};

QTEST_GUILESS_MAIN(TestVoAmf)
#include "tst_vo_amf.moc"
