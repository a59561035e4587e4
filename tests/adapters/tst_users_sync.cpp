// The participant lists after each sync of a sequence are what the order rule makes of the
// data, whichever way the command took: the changed slots only, or the whole data.
#include "commands/application/UsersSyncCommand.h"
#include "events/UsersSyncEvent.h"
#include "framework/BindableList.h"
#include "model/DataLocator.h"
#include "vo/User.h"

#include "UserRecords.h"

#include <QCollator>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <optional>

namespace {
// The device collates as Russian: set before the application reads its locale.
const bool g_russianDevice = qputenv("LC_ALL", "ru_RU.UTF-8");

DataLocator *model() { return DataLocator::getInstance(); }

UserPtr lector(const QString &id, const QString &name)
{
    return user(id, name, true, false, 0, {QStringLiteral("lector")});
}

// One shared-object update: slots set (an invalid value removes the slot), the change list
// it reports, and who sends it.
struct Sync
{
    enum Source { None, A, B };
    Sync(const QList<QPair<QString, QVariant>> &values = {}, const QVariantList &changes = {},
         Source from = A)
        : slotValues(values)
        , changeList(changes)
        , source(from)
    {}
    QList<QPair<QString, QVariant>> slotValues;
    QVariantList changeList; // empty: one "change" per slot set, "delete" per slot removed
    Source source = A;
    bool clearFirst = false;
    bool newOwnRecord = false; // the model's user is replaced (as room entry does) before it
    bool check = true;         // the lists are compared with the rule after it
};
using Syncs = QList<Sync>;

QVariant slot(const UserPtr &u) { return vo::toVariant(u); }
QVariantMap change(const QString &name, const char *code = "change")
{
    return {{QStringLiteral("code"), QString::fromLatin1(code)}, {QStringLiteral("name"), name}};
}

// The order rule itself, with the device's collator: managers and askers first in the reverse of
// the visiting order, then raised hands and everybody else by name, equal names in visiting order.
struct Expected
{
    QList<const QObject *> users;
    QList<const QObject *> lectors;
    std::optional<bool> ownAsking;
};
Expected expected(const QVariantMap &data, const UserPtr &own)
{
    Expected e;
    QList<UserPtr> others;
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        const UserPtr u = vo::cast<User>(it.value());
        if (!u)
            continue;
        if (own && u->ID == own->ID)
            e.ownAsking = u->asking();
        if (u->isManager() || u->asking()) {
            e.users.prepend(u.data());
            if (u->isManager() && u->roles.contains(QStringLiteral("lector")))
                e.lectors.append(u.data());
        } else {
            others.append(u);
        }
    }
    QCollator collator{QLocale::system()};
    collator.setCaseSensitivity(Qt::CaseSensitive);
    std::stable_sort(others.begin(), others.end(), [&](const UserPtr &a, const UserPtr &b) {
        if ((a->emotion == 1) != (b->emotion == 1))
            return a->emotion == 1;
        return collator.compare(a->username, b->username) < 0;
    });
    for (const UserPtr &u : others)
        e.users.append(u.data());
    return e;
}

QList<const QObject *> entries(const BindableList *list)
{
    QList<const QObject *> out;
    for (const QVariant &v : list->toList())
        out.append(vo::cast<User>(v).data());
    return out;
}

QString describe(const QList<const QObject *> &list)
{
    QStringList names;
    for (const QObject *o : list)
        names << static_cast<const User *>(o)->ID;
    return names.join(' ');
}

} // namespace

Q_DECLARE_METATYPE(Syncs)

class TestUsersSync : public QObject
{
    Q_OBJECT

    QObject sourceA, sourceB;

    const QObject *sourceOf(Sync::Source s) const
    {
        return s == Sync::A ? &sourceA : s == Sync::B ? &sourceB : nullptr;
    }

private slots:
    void sequencesEndAsARebuildFromTheData_data()
    {
        QTest::addColumn<Syncs>("syncs");
        const Sync room{{{"p1", slot(user("p1", "Вера"))},
                         {"p2", slot(user("p2", "Борис"))},
                         {"p3", slot(user("p3", "Анна"))},
                         {"m1", slot(lector("m1", "Юрий"))}}};

        // A shared object joined again gives its data anew: only p1, and one change for it.
        Sync rejoin{{{"p2", {}}, {"p3", {}}, {"m1", {}}}, {change("p1")}};
        QTest::newRow("re-join without clear") << Syncs{room, rejoin};
        rejoin.source = Sync::B;
        QTest::newRow("re-join of another shared object") << Syncs{room, rejoin};
        Sync rejoinSame{{{"p3", {}}, {"p9", slot(user("p9", "Яков"))}}, {change("p1"), change("p2")}};
        rejoinSame.source = Sync::B;
        QTest::newRow("another shared object with as many slots") << Syncs{room, rejoinSame};

        Sync cleared{{{"p1", slot(user("p1", "Вера"))}}, {QVariantMap{{"code", "clear"}}, change("p1")}};
        cleared.clearFirst = true;
        QTest::newRow("clear then change") << Syncs{room, cleared};
        Sync clearOnly{{}, {QVariantMap{{"code", "clear"}}}};
        clearOnly.clearFirst = true;
        QTest::newRow("clear, then a change in the next sync")
            << Syncs{room, clearOnly, Sync{{{"p4", slot(user("p4", "Глеб"))}}}};

        QTest::newRow("changes naming slots that are gone")
            << Syncs{room, Sync{{{"p2", {}}}, {change("p2"), change("p9"), change("p2", "delete")}}};
        QTest::newRow("a slot named twice")
            << Syncs{room, Sync{{{"p2", slot(user("p2", "Ярослав"))}}, {change("p2"), change("p2")}}};

        QTest::newRow("managers and askers in the reverse of the slots' order")
            << Syncs{room,
                     Sync{{{"m0", slot(lector("m0", "Ольга"))}}},
                     Sync{{{"m5", slot(lector("m5", "Пётр"))}}},
                     Sync{{{"a2", slot(user("a2", "Ася", false, true))}}},
                     Sync{{{"p3", slot(user("p3", "Анна", false, true))}}},
                     Sync{{{"m1", {}}}}};
        QTest::newRow("equal names in the order of their slots")
            << Syncs{Sync{{{"p1", slot(user("p1", "Анна"))}, {"p5", slot(user("p5", "Анна"))}}},
                     Sync{{{"p3", slot(user("p3", "Анна"))}}},
                     Sync{{{"p0", slot(user("p0", "Анна"))}}},
                     Sync{{{"p9", slot(user("p9", "Анна", false, false, 1))}}},
                     Sync{{{"p4", slot(user("p4", "анна"))}}},
                     Sync{{{"p3", {}}}}};
        QTest::newRow("a slot that holds no participant")
            << Syncs{room, Sync{{{"x", QVariant(5)}}}, Sync{{{"x", slot(user("x", "Ксения"))}}},
                     Sync{{{"x", QVariant(QStringLiteral("?"))}}}, Sync{{{"x", {}}}}};

        // The own user is "me"; room entry replaces the record the client built.
        Sync own{{{"me", slot(user("me", "Я", false, true))}}};
        Sync entered{{{"p2", slot(user("p2", "Борис Б."))}}};
        entered.newOwnRecord = true;
        QTest::newRow("own asking after the own record was replaced") << Syncs{room, own, entered};
        QTest::newRow("own slot changes")
            << Syncs{room, own, Sync{{{"me", slot(user("me", "Я"))}}}, Sync{{{"me", {}}}}};
        // Long enough that the lists keep their entries in pieces: joins in no order of
        // names, some leaving again, then a manager and a raised hand among them.
        Syncs filling{room};
        for (int i = 0; i < 3000; ++i) {
            const QString id = QStringLiteral("u%1").arg((i * 7919) % 3000, 4, 10, QLatin1Char('0'));
            // The first half each before all others, so that one piece of the list outgrows
            // its bound; then names in no order.
            const QString name = i < 1500 ? QStringLiteral("Б%1").arg(9999 - i)
                                          : QStringLiteral("Имя %1").arg((i * 31) % 997);
            Sync join{{{id, slot(user(id, name))}}};
            join.check = i % 500 == 499;
            filling.append(join);
            if (i % 7 == 3) {
                Sync leave{{{QStringLiteral("u%1").arg((i * 13) % 3000, 4, 10, QLatin1Char('0')), {}}}};
                leave.check = false;
                filling.append(leave);
            }
        }
        filling.append(Sync{{{"u0100", slot(lector("u0100", "Имя 5"))}}});
        filling.append(Sync{{{"u0200", slot(user("u0200", "Имя 5", false, false, 1))}}});
        QTest::newRow("a room filling one by one") << filling;
        QTest::newRow("syncs nobody sent")
            << Syncs{Sync{room.slotValues, {}, Sync::None}, Sync{{{"p2", {}}}, {}, Sync::None},
                     Sync{{{"p1", {}}}, {change("p3")}, Sync::None}};
    }

    // After every sync: the lists hold what the rule makes of the data, the own asking is the
    // own slot's, and neither list told a view anything before both were complete.
    void sequencesEndAsARebuildFromTheData()
    {
        QFETCH(Syncs, syncs);
        model()->setUser(user("me", "Я"));
        model()->setUsers(new BindableList);
        model()->setLectors(new BindableList);
        QVariantMap data;
        for (int step = 0; step < syncs.size(); ++step) {
            const Sync &s = syncs.at(step);
            if (s.newOwnRecord)
                model()->setUser(user("me", "Я"));
            if (s.clearFirst)
                data.clear();
            QVariantList changeList = s.changeList;
            for (const auto &[name, value] : s.slotValues) {
                if (value.isValid())
                    data.insert(name, value);
                else
                    data.remove(name);
                if (s.changeList.isEmpty())
                    changeList.append(change(name, value.isValid() ? "change" : "delete"));
            }
            if (!s.check) {
                UsersSyncEvent sync(UsersSyncEvent::USERS_SYNC, data, changeList, sourceOf(s.source));
                UsersSyncCommand().execute(sync);
                continue;
            }
            const Expected want = expected(data, model()->user());
            bool toldEarly = false;
            QObject watch;
            for (BindableList *list : {model()->users(), model()->lectors()}) {
                const auto check = [&] {
                    toldEarly |= entries(model()->users()) != want.users
                        || entries(model()->lectors()) != want.lectors;
                };
                connect(list, &BindableList::collectionChanged, &watch, check);
                connect(list, &QAbstractItemModel::rowsInserted, &watch, check);
                connect(list, &QAbstractItemModel::rowsRemoved, &watch, check);
                connect(list, &QAbstractItemModel::modelReset, &watch, check);
            }
            const bool askingBefore = model()->user()->asking();

            UsersSyncEvent sync(UsersSyncEvent::USERS_SYNC, data, changeList, sourceOf(s.source));
            UsersSyncCommand().execute(sync);

            const QString at = QStringLiteral("after sync %1").arg(step);
            QVERIFY2(entries(model()->users()) == want.users,
                     qPrintable(at + ": " + describe(entries(model()->users())) + " instead of "
                                + describe(want.users)));
            QVERIFY2(entries(model()->lectors()) == want.lectors,
                     qPrintable(at + ": " + describe(entries(model()->lectors())) + " instead of "
                                + describe(want.lectors)));
            QCOMPARE(model()->user()->asking(), want.ownAsking.value_or(askingBefore));
            QVERIFY2(!toldEarly, qPrintable(at + ": a list told its views before both were complete"));
        }
        // And the rebuild agrees with the rule.
        const Expected want = expected(data, model()->user());
        UsersSyncCommand::rebuild(data);
        QVERIFY(entries(model()->users()) == want.users);
        QVERIFY(entries(model()->lectors()) == want.lectors);
    }

    // A view of a long participants list sees each join as one row inserted where the
    // participant stands, never a reset that would rebuild its delegates.
    void joinsReachAViewAsInsertedRows()
    {
        model()->setUser(user("me", "Я"));
        model()->setUsers(new BindableList);
        model()->setLectors(new BindableList);
        QVariantMap data;
        for (int i = 0; i < 2100; ++i)
            data.insert(
                QStringLiteral("u%1").arg(i),
                slot(user(QStringLiteral("u%1").arg(i), QStringLiteral("Имя %1").arg(i * 7919 % 2100))));
        UsersSyncEvent first(UsersSyncEvent::USERS_SYNC, data, {}, &sourceA);
        UsersSyncCommand().execute(first);
        BindableList *users = model()->users();
        QCOMPARE(users->length(), 2100);
        QList<int> counts; // the rows a view counts before and after each insert
        const auto count = [&] { counts << users->rowCount(); };
        connect(users, &QAbstractItemModel::rowsAboutToBeInserted, this, count);
        connect(users, &QAbstractItemModel::rowsInserted, this, count);
        QSignalSpy resets(users, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(users, &QAbstractItemModel::rowsInserted);
        for (const QString name : {"Анна", "Яна", "Имя 1050", "Борис", "Имя 0"}) {
            const QString id = QStringLiteral("j") + name;
            const UserPtr joining = user(id, name);
            data.insert(id, slot(joining));
            UsersSyncEvent sync(UsersSyncEvent::USERS_SYNC, data, {change(id)}, &sourceA);
            UsersSyncCommand().execute(sync);
            QCOMPARE(resets.size(), 0);
            QCOMPARE(inserted.size(), 1);
            QCOMPARE(counts, (QList<int>{users->length() - 1, users->length()}));
            counts.clear();
            const int row = inserted.takeFirst().at(1).toInt();
            QCOMPARE(users->data(users->index(row), BindableList::ModelDataRole).value<QObject *>(),
                     joining.data());
        }
        QVERIFY(entries(users) == expected(data, model()->user()).users);
    }
};

QTEST_GUILESS_MAIN(TestUsersSync)
#include "tst_users_sync.moc"
