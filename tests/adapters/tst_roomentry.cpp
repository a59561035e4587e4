// The room answer applied in its order, and the participant list's order rule.
#include "commands/application/CollationKeys.h"
#include "commands/application/InitRoomCommand.h"
#include "commands/application/UsersSyncCommand.h"
#include "Lang.h"
#include "framework/Command.h"
#include "framework/Dispatcher.h"
#include "framework/Event.h"
#include "events/UsersSyncEvent.h"
#include "events/presentation/ResourceEvent.h"
#include "hostpage/RecordingHostPage.h"
#include "model/DataLocator.h"
#include "vo/Records.h"
#include "vo/record/RecordInfo.h"

#include "UserRecords.h"

#include <QCollator>
#include <QSignalSpy>
#include <QtTest>

#include <numeric>

namespace {
// The device collates as Swedish: set before the application reads its locale.
const bool g_swedishDevice = qputenv("LC_ALL", "sv_SE.UTF-8");
// Types of the events seen since init(), in the order they came. They are kept outside the
// Recorder because the Dispatcher is given only its type, so the tests hold no object to ask.
QStringList g_events;
// The application's state at the moment of each event, index for index with g_events; it shows
// whether the state was set before an event was raised or only after it.
QStringList g_stateAtEvent;
// The status of the last ResourceEvent. -1 means none was seen: no row of the status test expects
// that value.
int g_resourceStatus = -1;
// Notes each event it is registered for and does nothing else, so no event recorded here sets off
// further work through it.
class Recorder : public Command
{
public:
    void execute(Event &e) override
    {
        g_events.append(e.type);
        g_stateAtEvent.append(DataLocator::getInstance()->currentState());
        // Most recorded types carry no status; for them the cast gives null and the last status
        // stays.
        if (auto *resource = dynamic_cast<ResourceEvent *>(&e))
            g_resourceStatus = resource->resourceStatus;
    }
};

// User names in list order, as a copy: the tests keep one from before a sync and compare it with
// one from after.
QStringList names(BindableList *list)
{
    QStringList out;
    for (const QVariant &v : list->toList())
        out << vo::cast<User>(v)->username;
    return out;
}
} // namespace

// All tests share one DataLocator, so what one leaves in its lists is there for the next. The
// participants' lists can be brought up to date in two ways: rebuild() sorts the whole map of
// slots, while apply() takes single changes and returns whether it could. Many of the tests make
// both from the same data and compare the lists.
class TestRoomEntry : public QObject
{
    Q_OBJECT
private slots:
    // Registers the recorder once for the whole run. A type not named here is not recorded, so the
    // exact event lists below speak for these twelve only. openPoll is among them although no list
    // expects it: were it raised, the comparison would fail.
    void initTestCase()
    {
        for (const char *t : {"ChangeRecordStatus", "loadPolls", "ChangeState", "ResourceStatusChange",
                              "openPoll", "showPollResults", "LoadPresentation", "TogglePointer",
                              "PlayScreenCapture", "PlaySound", "PlayUserVideo", "RoomInitialized"})
            Dispatcher::instance().addCommand<Recorder>(QString::fromLatin1(t));
    }

    // Runs before each test function and each data row. g_resourceStatus is not reset here; the
    // test that reads it does so itself.
    void init()
    {
        g_events.clear();
        g_stateAtEvent.clear();
    }

    void fullAnswerInOrder()
    {
        // Made before the answer is applied, so that the call setting the window title lands in
        // it.
        hostpage::RecordingHostPage page;
        auto room = RoomDataPtr::create();
        room->name = "R";
        room->companyName = "C";
        room->isRecording = true;
        auto me = user("me", "Me");
        me->shortname = "S";
        // A QVariantMap keeps its keys sorted, audioStreams first, so the order of events checked
        // below cannot come from the answer. An empty questions list still raises loadPolls, and a
        // null currentPresentation still raises LoadPresentation. One sound gives one PlaySound,
        // two videos give two PlayUserVideo.
        const QVariantMap answer{
            {"chatData", QVariantList{vo::toVariant(ChatMessagePtr::create())}},
            {"currentUser", vo::toVariant(me)},
            {"files",
             QVariantList{vo::toVariant(FileDataPtr::create()), vo::toVariant(FileDataPtr::create())}},
            {"roomData", vo::toVariant(room)},
            {"showLectorsPhoto", false},
            {"recordInfo", vo::toVariant(RecordInfoPtr::create())},
            {"questions", QVariantList{}},
            {"presentationStatus", 2},
            {"currentQuestionAnswers", QVariantList{1}},
            {"currentPresentation", QVariant::fromValue(nullptr)},
            {"screenCaptureData", vo::toVariant(ScreenCaptureDataPtr::create())},
            {"audioStreams", QVariantList{vo::toVariant(SoundDataPtr::create())}},
            {"videoStreams",
             QVariantList{vo::toVariant(UserVideoDataPtr::create()),
                          vo::toVariant(UserVideoDataPtr::create())}},
        };
        DataLocator *model = DataLocator::getInstance();
        InitRoomCommand::applyRoomData(answer);
        QCOMPARE(g_events,
                 (QStringList{"ChangeRecordStatus", "loadPolls", "ChangeState", "ResourceStatusChange",
                              "showPollResults", "LoadPresentation", "TogglePointer", "PlayScreenCapture",
                              "PlaySound", "PlayUserVideo", "PlayUserVideo", "RoomInitialized"}));
        // ChangeState comes only third, yet the two events before it must find ConferenceState
        // too. The state therefore has to be set before the first event and may not wait for a
        // handler of ChangeState, which here is just the recorder.
        QVERIFY(std::all_of(g_stateAtEvent.begin(), g_stateAtEvent.end(),
                            [](const QString &s) { return s == QLatin1String("ConferenceState"); }));
        // Compares the pointers: the model holds the answer's own record, not an equal copy.
        QCOMPARE(model->user(), me);
        QCOMPARE(model->chatMessages()->length(), 1);
        QCOMPARE(model->files()->length(), 2);
        QCOMPARE(model->roomName(), QStringLiteral("R"));
        QCOMPARE(model->companyName(), QStringLiteral("C"));
        QVERIFY(model->isRoomRecording());
        QVERIFY(!model->showLectorsPhoto());
        QVERIFY(model->appInitialized());
        // The title is the only call to the host page. It joins the bundle's words, the room's
        // name in quotes and the user's shortname, "S", not the username "Me".
        QCOMPARE(page.functions(), QStringList{"SetTitle"});
        QCOMPARE(page.calls().first().args.first().toString(),
                 Lang::getConstant("window_title_webinar") + QStringLiteral(" \"R\" - S"));

        // A second entry leaves exactly the answer's files.
        g_events.clear();
        InitRoomCommand::applyRoomData(answer);
        // Adding to the files of the first entry would give four.
        QCOMPARE(model->files()->length(), 2);
    }

    // With nothing but the user in the answer these events still come, while those for recording,
    // polls, results, screen capture, sound and video need their own data.
    void minimalAnswerRaisesTheFourAlways()
    {
        InitRoomCommand::applyRoomData(QVariantMap{{"currentUser", vo::toVariant(user("me", "Me"))}});
        QCOMPARE(g_events,
                 (QStringList{"ChangeState", "ResourceStatusChange", "LoadPresentation", "TogglePointer",
                              "RoomInitialized"}));
        // An answer without files must also empty the list: in a full run the test before this one
        // left two in it.
        QCOMPARE(DataLocator::getInstance()->files()->length(), 0);
    }

    // The server's presentation status reaches the file status as a whole number, even
    // when it is out of int's range or no number at all.
    void presentationStatusAsWholeNumber_data()
    {
        QTest::addColumn<QVariant>("sent");
        QTest::addColumn<int>("status");
        QTest::newRow("whole") << QVariant(2) << 2;
        // Cut toward zero; rounding would give -4.
        QTest::newRow("fraction cut") << QVariant(-3.7) << -3;
        QTest::newRow("numeric text") << QVariant("5") << 5;
        QTest::newRow("no number") << QVariant("x") << 0;
        // The key is in the map but holds an invalid QVariant, which must read as 0.
        QTest::newRow("missing") << QVariant() << 0;
        // Held at int's bound, here 2147483647. A plain cast of a double beyond int's range is
        // undefined behaviour in C++.
        QTest::newRow("too large") << QVariant(1e12) << std::numeric_limits<int>::max();
        QTest::newRow("too small") << QVariant(-1e12) << std::numeric_limits<int>::min();
    }

    void presentationStatusAsWholeNumber()
    {
        QFETCH(QVariant, sent);
        QFETCH(int, status);
        // Without this, a row whose event never came could pass on the status left by the row
        // before.
        g_resourceStatus = -1;
        InitRoomCommand::applyRoomData(
            QVariantMap{{"currentUser", vo::toVariant(user("me", "Me"))}, {"presentationStatus", sent}});
        QCOMPARE(g_resourceStatus, status);
    }

    // Managers and askers come first, then raised hands (emotion 1), then the others by name as
    // the device collates. The records are made so that each rule decides at least one place.
    void participantOrder()
    {
        DataLocator *model = DataLocator::getInstance();
        auto me = user("p1", "Вера");
        // The own record has the ID of slot p1 but another spelling of the name, "Вера" against
        // "вера". The checks further down tell from it which fields a sync carries over to the own
        // record.
        model->setUser(me);
        const QVariantMap data{
            {"m1", vo::toVariant(user("m1", "Юрий", true, false, 0, {"lector", "tutor"}))},
            {"m2", vo::toVariant(user("m2", "Фёдор", true, false, 0, {"tutor"}))},
            {"a1", vo::toVariant(user("a1", "Глеб", false, true))},
            {"p1", vo::toVariant(user("p1", "вера", false, true))},
            {"p2", vo::toVariant(user("p2", "Яков", false, false, 1))},
            {"p3", vo::toVariant(user("p3", "борис", false, false, 0))},
            {"p4", vo::toVariant(user("p4", "Борис", false, false, 0))},
            {"p5", vo::toVariant(user("p5", "Анна", false, false, 2))},
            {"p6", vo::toVariant(user("p6", "Örjan"))},
            {"p7", vo::toVariant(user("p7", "Zoe"))},
        };
        // The device collates as Swedish, where "Ö" follows "Z";
        // the application's own text locale, where it does not, is not the device's.
        QVERIFY(g_swedishDevice);
        // The name order below means something only if Qt took the LC_ALL set at start as the
        // system's locale.
        QCOMPARE(QLocale::system().name(), QStringLiteral("sv_SE"));
        // This default stays in force for the tests that follow, which is why they ask for
        // QLocale::system() where they need the device's collation.
        QLocale::setDefault(QLocale(QStringLiteral("ru_RU")));
        UsersSyncCommand::rebuild(data);
        const QStringList order = names(model->users());
        // Front: managers and askers in the reverse of the visiting order (map key order).
        QStringList front;
        // The keys come as a1, m1, m2, p1 and so on. Putting each match in front turns them round
        // to p1, m2, m1, a1, so the expected names are вера, Фёдор, Юрий, Глеб.
        for (const QString &key : data.keys()) {
            const UserPtr u = vo::cast<User>(data.value(key));
            if (u->isManager() || u->asking())
                front.prepend(u->username);
        }
        QCOMPARE(order.mid(0, 4), front);
        // The only one outside the front with emotion 1, and so ahead of names that sort before
        // this one.
        QCOMPARE(order.at(4), QStringLiteral("Яков"));
        // Анна has emotion 2 and is still placed by name like those with 0. "борис" and "Борис"
        // differ only in case and stand side by side.
        QCOMPARE(order.mid(5), (QStringList{"Zoe", "Örjan", "Анна", "борис", "Борис"}));
        // Фёдор is a manager as well but lacks the "lector" role, so the lecturers' list leaves
        // him out.
        QCOMPARE(names(model->lectors()), QStringList{"Юрий"});
        QVERIFY(me->asking()); // the own record follows its slot's asking only
        QCOMPARE(me->username, QStringLiteral("Вера"));
        // The lists hold the slot records themselves.
        QCOMPARE(vo::cast<User>(model->lectors()->itemAt(0)), vo::cast<User>(data.value("m1")));

        // A later sync: each list tells its views once, when it is complete.
        QSignalSpy resets(model->users(), &QAbstractItemModel::modelReset);
        QSignalSpy inserts(model->users(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removes(model->users(), &QAbstractItemModel::rowsRemoved);
        int lengthAtReset = -1;
        // Reads the length while the signal is being sent: a reset announced before the list was
        // filled would show views too few participants, and a check after the rebuild would not
        // notice.
        const QMetaObject::Connection atReset = connect(model->users(), &QAbstractItemModel::modelReset, this,
                                                        [&] { lengthAtReset = model->users()->length(); });
        UsersSyncCommand::rebuild(data);
        // The lambda refers to a local variable while the test object lives on, so the connection
        // has to end before this function returns.
        disconnect(atReset);
        QCOMPARE(resets.size(), 1);
        // No row-by-row notices beside the one reset: views would otherwise do the work of ten
        // participants again.
        QCOMPARE(inserts.size() + removes.size(), 0);
        // All ten slots, managers and lecturers included, are in the users list.
        QCOMPARE(lengthAtReset, 10);
    }

    // Keys in one buffer order names as the locale's collator does, also where their first
    // bytes tie, where one is empty and in the C locale's code-point order.
    void collationKeysOrderAsTheCollator_data()
    {
        QTest::addColumn<QString>("locale");
        // Many of the names are near ties: pairs that differ only in case or accent, long shared
        // beginnings, a NUL in the middle, and fifty equal letters before the first difference.
        const QStringList names{
            "",
            "a",
            "A",
            "ab",
            "a b",
            "Anna",
            "anna",
            "Anna B",
            "Émile",
            "Emile",
            "Zoe",
            "Örjan",
            "Ø",
            "Александрова Мария Петровна",
            "Александрова Мария Павловна",
            "Александрова Мария",
            "александрова мария петровна",
            "Ёлкин",
            "Елкин",
            "10",
            "9",
            QString("a") + QChar(0) + "b",
            QString(50, u'ж') + "a",
            QString(50, u'ж') + "b",
            QString(50, u'ж'),
        };
        QTest::addColumn<QStringList>("names");
        for (const char *locale : {"sv_SE", "ru_RU", "de_DE", "C"})
            QTest::newRow(locale) << QString::fromLatin1(locale) << names;
    }

    void collationKeysOrderAsTheCollator()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, names);
        const QLocale l(locale);
        QCollator collator(l);
        // Qt's collator is the reference. Case has to count in it, so that "anna" and "Anna" are
        // not equal.
        collator.setCaseSensitivity(Qt::CaseSensitive);
        const CollationKeys keys(l);
        // All keys write their bytes into this one buffer. Appending may move its data, so the
        // pointer for compare() is taken only when the last name is in.
        QByteArray buffer;
        std::vector<CollationKey> made;
        for (const QString &name : names)
            made.push_back(keys.append(name, buffer));
        // The two comparisons promise a sign but not the same magnitude, so both are brought to
        // -1, 0 or 1: 5 gives 1 - 0 = 1, and -3 gives 0 - 1 = -1.
        const auto sign = [](int c) { return (c > 0) - (c < 0); };
        // Every name meets every name, itself included and each pair both ways, 625 comparisons
        // for 25 names. So compare() must also give 0 for the same text and turn its sign when the
        // sides are swapped.
        for (qsizetype i = 0; i < names.size(); ++i) {
            for (qsizetype j = 0; j < names.size(); ++j) {
                const int expected = sign(collator.sortKey(names[i]).compare(collator.sortKey(names[j])));
                const int got = sign(compare(made[size_t(i)], made[size_t(j)], buffer.constData()));
                QVERIFY2(got == expected, qPrintable(names[i] + " vs " + names[j]));
            }
        }
    }

    // Sorting many keys at once gives the collator's order, equal names in their given order:
    // enough names share long beginnings that the sort reads past the keys' inline heads,
    // and some are equal, empty, shorter than a head or cut at a NUL.
    void sortedByKeyAsTheCollator_data()
    {
        QTest::addColumn<QString>("locale");
        for (const char *locale : {"sv_SE", "ru_RU", "de_DE", "C"})
            QTest::newRow(locale) << QString::fromLatin1(locale);
    }

    void sortedByKeyAsTheCollator()
    {
        QFETCH(QString, locale);
        const QStringList stems{"Александрова Мария Петровна",
                                "александрова мария",
                                "Anna Maria Svensson",
                                "Anna",
                                "anna",
                                "Örjan",
                                "Zoe",
                                "Émile",
                                "Emile",
                                "ж"};
        QStringList names;
        // Sixty rounds of five names make 300. Round 11 takes the second stem and adds it with "
        // 11", bare, and with a NUL and "11" after it, along with forty ж and "2" and an empty
        // name, as 11 % 11 is 0. A bare stem returns every ten rounds, which gives the equal
        // names.
        for (int i = 0; i < 60; ++i) {
            const QString &stem = stems.at(i % stems.size());
            names << stem + QStringLiteral(" %1").arg(i % 13) << stem
                  << QString(40, u'ж') + QString::number(i % 3)
                  << (i % 11 == 0 ? QString() : stem.left(i % 4)) << stem + QChar(0) + QString::number(i);
        }
        const QLocale l(locale);
        QCollator collator(l);
        collator.setCaseSensitivity(Qt::CaseSensitive);
        const CollationKeys keys(l);
        QByteArray buffer;
        std::vector<CollationKey> made;
        // Index for index with made and names, so one number means the same name in all three.
        std::vector<QCollatorSortKey> expectedKeys;
        for (const QString &name : names) {
            made.push_back(keys.append(name, buffer));
            expectedKeys.push_back(collator.sortKey(name));
        }
        std::vector<quint32> expected(size_t(names.size()));
        // Positions 0, 1, 2 and so on are sorted instead of the names, because sortedByKey()
        // returns positions too.
        std::iota(expected.begin(), expected.end(), 0u);
        // The sort has to be stable: with std::sort equal names could come out in another order,
        // and a right result of sortedByKey() would be reported as wrong.
        std::stable_sort(expected.begin(), expected.end(),
                         [&](quint32 a, quint32 b) { return expectedKeys[a].compare(expectedKeys[b]) < 0; });
        const std::vector<quint32> sorted = sortedByKey(made.data(), made.size(), buffer.constData());
        // Checked first, since the loop below reads expected at each index of sorted.
        QCOMPARE(sorted.size(), expected.size());
        for (size_t i = 0; i < sorted.size(); ++i)
            QVERIFY2(sorted[i] == expected[i],
                     qPrintable(QStringLiteral("at %1: %2 instead of %3")
                                    .arg(i)
                                    .arg(names[sorted[i]], names[expected[i]])));
    }

    // Keys as plain bytes sort as compare() orders them, zero bytes included: a key that ends
    // comes before one that goes on with a zero, at any depth, within a head or past it.
    void sortedByKeyAsTheBytes()
    {
        const QByteArray run(20, 'k');
        // Where the bytes hold zeros the length is given, because a QByteArray made from a bare
        // literal ends at the first zero. The pieces of run, 15, 16, 17, 20 and 40 bytes long,
        // have the same bytes as far as they go, so only their ends tell them apart.
        const QList<QByteArray> stems{"",
                                      QByteArray(1, '\0'),
                                      "x",
                                      QByteArray("x\0", 2),
                                      QByteArray("x\0\0", 3),
                                      QByteArray("x\0a", 3),
                                      "xa",
                                      "y",
                                      QByteArray("y\0", 2),
                                      QByteArray("y\0\0", 3),
                                      run,
                                      run + QByteArray(1, '\0'),
                                      run + QByteArray(2, '\0'),
                                      run + "\xff",
                                      run + run,
                                      run + run + QByteArray(1, '\0'),
                                      run.left(15),
                                      run.left(16),
                                      run.left(16) + QByteArray(1, '\0'),
                                      run.left(17)};
        QByteArray buffer;
        std::vector<CollationKey> made;
        // More copies of the stems than the sort compares one by one.
        for (int i = 0; i < 9; ++i) {
            for (qsizetype s = 0; s < stems.size(); ++s) {
                // With 20 stems, a step of 5 reaches four of them in a round, five times each:
                // round 0 takes stems 0, 5, 10 and 15. Rounds 0 to 4 together reach all twenty, so
                // the 180 keys hold each stem at least five times, with equal ones spread out.
                const QByteArray &stem = stems.at((s * 5 + i) % stems.size());
                // Where this stem's bytes will begin, so it has to be read before they are
                // appended.
                const auto at = quint32(buffer.size());
                buffer.append(stem);
                // The pointer is fetched anew for each key, as the append may have moved the
                // buffer's data.
                made.push_back(collationKeyAt(buffer.constData(), at, quint32(stem.size())));
            }
        }
        std::vector<quint32> expected(made.size());
        std::iota(expected.begin(), expected.end(), 0u);
        // compare() is itself the reference here; the test of single comparisons holds it against
        // the collator.
        std::stable_sort(expected.begin(), expected.end(), [&](quint32 a, quint32 b) {
            return compare(made[a], made[b], buffer.constData()) < 0;
        });
        const std::vector<quint32> sorted = sortedByKey(made.data(), made.size(), buffer.constData());
        // Positions are compared, not bytes, so equal stems must also keep the order in which they
        // were added.
        QCOMPARE(sorted, expected);
    }

    // The rebuilt order is the device collator's, raised hands first, and equal names keep
    // the visiting order; a room this large sorts many names at once.
    void rebuildSortsAsTheDeviceCollator()
    {
        const QStringList names{"Александрова Мария Петровна",
                                "Анна",
                                "Александрова Мария",
                                "",
                                "Александрова Мария Павловна",
                                "Анна",
                                "анна",
                                "",
                                "Zoe",
                                "Örjan"};
        QVariantMap data;
        // Two participants in three bear a name as it stands, so many are equal; where i divides
        // by 3 a number follows it. The hand is up (emotion 1) at multiples of 7 and where i % 5
        // is 1: participant 1 is "Анна" with a raised hand, participant 2 has emotion 2 and none.
        for (int i = 0; i < 120; ++i) {
            // Padded to three digits so that the map's key order is the order of i; unpadded,
            // "p10" would come before "p2".
            const QString id = QStringLiteral("p%1").arg(i, 3, 10, QLatin1Char('0'));
            const QString &name = names.at(i % names.size());
            data.insert(id,
                        vo::toVariant(user(id, i % 3 ? name : name + QStringLiteral(" %1").arg(i % 4), false,
                                           false, i % 7 == 0 ? 1 : i % 5)));
        }
        DataLocator::getInstance()->setUser(user("me", "Me"));
        UsersSyncCommand::rebuild(data);

        QCollator collator{QLocale::system()};
        collator.setCaseSensitivity(Qt::CaseSensitive);
        // Begins in key order, which is the visiting order, so the stable sort leaves equal names
        // as the rebuild must. There are no managers or askers, so hand and name alone decide.
        QStringList expected = data.keys();
        std::stable_sort(expected.begin(), expected.end(), [&](const QString &a, const QString &b) {
            const UserPtr ua = vo::cast<User>(data.value(a));
            const UserPtr ub = vo::cast<User>(data.value(b));
            if ((ua->emotion == 1) != (ub->emotion == 1))
                return ua->emotion == 1;
            return collator.sortKey(ua->username).compare(collator.sortKey(ub->username)) < 0;
        });
        // Ids are compared because names would not show whether two equal ones had changed places.
        QStringList ids;
        for (const QVariant &v : DataLocator::getInstance()->users()->toList())
            ids << vo::cast<User>(v)->ID;
        QCOMPARE(ids, expected);
    }

    // Changes of single slots move single participants, and the lists read as a rebuild
    // of the same data would: front as a set, lecturers as a set, the others in order.
    void slotChangesKeepTheOrder_data()
    {
        QTest::addColumn<QVariantMap>("changed"); // slot -> new record (null: deleted)
        QTest::addColumn<int>("notices");         // list changes the views see

        // Notices are summed over the users' and the lecturers' lists. A plain join or leave costs
        // one, a move to another place two, and a lecturer who joins or leaves also two, since
        // both lists change.
        QTest::newRow("joins among others") << QVariantMap{{"n1", vo::toVariant(user("n1", "Дарья"))}} << 1;
        QTest::newRow("joins first and last")
            << QVariantMap{{"n1", vo::toVariant(user("n1", "Ааа"))}, {"n2", vo::toVariant(user("n2", "Яяя"))}}
            << 2;
        QTest::newRow("renamed moves") << QVariantMap{{"p3", vo::toVariant(user("p3", "Эмма"))}} << 2;
        QTest::newRow("raises a hand")
            << QVariantMap{{"p5", vo::toVariant(user("p5", "Анна", false, false, 1))}} << 2;
        QTest::newRow("asks to speak")
            << QVariantMap{{"p4", vo::toVariant(user("p4", "Борис", false, true))}} << 2;
        QTest::newRow("new lecturer")
            << QVariantMap{{"m3", vo::toVariant(user("m3", "Олег", true, false, 0, {"lector"}))}} << 2;
        QTest::newRow("lecturer leaves") << QVariantMap{{"m1", QVariant()}} << 2;
        QTest::newRow("other leaves") << QVariantMap{{"p2", QVariant()}} << 1;
        // A slot nobody holds is no error: apply() still succeeds, and the views hear nothing.
        QTest::newRow("unknown leaves") << QVariantMap{{"zz", QVariant()}} << 0;
        // Both share their beginning with p6, who is already there: "Павловна" and "Петровна"
        // first differ at the 21st character, and the name without a patronymic goes ahead of
        // both.
        QTest::newRow("joins beside a long name")
            << QVariantMap{{"n1", vo::toVariant(user("n1", "Александрова Мария Павловна"))},
                           {"n2", vo::toVariant(user("n2", "Александрова Мария"))}}
            << 2;
        QTest::newRow("joins without a name") << QVariantMap{{"n1", vo::toVariant(user("n1", ""))}} << 1;
    }

    void slotChangesKeepTheOrder()
    {
        QFETCH(QVariantMap, changed);
        QFETCH(int, notices);
        DataLocator *model = DataLocator::getInstance();
        model->setUser(user("p1", "Вера"));
        QVariantMap data{
            {"m1", vo::toVariant(user("m1", "Юрий", true, false, 0, {"lector", "tutor"}))},
            {"a1", vo::toVariant(user("a1", "Глеб", false, true))},
            {"p1", vo::toVariant(user("p1", "вера"))},
            {"p2", vo::toVariant(user("p2", "Яков", false, false, 1))},
            {"p3", vo::toVariant(user("p3", "борис"))},
            {"p4", vo::toVariant(user("p4", "Борис"))},
            {"p5", vo::toVariant(user("p5", "Анна", false, false, 2))},
            {"p6", vo::toVariant(user("p6", "Александрова Мария Петровна"))},
        };
        // apply() takes up only lists that a rebuild has made, so the starting state has to come
        // from one.
        UsersSyncCommand::rebuild(data);
        QVariantList changeList;
        // A null record removes the slot and is reported as "delete"; any other is a "change",
        // whether the slot is new or known. data already holds the state after the changes when
        // apply() receives it.
        for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
            if (it.value().isNull())
                data.remove(it.key());
            else
                data.insert(it.key(), it.value());
            changeList.append(
                QVariantMap{{"code", it.value().isNull() ? "delete" : "change"}, {"name", it.key()}});
        }
        // Attached after the first rebuild, so that its notices are not counted.
        QSignalSpy userChanges(model->users(), &BindableList::collectionChanged);
        QSignalSpy lectorChanges(model->lectors(), &BindableList::collectionChanged);
        // true means the changes were taken one by one and the caller need not rebuild.
        QVERIFY(UsersSyncCommand::apply(data, changeList));
        QCOMPARE(userChanges.size() + lectorChanges.size(), notices);
        QVERIFY2(userChanges.size() + lectorChanges.size() == 0
                     || userChanges.first().at(0).value<CollectionChange>().kind != CollectionChange::Reset,
                 "a change of a few slots is no reset");
        const QStringList incremental = names(model->users());
        const QStringList incrementalLectors = names(model->lectors());

        // The same data sorted whole is the measure for the lists that the single changes
        // produced, which were copied just above.
        UsersSyncCommand::rebuild(data);
        const QStringList rebuilt = names(model->users());
        // Length of the part with managers and askers. They stand together at the beginning, so
        // the count stops at the first participant who is neither.
        int front = 0;
        for (const QVariant &v : model->users()->toList()) {
            const UserPtr u = vo::cast<User>(v);
            if (!u->isManager() && !u->asking())
                break;
            ++front;
        }
        QCOMPARE(incremental.size(), rebuilt.size());
        // Who comes to the front by a single change need not stand where a rebuild would put them,
        // so this part is compared in sorted copies. The rest must agree place for place.
        QStringList a = incremental.mid(0, front), b = rebuilt.mid(0, front);
        a.sort();
        b.sort();
        QCOMPARE(a, b);
        QCOMPARE(incremental.mid(front), rebuilt.mid(front));
        QStringList la = incrementalLectors, lb = names(model->lectors());
        la.sort();
        lb.sort();
        QCOMPARE(la, lb);
    }

    // A participant renamed over and over, one sync each, stays where a rebuild puts it.
    void manyRenamesKeepTheOrder()
    {
        DataLocator *model = DataLocator::getInstance();
        model->setUser(user("me", "Me"));
        QVariantMap data{{"p1", vo::toVariant(user("p1", "Вера"))},
                         {"p2", vo::toVariant(user("p2", "Яков"))},
                         {"p3", vo::toVariant(user("p3", "Борис"))}};
        UsersSyncCommand::rebuild(data);
        QCollator collator{QLocale::system()};
        collator.setCaseSensitivity(Qt::CaseSensitive);
        // The 37 names come round again and again, so the order also has to hold when a name seen
        // before returns.
        for (int i = 0; i < 500; ++i) {
            data.insert("p2", vo::toVariant(user("p2", QStringLiteral("Имя %1").arg(i % 37))));
            UsersSyncEvent sync(UsersSyncEvent::USERS_SYNC, data,
                                {QVariantMap{{"code", "change"}, {"name", "p2"}}});
            // Goes in through execute(), which falls back to a rebuild when apply() refuses; what
            // counts here is the list after each sync.
            UsersSyncCommand().execute(sync);
            QStringList sorted = names(model->users());
            // Nobody here is a manager, asks or has a hand up, so sorting the shown names once
            // more must change nothing.
            std::stable_sort(sorted.begin(), sorted.end(),
                             [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
            QCOMPARE(names(model->users()), sorted);
        }
        const QStringList incremental = names(model->users());
        UsersSyncCommand::rebuild(data);
        QCOMPARE(incremental, names(model->users()));
    }

    // A rebuild after slots came and went, and after a slot's name came as another string of
    // the same text, still finds every slot when it leaves.
    void slotsLeaveAfterARebuildOfOtherSlots()
    {
        DataLocator *model = DataLocator::getInstance();
        model->setUser(user("me", "Me"));
        QVariantMap data;
        // p4 becomes a manager, so one of the slots lies in the front and the others among the
        // names.
        for (const char *id : {"p1", "p2", "p3", "p4", "p5", "p6"})
            data.insert(id, vo::toVariant(user(id, QStringLiteral("Имя ") + id, id[1] == '4')));
        UsersSyncCommand::rebuild(data);
        // These changes go straight into data without an apply(), so the second rebuild meets a
        // different set of slots: two gone, n0 before all the others and p9 behind them.
        data.remove("p2");
        data.remove("p5");
        data.insert("n0", vo::toVariant(user("n0", "Анна")));
        data.insert("p9", vo::toVariant(user("p9", "Яков")));
        const QVariant p3 = data.take("p3");
        // The key returns as a string built anew from bytes: equal text in other memory. Finding
        // the slot by anything but its text would miss p3.
        data.insert(QString::fromUtf8(QByteArray("p3")), p3);
        UsersSyncCommand::rebuild(data);

        // keys() returns a list of its own, so data can shrink inside the loop. Six slots are left
        // to go: n0, p1, p3, p4, p6 and p9.
        for (const QString &slot : data.keys()) {
            data.remove(slot);
            QVERIFY(UsersSyncCommand::apply(data, {QVariantMap{{"code", "delete"}, {"name", slot}}}));
            // Falls from 5 to 0. For n0 and p9, whose names are not made from their slot, this is
            // the check that they left.
            QCOMPARE(model->users()->length(), data.size());
            QVERIFY2(!names(model->users()).contains(QStringLiteral("Имя ") + slot), qPrintable(slot));
        }
    }

    // A clear, or lists the order did not build, are rebuilt whole.
    void rebuildWhenTheChangesCannotBeApplied()
    {
        DataLocator *model = DataLocator::getInstance();
        const QVariantMap data{{"p1", vo::toVariant(user("p1", "Вера"))}};
        UsersSyncCommand::rebuild(data);
        // A clear names no single slot to change, so apply() returns false and leaves the work to
        // a rebuild.
        QVERIFY(!UsersSyncCommand::apply(data, {QVariantMap{{"code", "clear"}}}));
        // An empty list takes the place of the rebuilt one, so what the rebuild left behind no
        // longer describes the model. A change to p1 must now be refused, although data is the
        // same.
        model->setUsers(new BindableList);
        QVERIFY(!UsersSyncCommand::apply(data, {QVariantMap{{"code", "change"}, {"name", "p1"}}}));
        UsersSyncEvent sync(UsersSyncEvent::USERS_SYNC, data,
                            {QVariantMap{{"code", "change"}, {"name", "p1"}}});
        // Receives the change that apply() has just refused and has to rebuild from data, which
        // brings Вера into the new list.
        UsersSyncCommand().execute(sync);
        QCOMPARE(names(model->users()), QStringList{"Вера"});
    }
};

// Builds a QCoreApplication, with no window system needed. g_swedishDevice is initialised before
// main() starts, and so before that object exists.
QTEST_GUILESS_MAIN(TestRoomEntry)
#include "tst_roomentry.moc"
