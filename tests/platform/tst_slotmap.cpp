/*
 * Puts a SlotMap through the same changes as a QVariantMap and expects the same answers, the
 * QVariantMap being the measure of what is right. The random case compares single results at each
 * step, and compareWith() checks size, contents, order and lookup at intervals and at the end. The
 * last case checks that copies do not affect each other and that equality ignores the order of
 * insertion.
 */
#include "support/SlotMap.h"

#include <QRandomGenerator>
#include <QTest>

using support::SlotMap;

namespace {

// The returned map hides order and repeated names, so a caller that cares about them passes a
// list, which gets each name as it is met.
QVariantMap visited(const SlotMap &table, QStringList *order = nullptr)
{
    QVariantMap map;
    for (const SlotMap::Slot &slot : table) {
        map.insert(slot.name, slot.value);
        if (order)
            order->append(slot.name);
    }
    return map;
}

// Finds, visits and counts what a QVariantMap holds after the same changes.
void compareWith(const SlotMap &table, const QVariantMap &model)
{
    QCOMPARE(table.size(), model.size());
    QStringList order;
    QCOMPARE(visited(table, &order), model);
    // QVariantMap keeps its keys sorted, so the table has to be walked in QString order; a name
    // held twice would make this list longer.
    QCOMPARE(order, model.keys());
    for (auto it = model.constBegin(); it != model.constEnd(); ++it) {
        const SlotMap::Slot *slot = table.find(it.key());
        QVERIFY2(slot, qPrintable(it.key()));
        QCOMPARE(slot->name, it.key());
        QCOMPARE(slot->value, it.value());
    }
}

} // namespace

class TestSlotMap : public QObject
{
    Q_OBJECT

private slots:
    // Names that tie in their first code units, are shorter than that, empty, hold a NUL or
    // lie outside the basic plane; few of them, so that table come and go again and again.
    void changesAsAMapWould_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("changes");
        QStringList ids;
        // The multiplier is odd, so the products differ for all i modulo 2^32: 0 gives
        // "u00000000", 1 gives "u9e3779b1". The names are distinct but arrive in no sorted order.
        for (int i = 0; i < 3000; ++i)
            ids.append(QStringLiteral("u%1").arg(quint32(i) * 2654435761u, 8, 16, QLatin1Char('0')));
        QTest::newRow("ids") << ids << 20000;
        // QString orders by UTF-16 code unit: U+1F600 starts with 0xD83D and so sorts before
        // U+FFFF, although its code point is larger.
        QStringList tricky = {QString(),
                              QStringLiteral("a"),
                              QStringLiteral("ab"),
                              QStringLiteral("abc"),
                              QStringLiteral("abcd"),
                              QStringLiteral("abcde"),
                              QStringLiteral("abcdf"),
                              QStringLiteral("abc") + QChar(0),
                              QStringLiteral("abc") + QChar(0) + QStringLiteral("x"),
                              QStringLiteral("Б"),
                              QStringLiteral("b"),
                              QString::fromUcs4(U"\U0001F600x"),
                              QString::fromUcs4(U"\U0001F600"),
                              QStringLiteral("\uffff")};
        for (int i = 0; i < 40; ++i)
            tricky.append(QStringLiteral("abcd%1").arg(i));
        QTest::newRow("tied and short names") << tricky << 5000;
    }
    void changesAsAMapWould()
    {
        QFETCH(QStringList, names);
        QFETCH(int, changes);
        // A fixed seed makes each run repeat the same steps, so a failure can be reproduced.
        QRandomGenerator rng(11);
        SlotMap table;
        QVariantMap model;
        for (int step = 0; step < changes; ++step) {
            const QString &name = names.at(int(rng.bounded(qsizetype(names.size()))));
            // Mostly new or changed table, so that the table grows, with removals in between.
            switch (rng.bounded(5)) {
            case 0:
            case 1:
            case 2:
                // exchange() stores the new value and returns the former one, or an invalid
                // QVariant for a new name, which is what model.value() gives before the insert.
                QCOMPARE(table.exchange(name, step), model.value(name));
                model.insert(name, step);
                break;
            case 3:
                QCOMPARE(table.take(name), model.take(name));
                break;
            default:
                QCOMPARE(table.contains(name), model.contains(name));
                QCOMPARE(table.value(name), model.value(name));
            }
            // A full comparison walks the whole table, so it is made at steps 0, 1999, 3998 and so
            // on.
            if (step % 1999 == 0)
                compareWith(table, model);
        }
        compareWith(table, model);
        // Emptied from the smallest name up, which takes the first slot of the table each time.
        while (!model.isEmpty()) {
            const QString name = model.firstKey();
            QCOMPARE(table.take(name), model.take(name));
        }
        compareWith(table, model);
        // An emptied table must answer a take() with an invalid value and accept new names again.
        QCOMPARE(table.take(names.first()), QVariant());
        table.insert(names.first(), 1);
        compareWith(table, {{names.first(), 1}});
    }

    // A copy keeps what it held while the original changes, and the other way round.
    void copiesKeepTheirSlots()
    {
        SlotMap table(QVariantMap{{"b", 2}, {"a", 1}, {"c", 3}});
        const SlotMap before = table;
        QCOMPARE(visited(before).keys(), (QStringList{"a", "b", "c"}));
        table.insert("a", 10);
        table.insert("d", 4);
        QCOMPARE(table.take("b"), QVariant(2));
        QCOMPARE(before.toMap(), (QVariantMap{{"a", 1}, {"b", 2}, {"c", 3}}));
        QCOMPARE(table.toMap(), (QVariantMap{{"a", 10}, {"c", 3}, {"d", 4}}));
        QVERIFY(before != table);

        // A copy of a copy: clearing it must leave `before` with its three slots.
        SlotMap copy = before;
        copy.clear();
        QVERIFY(copy.isEmpty());
        QCOMPARE(copy.find("a"), nullptr);
        QCOMPARE(before.size(), 3);
        QVERIFY(before == SlotMap(QVariantMap{{"c", 3}, {"b", 2}, {"a", 1}}));
    }
};

QTEST_GUILESS_MAIN(TestSlotMap)
#include "tst_slotmap.moc"
