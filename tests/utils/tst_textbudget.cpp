// What a server text may cost before it is laid out: cuts that keep characters whole, marks and
// direction controls within their bounds, and pieces that end where a line may.
#include "TestMain.h"
#include "utils/TextBudget.h"

#include <QtTest>

// Checks the three operations that bound a text: cut shortens it in place, tamed limits combining
// marks and direction controls and reports how much it dropped, and pieces splits it into parts of
// limited length. The first two run once for each data row, while the cases for pieces are written
// out directly. Lengths are counted in UTF-16 units, and the tests share no state.
class TestTextBudget : public QObject
{
    Q_OBJECT

private slots:
    void cutKeepsCharactersWhole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("limit");
        QTest::addColumn<QString>("cut");
        QTest::newRow("within") << "abc" << qsizetype(3) << "abc";
        // The mark counts towards the limit: three letters and the ellipsis make 4.
        QTest::newRow("letters") << "abcdef" << qsizetype(4) << "abc…";
        // Three units would keep the e but lose its accent, so the whole character goes.
        QTest::newRow("before a mark") << "abe\u0301f" << qsizetype(4) << "ab…";
        // The emoji takes two units and only one would fit, so neither stays.
        QTest::newRow("inside a surrogate pair") << "ab\U0001F600cd" << qsizetype(4) << "ab…";
    }
    void cutKeepsCharactersWhole()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, limit);
        QFETCH(QString, cut);
        // cut changes its argument, so the original is kept to tell whether a cut was due.
        const QString before = text;
        const bool wasCut = textbudget::cut(text, limit, textbudget::kNameCutMark);
        QCOMPARE(wasCut, before != cut);
        QCOMPARE(text, cut);
    }

    void tamedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tamed");
        QTest::addColumn<qsizetype>("dropped");
        QTest::newRow("plain") << "abc"
                               << "abc" << qsizetype(0);
        // The missing closer is added at the end; additions do not count as dropped.
        QTest::newRow("override closed") << "\u202Eabc"
                                         << "\u202Eabc\u202C" << qsizetype(0);
        // U+2069 ends the isolate and the embedding inside it, leaving the last U+202C nothing to
        // close, so it is dropped.
        QTest::newRow("isolate closes its embeddings") << "\u2067\u202Ba\u2069b\u202C"
                                                       << "\u2067\u202Ba\u2069b" << qsizetype(1);
        QTest::newRow("stray ends") << "\u202C\u2069a"
                                    << "a" << qsizetype(2);
        const QString marks = QString(100, QChar(0x301));
        // The letter counts towards the bound. With a bound of 8, 7 marks would stay and 100 - 7 =
        // 93 be dropped.
        QTest::newRow("marks beyond a character's bound")
            << u'a' + marks + u'b' << u'a' + marks.left(textbudget::kClusterUnits - 1) + u'b'
            << qsizetype(101 - textbudget::kClusterUnits);
        QString deep, kept;
        for (int i = 0; i < 200; ++i) {
            deep += QChar(0x2067);
            if (i < textbudget::kBidiDepth)
                kept += QChar(0x2067);
        }
        QString closers;
        for (int i = 0; i < textbudget::kBidiDepth; ++i)
            closers += QChar(0x2069);
        // 200 openers less 75 dropped means a depth of 125; each kept opener gets its closer.
        QTest::newRow("isolates beyond the depth") << deep + u'x' << kept + u'x' + closers << qsizetype(75);
    }
    void tamedText()
    {
        QFETCH(QString, text);
        QFETCH(QString, tamed);
        QFETCH(qsizetype, dropped);
        qsizetype left = 0;
        QCOMPARE(textbudget::tamed(text, &left), tamed);
        QCOMPARE(left, dropped);
    }

    // Pieces end after a line feed or a blank near their end, otherwise at a character's edge.
    void piecesEndWhereALineMay()
    {
        QCOMPARE(textbudget::pieces(QStringLiteral("short"), 8), QStringList{QStringLiteral("short")});
        // The line feed ends the piece and is itself left out.
        QCOMPARE(textbudget::pieces(QStringLiteral("aaaaaa\nbbbbbbb"), 8),
                 (QStringList{QStringLiteral("aaaaaa"), QStringLiteral("bbbbbbb")}));
        // A blank, unlike a line feed, stays: seven letters and the blank fill the 8 units.
        QCOMPARE(textbudget::pieces(QStringLiteral("aaaaaaa bbbb"), 8),
                 (QStringList{QStringLiteral("aaaaaaa "), QStringLiteral("bbbb")}));
        // Eight units would end between the two marks, so the last a moves on with both.
        QCOMPARE(textbudget::pieces(QStringLiteral("aaaaaaa\u0301\u0301bbbb"), 8),
                 (QStringList{QStringLiteral("aaaaaa"), QStringLiteral("a\u0301\u0301bbbb")}));
        const QStringList word = textbudget::pieces(QString(20000, u'x'), 2048);
        // 20000 / 2048 is about 9.8, so ten pieces, and joined they must give back every unit.
        QCOMPARE(word.size(), 10);
        QCOMPARE(word.join(QString()), QString(20000, u'x'));
    }
};

ZV_TEST_CORE_MAIN(TestTextBudget)
#include "tst_textbudget.moc"
