#include "framework/BindableList.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

class Item : public QObject
{
    Q_OBJECT
};

class Base : public QObject, public QEnableSharedFromThis<Base>
{
    Q_OBJECT
};

class Derived : public Base
{
    Q_OBJECT
};

class TestBindableList : public QObject
{
    Q_OBJECT

    static QList<CollectionChange> changes(const QSignalSpy &spy)
    {
        QList<CollectionChange> out;
        for (const auto &args : spy)
            out << args.at(0).value<CollectionChange>();
        return out;
    }

private slots:
    void initTestCase() { qRegisterMetaType<CollectionChange>(); }

    void changesCarryPositionsAndItems()
    {
        BindableList list;
        QSignalSpy spy(&list, &BindableList::collectionChanged);
        QSignalSpy rows(&list, &QAbstractItemModel::rowsInserted);
        list.addItem("a");
        list.addItem("c");
        list.addItemAt("b", 1);
        QCOMPARE(list.toList(), (QVariantList{"a", "b", "c"}));
        QCOMPARE(list.setItemAt("B", 1), QVariant("b"));
        list.itemUpdated(2);
        QCOMPARE(list.removeItemAt(0), QVariant("a"));
        list.removeAll();

        const auto c = changes(spy);
        QCOMPARE(c.size(), 7);
        QCOMPARE(c[2].kind, CollectionChange::Add);
        QCOMPARE(c[2].location, 1);
        QCOMPARE(c[3].kind, CollectionChange::Replace);
        QCOMPARE(c[3].items, QVariantList{"B"});
        QCOMPARE(c[3].oldItems, QVariantList{"b"});
        QCOMPARE(c[4].kind, CollectionChange::Update);
        QCOMPARE(c[4].items, QVariantList{"c"});
        QCOMPARE(c[5].kind, CollectionChange::Remove);
        QCOMPARE(c[5].location, 0);
        QCOMPARE(c[6].kind, CollectionChange::Reset);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(list.length(), 0);
    }

    // Whole-list changes tell bindings of "length" exactly when it differs, with the new
    // value readable inside the notice, also when the notices were held back.
    void wholeListChangesNotifyTheLength_data()
    {
        QTest::addColumn<QVariantList>("initial");
        QTest::addColumn<bool>("removeAll"); // else setSource(items)
        QTest::addColumn<QVariantList>("items");
        QTest::addColumn<bool>("held");
        QTest::addColumn<QList<int>>("lengths"); // as read in each lengthChanged

        const QVariantList none;
        QTest::newRow("set longer") << QVariantList{"a"} << false << QVariantList{"a", "b", "c"} << false
                                    << QList<int>{3};
        QTest::newRow("set shorter") << QVariantList{"a", "b"} << false << QVariantList{"c"} << false
                                     << QList<int>{1};
        QTest::newRow("set same length")
            << QVariantList{"a", "b"} << false << QVariantList{"c", "d"} << false << QList<int>{};
        QTest::newRow("set empty") << QVariantList{"a"} << false << none << false << QList<int>{0};
        QTest::newRow("remove all") << QVariantList{"a", "b"} << true << none << false << QList<int>{0};
        QTest::newRow("remove all of nothing") << none << true << none << false << QList<int>{};
        QTest::newRow("held set longer")
            << QVariantList{"a"} << false << QVariantList{"a", "b"} << true << QList<int>{2};
        QTest::newRow("held set same length")
            << QVariantList{"a"} << false << QVariantList{"b"} << true << QList<int>{};
        QTest::newRow("held remove all") << QVariantList{"a", "b"} << true << none << true << QList<int>{0};
    }

    void wholeListChangesNotifyTheLength()
    {
        QFETCH(QVariantList, initial);
        QFETCH(bool, removeAll);
        QFETCH(QVariantList, items);
        QFETCH(bool, held);
        QFETCH(QList<int>, lengths);
        BindableList list(initial);
        QList<int> seen;
        connect(&list, &BindableList::lengthChanged, &list, [&] { seen << list.property("length").toInt(); });
        if (held)
            list.disableAutoUpdate();
        if (removeAll)
            list.removeAll();
        else
            list.setSource(items);
        if (held) {
            QCOMPARE(seen, QList<int>{});
            list.enableAutoUpdate(BindableList::Release::AsReset);
        }
        QCOMPARE(seen, lengths);
        QCOMPARE(list.length(), removeAll ? 0 : int(items.size()));
    }

    void outOfRangeChangesAreIgnored()
    {
        BindableList list(QVariantList{"x"});
        QSignalSpy spy(&list, &BindableList::collectionChanged);
        QVERIFY(!list.removeItemAt(3).isValid());
        QVERIFY(!list.setItemAt("y", -1).isValid());
        list.itemUpdated(1);
        QCOMPARE(spy.size(), 0);
    }

    void heldNoticesAreReleasedAsChangesOrAsOneReset_data()
    {
        QTest::addColumn<bool>("asReset");
        QTest::addColumn<bool>("replaced"); // the list is set anew inside the hold
        QTest::newRow("as changes") << false << false;
        QTest::newRow("as reset") << true << false;
        QTest::newRow("replaced, as changes") << false << true;
        QTest::newRow("replaced, as reset") << true << true;
    }

    // Views see the list as it was until the notices are released, then each held insert,
    // removal and change where it happened, as rows (one model reset only where the list was
    // replaced), with the rows they read at each step being the list at that step.
    void heldNoticesAreReleasedAsChangesOrAsOneReset()
    {
        QFETCH(bool, asReset);
        QFETCH(bool, replaced);
        BindableList list(QVariantList{"x"});
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy spy(&list, &BindableList::collectionChanged);
        QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
        QStringList seen;
        const auto rows = [&list] {
            QStringList out;
            for (int i = 0; i < list.rowCount(); ++i)
                out << list.data(list.index(i), BindableList::ModelDataRole).toString();
            return out.join(',');
        };
        connect(&list, &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex &, int first) {
            seen << QStringLiteral("+%1 %2").arg(first).arg(rows());
        });
        connect(&list, &QAbstractItemModel::rowsRemoved, this, [&](const QModelIndex &, int first) {
            seen << QStringLiteral("-%1 %2").arg(first).arg(rows());
        });
        connect(&list, &QAbstractItemModel::dataChanged, this,
                [&](const QModelIndex &at) { seen << QStringLiteral("=%1 %2").arg(at.row()).arg(rows()); });
        list.disableAutoUpdate();
        list.addItem("a");
        list.addItemAt("b", 0);
        list.removeItemAt(1);
        list.setItemAt("c", 1);
        list.itemUpdated(0);
        if (replaced)
            list.setSource({"d"});
        QCOMPARE(spy.size(), 0);
        QCOMPARE(list.length(), replaced ? 1 : 2);
        if (!replaced)
            QCOMPARE(rows(), QStringLiteral("x"));
        list.enableAutoUpdate(asReset ? BindableList::Release::AsReset : BindableList::Release::AsChanges);
        const auto c = changes(spy);
        if (asReset) {
            QCOMPARE(c.size(), 1);
            QCOMPARE(c[0].kind, CollectionChange::Reset);
        } else {
            QCOMPARE(c.size(), replaced ? 6 : 5);
            QCOMPARE(c[2].kind, CollectionChange::Remove);
        }
        if (replaced) {
            QCOMPARE(resets.size(), 1);
            QCOMPARE(seen, QStringList{});
            QCOMPARE(rows(), QStringLiteral("d"));
        } else {
            QCOMPARE(resets.size(), 0);
            QCOMPARE(seen, (QStringList{"+1 x,a", "+0 b,x,a", "-1 b,a", "=1 b,c", "=0 b,c"}));
        }
    }

    // A burst of held changes (a sync carrying a whole room) reaches views as one reset, not
    // as thousands of row signals; the notices are still released one by one.
    void aBurstOfHeldChangesReachesViewsAsOneReset()
    {
        BindableList list(QVariantList{"x"});
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy spy(&list, &BindableList::collectionChanged);
        QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&list, &QAbstractItemModel::rowsInserted);
        constexpr int burst = 5000;
        list.disableAutoUpdate();
        for (int i = 0; i < burst; ++i)
            list.addItemAt(i, i % 2 ? 0 : list.length());
        QCOMPARE(list.rowCount(), 1);
        list.enableAutoUpdate();
        QCOMPARE(resets.size(), 1);
        QCOMPARE(inserts.size(), 0);
        QCOMPARE(spy.size(), burst);
        QCOMPARE(list.rowCount(), burst + 1);
        QCOMPARE(list.data(list.index(0), BindableList::ModelDataRole).toInt(), burst - 1);
    }

    void nestedHoldReleasesOnTheOutermost()
    {
        BindableList list;
        QSignalSpy spy(&list, &BindableList::collectionChanged);
        list.disableAutoUpdate();
        list.disableAutoUpdate();
        list.addItem(1);
        list.enableAutoUpdate();
        QCOMPARE(spy.size(), 0);
        list.enableAutoUpdate();
        QCOMPARE(spy.size(), 1);
    }

    void recordsCompareByIdentityAndReachQmlAsObjects()
    {
        auto a = QSharedPointer<Item>::create();
        auto b = QSharedPointer<Item>::create();
        BindableList list(QVariantList{QVariant::fromValue(a), QVariant::fromValue(b)});
        QCOMPARE(list.indexOf(QVariant::fromValue(b)), 1);
        QCOMPARE(list.indexOf(QVariant::fromValue(QSharedPointer<Item>::create())), -1);
        QCOMPARE(list.at<Item>(0), a);
        const QVariant shown = list.data(list.index(1), BindableList::ModelDataRole);
        QCOMPARE(shown.value<QObject *>(), b.data());
    }

    void itemsHeldByBasePointerReadAsTheirType()
    {
        auto d = QSharedPointer<Derived>::create();
        BindableList list(QVariantList{QVariant::fromValue(qSharedPointerCast<Base>(d)),
                                       QVariant::fromValue(QSharedPointer<Base>::create()),
                                       QVariant("text")});
        QCOMPARE(list.at<Derived>(0), d);
        QCOMPARE(list.at<Base>(0), qSharedPointerCast<Base>(d));
        QVERIFY(list.at<Derived>(1).isNull());
        QVERIFY(list.at<Derived>(2).isNull());
        QVERIFY(list.at<Derived>(5).isNull());
    }

    // A long list changed in its middle many times reads, notifies and joins as a plain list
    // changed the same way would.
    void longListChangedInItsMiddle()
    {
        BindableList list;
        QVariantList plain;
        for (int i = 0; i < 5000; ++i)
            plain.append(i);
        list.setSource(plain);
        QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
        QRandomGenerator rng(7);
        int next = 5000;
        for (int step = 0; step < 20000; ++step) {
            const int n = int(plain.size());
            switch (rng.bounded(4)) {
            case 0:
            case 1: {
                const int at = int(rng.bounded(n + 1));
                plain.insert(at, next);
                list.addItemAt(next++, at);
                break;
            }
            case 2: {
                if (n == 0)
                    break;
                const int at = int(rng.bounded(n));
                QCOMPARE(list.removeItemAt(at), plain.takeAt(at));
                break;
            }
            default: {
                if (n == 0)
                    break;
                const int at = int(rng.bounded(n));
                QCOMPARE(list.setItemAt(-step, at), plain.at(at));
                plain[at] = -step;
            }
            }
            if (step % 997 == 0) {
                QCOMPARE(list.length(), int(plain.size()));
                for (int i = 0; i < plain.size(); ++i)
                    QCOMPARE(list.data(list.index(i), BindableList::ModelDataRole), plain.at(i));
                QCOMPARE(list.indexOf(plain.last()), int(plain.size()) - 1);
            }
            if (step % 4999 == 0)
                QCOMPARE(list.toList(), plain); // joined, and split again by the next change
        }
        QCOMPARE(list.toList(), plain);
        QCOMPARE(list.itemAt(-1), QVariant());
        QCOMPARE(list.itemAt(list.length()), QVariant());
        QVERIFY(inserted.size() > 0);
        list.removeAll();
        QCOMPARE(list.length(), 0);
        list.addItemAt(1, 0);
        QCOMPARE(list.toList(), QVariantList{1});
    }
};

QTEST_GUILESS_MAIN(TestBindableList)
#include "tst_bindablelist.moc"
