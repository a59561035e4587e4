// Defaults and change notices of the records.
#include "classes/Location.h"
#include "vo/Constants.h"
#include "vo/Records.h"
#include "vo/RegistrationInfo.h"
#include "vo/Settings.h"
#include "vo/StateVO.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

class TestVoRecords : public QObject
{
    Q_OBJECT

private slots:
    void newUserDefaults()
    {
        User u;
        QCOMPARE(u.videoWidth, 176);
        QCOMPARE(u.videoHeight, 144);
        QCOMPARE(u.emotion, EmotionData::NONE);
        QVERIFY(u.roles.isEmpty());
        // Every text field is "" except these, which are null.
        const QStringList nullTexts = {"objectClassName", "ID",       "pid",   "roomID",
                                       "companyID",       "connType", "status"};
        int texts = 0;
        for (int i = QObject::staticMetaObject.propertyCount(); i < u.metaObject()->propertyCount(); ++i) {
            const QMetaProperty p = u.metaObject()->property(i);
            if (p.metaType().id() != QMetaType::QString)
                continue;
            ++texts;
            const QString v = p.read(&u).toString();
            QVERIFY2(v.isEmpty(), p.name());
            QVERIFY2(v.isNull() == nullTexts.contains(QLatin1String(p.name())), p.name());
        }
        QCOMPARE(texts, 17);
        QVERIFY(!u.soundEnabled() && !u.isManager() && !u.asking());
    }

    void defaults_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QVariant>("actual");
        QTest::addColumn<QVariant>("expected");
        FileData f;
        QTest::newRow("FileData.parseWidth") << "" << QVariant(f.parseWidth) << QVariant(720);
        QTest::newRow("FileData.parseHeight") << "" << QVariant(f.parseHeight) << QVariant(540);
        QTest::newRow("FileData.status") << "" << QVariant(f.status) << QVariant(FileStatus::NONE);
        SVGVO s;
        QTest::newRow("SVGVO.opacity") << "" << QVariant(s.opacity) << QVariant(0.0);
        QTest::newRow("SVGVO.scale") << "" << QVariant(s.scale) << QVariant(1.0);
        QTest::newRow("SVGVO.useGradient") << "" << QVariant(s.useGradient) << QVariant(false);
        QTest::newRow("SVGVO.x (shape base)") << "" << QVariant(s.x) << QVariant(0.0);
        QTest::newRow("SVGVO.ownerId") << "" << QVariant(s.ownerId) << QVariant(QString(""));
        RoomData r;
        QTest::newRow("RoomData.testingState") << "" << QVariant(r.testingState) << QVariant("inactive");
        QTest::newRow("RoomData.name") << "" << QVariant(r.name) << QVariant(QString(""));
        Test t;
        QTest::newRow("Test.state") << "" << QVariant(t.state) << QVariant("inactive");
        WindowState w;
        QTest::newRow("WindowState.pinned") << "" << QVariant(w.pinned) << QVariant(true);
        Location l;
        QTest::newRow("Location.rtmpPort") << "" << QVariant(l.rtmpPort) << QVariant("8088");
        QTest::newRow("Location.rtmptPort") << "" << QVariant(l.rtmptPort) << QVariant("8089");
        QTest::newRow("Location.protocol") << "" << QVariant(l.protocol) << QVariant("http");
        Settings st;
        QTest::newRow("Settings.style") << "" << QVariant(st.style) << QVariant("default");
        StateVO sv;
        QTest::newRow("StateVO.showUsersWindow") << "" << QVariant(sv.showUsersWindow()) << QVariant(true);
    }
    void defaults()
    {
        QFETCH(QVariant, actual);
        QFETCH(QVariant, expected);
        QCOMPARE(actual, expected);
    }

    // Unset Numbers are NaN, unset texts null, "" where the record says so.
    void unsetValues()
    {
        SVGVO s;
        QVERIFY(std::isnan(s.lineWidth));
        QVERIFY(s.points.isEmpty());
        MediaData m;
        QVERIFY(std::isnan(m.width) && std::isnan(m.height) && std::isnan(m.x) && std::isnan(m.y));
        QVERIFY(m.streamName.isNull());
        QVERIFY(!m.userCompany.isNull() && m.userCompany.isEmpty());
        RoomData r;
        QVERIFY(std::isnan(r.startTime));
        QVERIFY(r.currentUser.isNull() && r.currentTest.isNull());
        PointVO p;
        QVERIFY(std::isnan(p.x) && std::isnan(p.y));
        Location l;
        QVERIFY(l.serverURL.isNull() && l.httpPort.isNull());
        QVERIFY(!l.httpUrl.isNull() && l.httpUrl.isEmpty());
        RecordItem ri;
        QVERIFY(!ri.parent.isNull() && ri.parent.isEmpty());
        ChatMessage c;
        QVERIFY(c.text.isNull());
        RegistrationInfo reg;
        QVERIFY(reg.firstName.isNull() && reg.email.isNull());
    }

    void bindableUserFields_data()
    {
        QTest::addColumn<QByteArray>("field");
        for (const char *f :
             {"soundEnabled", "videoEnabled", "translatingAudio", "translatingVideo", "drawingEnabled",
              "capturingScreen", "scEnabled", "asking", "isManager", "allowRecording"})
            QTest::newRow(f) << QByteArray(f);
    }
    void bindableUserFields()
    {
        QFETCH(QByteArray, field);
        User u;
        const QMetaProperty p = u.metaObject()->property(u.metaObject()->indexOfProperty(field));
        QVERIFY(p.hasNotifySignal());
        QSignalSpy spy(&u, p.notifySignal());
        QVERIFY(p.write(&u, true));
        QCOMPARE(spy.count(), 1);
        QVERIFY(p.write(&u, true)); // same value: nobody is told
        QCOMPARE(spy.count(), 1);
        QVERIFY(p.write(&u, false));
        QCOMPARE(spy.count(), 2);
        QCOMPARE(p.read(&u).toBool(), false);
    }

    // Exactly the marked fields notify; login is one that does not.
    void onlyMarkedFieldsNotify()
    {
        User u;
        QStringList notifying;
        for (int i = 0; i < u.metaObject()->propertyCount(); ++i) {
            const QMetaProperty p = u.metaObject()->property(i);
            if (p.hasNotifySignal() && QLatin1String(p.name()) != QLatin1String("objectName"))
                notifying << QLatin1String(p.name());
        }
        QCOMPARE(notifying.size(), 10);
        QVERIFY(!notifying.contains("login"));
        const QMetaProperty login = u.metaObject()->property(u.metaObject()->indexOfProperty("login"));
        QVERIFY(!login.hasNotifySignal());
        QVERIFY(login.write(&u, QStringLiteral("someone")));
        QCOMPARE(u.login, QStringLiteral("someone"));
    }

    void stateAndPollNotify()
    {
        StateVO s;
        QSignalSpy spy(&s, &StateVO::showVideoWindowChanged);
        s.setShowVideoWindow(true);
        QCOMPARE(spy.count(), 0);
        s.setShowVideoWindow(false);
        QCOMPARE(spy.count(), 1);

        Question q;
        QSignalSpy answered(&q, &Question::answeredChanged);
        q.setAnswered(QStringLiteral("a"));
        q.setAnswered(QStringLiteral("a"));
        QCOMPARE(answered.count(), 1);

        // A null text is a value of its own: it is stored and told, even where "" was held.
        Question fresh;
        QSignalSpy cleared(&fresh, &Question::answeredChanged);
        fresh.setAnswered(QString());
        QVERIFY(fresh.answered().isNull());
        QCOMPARE(cleared.count(), 1);
        fresh.setAnswered(QString());
        QCOMPARE(cleared.count(), 1);
        fresh.setAnswered(QStringLiteral(""));
        QVERIFY(!fresh.answered().isNull());
        QCOMPARE(cleared.count(), 2);
    }

    void constants()
    {
        QCOMPARE(FileStatus::ERROR, 4);
        QCOMPARE(UserRoles::LECTOR, QStringLiteral("lector"));
        QCOMPARE(ResourceTypes::VIDEO, QStringLiteral("LibraryVideo"));
        QCOMPARE(EmotionData::BAD, 6);
        QCOMPARE(RecordInfo::NOT_RECORDING, QStringLiteral("none"));
        QCOMPARE(ScreenCaptureData::PAUSE, QStringLiteral("pause"));
        QCOMPARE(FileData::ZELVANE_PRESENTATION, QStringLiteral("zvp"));
        QCOMPARE(DrawingTools::MOUSE, QStringLiteral("0"));
        QCOMPARE(DrawingTools::BRUSH, QStringLiteral("7"));
        QCOMPARE(DrawingTools::VIDEO, QStringLiteral("10"));
    }

    // Variants of any record pointer type read back as the same object.
    void castAcceptsAnyRecordPointer()
    {
        auto v = QSharedPointer<UserVideoData>::create();
        const QVariant canonical = vo::toVariant(v);
        QCOMPARE(canonical.metaType(), QMetaType::fromType<QSharedPointer<VO>>());
        QCOMPARE(vo::cast<MediaData>(canonical).data(), v.data());
        QCOMPARE(vo::cast<UserVideoData>(QVariant::fromValue(v)).data(), v.data());
        QCOMPARE(vo::cast<MediaData>(QVariant::fromValue(qSharedPointerCast<MediaData>(v))).data(), v.data());
        QVERIFY(vo::cast<SoundData>(canonical).isNull());
        QVERIFY(vo::cast<VO>(QVariant(42)).isNull());
        QVERIFY(vo::cast<VO>(QVariant()).isNull());
        QCOMPARE(vo::toVariant(UserPtr()).typeId(), int(QMetaType::Nullptr));
        QVERIFY(vo::cast<User>(vo::toVariant(UserPtr())).isNull());
    }
};

QTEST_GUILESS_MAIN(TestVoRecords)
#include "tst_vo_records.moc"
