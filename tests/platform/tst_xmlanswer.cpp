// Portal answers read as a stream: only the selected elements kept, the text and attribute
// rules of the answers, and the bounds on nesting, element count and size.
#include "http/XmlAnswer.h"

#include <QtTest>

using namespace http;

namespace {

QByteArray nested(int depth)
{
    QByteArray xml;
    xml.reserve(depth * 7 + 8);
    for (int i = 0; i < depth; ++i)
        xml += "<a>";
    xml += "x";
    for (int i = 0; i < depth; ++i)
        xml += "</a>";
    return xml;
}

QByteArray manyElements(int count)
{
    QByteArray xml("<r>");
    xml.reserve(count * 4 + 8);
    for (int i = 0; i < count; ++i)
        xml += "<e/>";
    xml += "</r>";
    return xml;
}

} // namespace

class TestXmlAnswer : public QObject
{
    Q_OBJECT
private slots:
    void keepsOnlyTheSelectedElements()
    {
        const QByteArray xml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<response>"
            "<error>none</error>"
            "<noise><error>inner</error><big>lots of text</big></noise>"
            "<config>"
            "<windows_links>"
            "<windows_link window=\"w1\" name=\"A\" link=\"http://a\"/>"
            "<other name=\"skip\"/>"
            "<windows_link window=\"w2\" name=\"B\"><x/></windows_link>"
            "</windows_links>"
            "<unread/>"
            "</config>"
            "<rooms><room id=\"1\"><name>Первая</name><deep><deeper>d</deeper></deep></room><room id=\"2\"/></rooms>"
            "</response>";
        const auto parsed = XmlAnswerReader::parse(
            xml, {"error", "config/windows_links/windows_link", "rooms/room/*"});
        QVERIFY2(parsed && !parsed->isNull(), qPrintable(parsed ? QString() : parsed.error().reason));
        const XmlElement root = *parsed;
        QCOMPARE(root.name(), QStringLiteral("response"));
        QCOMPARE(root.firstChildElement("error").text(), QStringLiteral("none"));
        QVERIFY(root.firstChildElement("noise").isNull());
        const XmlElement config = root.firstChildElement("config");
        QVERIFY(config.firstChildElement("unread").isNull());
        const QList<XmlElement> links =
            config.firstChildElement("windows_links").childElements("windows_link");
        QCOMPARE(links.size(), 2);
        QCOMPARE(links.at(0).attribute("name"), QStringLiteral("A"));
        QCOMPARE(links.at(1).attribute("window"), QStringLiteral("w2"));
        QVERIFY(links.at(1).firstChildElement().isNull()); // below the path, not selected
        QVERIFY(config.firstChildElement("windows_links").childElements("other").isEmpty());
        // A subtree kept whole.
        const QList<XmlElement> rooms = root.firstChildElement("rooms").childElements("room");
        QCOMPARE(rooms.size(), 2);
        QCOMPARE(rooms.at(0).firstChildElement("name").text(), QStringLiteral("Первая"));
        QCOMPARE(rooms.at(0).firstChildElement("deep").firstChildElement("deeper").text(),
                 QStringLiteral("d"));
        QCOMPARE(rooms.at(1).attribute("id"), QStringLiteral("2"));
        QCOMPARE(rooms.at(1).attribute("missing", "dflt"), QStringLiteral("dflt"));
    }

    void textContent_data()
    {
        QTest::addColumn<QByteArray>("inner");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QByteArray("<v>abc</v>") << "abc";
        QTest::newRow("entities") << QByteArray("<v>a &amp; b &lt;c&gt; &#1071;</v>") << "a & b <c> Я";
        QTest::newRow("cdata") << QByteArray("<v><![CDATA[<b>x</b>]]></v>") << "<b>x</b>";
        QTest::newRow("mixed in order") << QByteArray("<v>x<i>y</i>z</v>") << "xyz";
        QTest::newRow("spaces kept inside") << QByteArray("<v> a b </v>") << " a b ";
        QTest::newRow("empty") << QByteArray("<v/>") << "";
        QTest::newRow("comment left out") << QByteArray("<v>a<!-- c -->b</v>") << "ab";
    }

    void textContent()
    {
        QFETCH(QByteArray, inner);
        QFETCH(QString, text);
        const XmlElement root = XmlAnswerReader::parse("<r>" + inner + "</r>").value_or(XmlElement());
        QCOMPARE(root.firstChildElement("v").text(), text);
    }

    // The answer arrives in pieces of any size: the result is the same.
    void piecesOfAnySize()
    {
        const QByteArray xml =
            "<?xml version=\"1.0\"?><r a=\"1\"><error>none</error><data>{\"k\": \"значение\"}"
            "</data><list><i n=\"1\">one</i><i n=\"2\">two</i></list></r>";
        for (int piece = 1; piece <= 9; ++piece) {
            XmlAnswerReader reader({"error", "data", "list/*"});
            for (int at = 0; at < xml.size(); at += piece)
                QVERIFY(reader.addData(xml.mid(at, piece)));
            const auto finished = reader.finish();
            QVERIFY2(finished, qPrintable(finished ? QString() : finished.error().reason));
            const XmlElement root = reader.root();
            QCOMPARE(root.attribute("a"), QStringLiteral("1"));
            QCOMPARE(root.firstChildElement("data").text(), QStringLiteral("{\"k\": \"значение\"}"));
            const QList<XmlElement> items = root.firstChildElement("list").childElements("i");
            QCOMPARE(items.size(), 2);
            QCOMPARE(items.at(1).text(), QStringLiteral("two"));
            QCOMPARE(items.at(1).attribute("n"), QStringLiteral("2"));
        }
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QByteArray>("error"); // the failure's kind; empty when none
        QTest::addColumn<QString>("detail");   // a part of the error text
        const QByteArray malformed = support::kMalformed;
        const QByteArray over = support::kOverLimit;
        QTest::newRow("empty") << QByteArray() << malformed << "empty";
        QTest::newRow("html") << QByteArray("<html><body><p>Maintenance<br></body></html>") << malformed
                              << "line";
        QTest::newRow("plain text") << QByteArray("error=none") << malformed << "line";
        QTest::newRow("cut off") << QByteArray("<r><error>none</error>") << malformed << "";
        QTest::newRow("two roots") << QByteArray("<r/><r/>") << malformed << "";
        QTest::newRow("within depth") << nested(32) << QByteArray() << "";
        QTest::newRow("one too deep") << nested(33) << over << "deeper than 32";
        QTest::newRow("200000 deep") << nested(200000) << over << "deeper than 32";
        QTest::newRow("within count") << manyElements(49999) << QByteArray() << "";
        QTest::newRow("one too many") << manyElements(50000) << over << "more than 50000 elements";
        QTest::newRow("a million small") << manyElements(1000000) << over << "more than 50000 elements";
        QTest::newRow("too many bytes")
            << "<r>" + QByteArray(17 << 20, 'x') + "</r>" << over << "larger than";
    }

    void refused()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QByteArray, error);
        QFETCH(QString, detail);
        XmlAnswerReader reader({"*"});
        static_cast<void>(reader.addData(xml));
        const auto finished = reader.finish();
        const QString reason = finished ? QString() : finished.error().reason;
        if (error.isEmpty()) {
            QVERIFY2(finished, qPrintable(reason));
            QVERIFY(!reader.root().isNull());
            return;
        }
        QVERIFY(!finished);
        QCOMPARE(QByteArray(finished.error().kind), error);
        QVERIFY(reader.root().isNull());
        QVERIFY2(reason.contains(detail), qPrintable(reason));
    }

    // Elements read past count too, and the reader stops at once: nothing after the limit
    // is read.
    void limitsCountWhatIsReadPast()
    {
        XmlAnswerReader reader({"error"}, XmlLimits{4, 10, 1 << 20});
        QVERIFY(reader.addData("<r><error>none</error><x><y><z>"));
        QVERIFY(!reader.addData("<deeper/>"));
        QCOMPARE(reader.failure()->kind, support::kOverLimit);
        QVERIFY(!reader.addData("</z></y></x></r>"));
        QVERIFY(!reader.finish());
        QVERIFY(reader.failure()->reason.contains("deeper than 4"));
    }

    // An answer gets the same fault however the transfer cuts it: a piece that crosses the
    // size limit is read up to the limit, so a fault before the limit is the one given.
    void faultDoesNotDependOnThePieces_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("detail");
        QTest::newRow("too many elements before the size limit")
            << manyElements(400) << "more than 10 elements";
        QTest::newRow("too deep before the size limit") << nested(400) << "deeper than 4";
        QTest::newRow("only too large") << "<r>" + QByteArray(4096, 'x') + "</r>"
                                        << "larger than 1024";
    }
    void faultDoesNotDependOnThePieces()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, detail);
        const XmlLimits limits{4, 10, 1024};
        for (const qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(512), xml.size()}) {
            XmlAnswerReader reader({"*"}, limits);
            for (qsizetype at = 0; at < xml.size() && reader.addData(xml.mid(at, piece)); at += piece) {}
            QVERIFY(!reader.finish());
            QCOMPARE(reader.failure()->kind, support::kOverLimit);
            QVERIFY2(reader.failure()->reason.contains(detail),
                     qPrintable(QStringLiteral("pieces of %1: %2").arg(piece).arg(reader.failure()->reason)));
        }
    }

    // Elements stay readable after the reader is gone; copies share one answer.
    void elementsOutliveTheReader()
    {
        XmlElement item;
        {
            const XmlElement root = XmlAnswerReader::parse("<r><list><i>a</i><i>b</i></list></r>", {"list/*"})
                                        .value_or(XmlElement());
            item = root.firstChildElement("list").firstChildElement("i").nextSiblingElement("i");
        }
        QCOMPARE(item.text(), QStringLiteral("b"));
        QVERIFY(item.nextSiblingElement().isNull());
        QVERIFY(XmlElement().firstChildElement("x").isNull());
        QCOMPARE(XmlElement().text(), QString());
    }
};

QTEST_GUILESS_MAIN(TestXmlAnswer)
#include "tst_xmlanswer.moc"
