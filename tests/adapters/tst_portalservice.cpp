// Reading rules of the portal's answers, the requesting user id, the address and the
// three fault texts.
#include "adapters/PortalService.h"
#include "Lang.h"
#include "model/DataLocator.h"
#include "vo/User.h"

#include <QRegularExpression>
#include <QtTest>

// Feeds small XML strings through the client's own reader and checks what portal::Answer makes of
// them, then the user id, request fields, address and fault words that portal functions build. The
// reading tests start in parse(), where XML that gives no element becomes an empty one, so they
// see an answer without fields. QtTest runs reading() and faultTexts() once for each row of their
// _data methods. userRoomFields() and address() work on the shared DataLocator: the first puts the
// earlier user back, the second leaves its server address set.
class TestPortalService : public QObject
{
    Q_OBJECT

    static portal::Answer parse(const QString &xml)
    {
        return portal::Answer(http::XmlAnswerReader::parse(xml.toUtf8()).value_or(http::XmlElement()));
    }

private slots:
    // A row holds the XML put inside a root element and what three readers must make of its direct
    // child v: the trimmed text, whether that text is exactly "true", and the number cut toward
    // zero.
    void reading_data()
    {
        QTest::addColumn<QString>("inner");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<int>("number");
        QTest::newRow("missing") << ""
                                 << "" << false << 0;
        QTest::newRow("trimmed") << "<v>  true \n</v>"
                                 << "true" << true << 0;
        QTest::newRow("True is no flag") << "<v>True</v>"
                                         << "True" << false << 0;
        QTest::newRow("fraction cut") << "<v>12.9</v>"
                                      << "12.9" << false << 12;
        QTest::newRow("negative toward zero") << "<v>-3.7</v>"
                                              << "-3.7" << false << -3;
        QTest::newRow("non numeric") << "<v>abc</v>"
                                     << "abc" << false << 0;
        QTest::newRow("empty") << "<v></v>"
                               << "" << false << 0;
        QTest::newRow("first of several") << "<v>1</v><v>2</v>"
                                          << "1" << false << 1;
        // Only direct children of the root count, so this row expects the same as the one with no
        // v at all.
        QTest::newRow("nested v ignored") << "<x><v>5</v></x>"
                                          << "" << false << 0;
    }

    void reading()
    {
        QFETCH(QString, inner);
        QFETCH(QString, text);
        QFETCH(bool, flag);
        QFETCH(int, number);
        // The root's name plays no part in reading; the tests below use r.
        const auto a = parse("<anyroot>" + inner + "</anyroot>");
        QCOMPARE(a.text("v"), text);
        // An empty and a null QString compare equal, so the line above cannot tell them apart: a
        // missing field must give text that is empty but not null.
        QVERIFY(!a.text("v").isNull());
        QCOMPARE(a.flag("v"), flag);
        QCOMPARE(a.number("v"), number);
    }

    // Success has to be stated: another spelling of "none", no error element and an answer built
    // from nothing are all failures.
    void errorNoneOnly()
    {
        QVERIFY(parse("<r><error>none</error></r>").ok());
        QVERIFY(!parse("<r><error>None</error></r>").ok());
        QVERIFY(!parse("<r/>").ok());
        QVERIFY(!portal::Answer().ok());
    }

    void elementsInDocumentOrderWithAttributes()
    {
        const auto a = parse(R"(<r><config><windows_links>
            <windows_link window="w1" name="A" link="http://a"/>
            <other/>
            <windows_link window="w2" name="B" link="http://b"/>
            </windows_links></config></r>)");
        const auto links = portal::Answer::children(a.element("config").firstChildElement("windows_links"),
                                                    "windows_link");
        // The element named other between the two links is skipped, so index 1 is w2.
        QCOMPARE(links.size(), 2);
        QCOMPARE(links.at(0).attribute("name"), QStringLiteral("A"));
        QCOMPARE(links.at(1).attribute("window"), QStringLiteral("w2"));
    }

    // One record asked twice: while lectorID is unset the ID is used, and once it is set it wins
    // over the ID.
    void requestingUserId()
    {
        auto user = UserPtr::create();
        user->ID = "id-1";
        QCOMPARE(portal::requestingUserId(user), QStringLiteral("id-1"));
        user->lectorID = "code-7";
        QCOMPARE(portal::requestingUserId(user), QStringLiteral("code-7"));
    }

    // The pair most methods open with: a manager who entered by a personal code still
    // asks as that code's holder.
    void userRoomFields()
    {
        DataLocator *model = DataLocator::getInstance();
        const UserPtr saved = model->user();
        auto user = UserPtr::create();
        user->ID = "id-1";
        user->lectorID = "code-7";
        user->roomID = "room-3";
        model->setUser(user);
        const http::FormFields expected{{"user_id", "code-7"}, {"room_id", "room-3"}};
        QCOMPARE(portal::userRoomFields(), expected);
        model->setUser(saved);
    }

    void address()
    {
        // The base's own path, /base, has to stay in front of the service path.
        DataLocator::getInstance()->location()->httpUrl = "http://127.0.0.1:9/base";
        QCOMPARE(portal::methodUrl("GetServerData").toString(),
                 QStringLiteral("http://127.0.0.1:9/base/zelvane/zvservices.xml?method=GetServerData"));
    }

    // The kinds travel as int and are cast back to http::Fault::Cause in the test.
    void faultTexts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("key");
        QTest::newRow("unreachable") << int(http::Fault::Network) << "app_l__fault_unreachable";
        QTest::newRow("http status") << int(http::Fault::HttpStatus) << "app_l__fault_http_status";
        QTest::newRow("not xml") << int(http::Fault::NotXml) << "app_l__fault_not_xml";
        QTest::newRow("over limit") << int(http::Fault::OverLimit) << "app_l__fault_over_limit";
        QTest::newRow("timeout") << int(http::Fault::Timeout) << "app_l__fault_timeout";
    }

    // The participant reads the bundle's words for the kind of fault, never the fault's own
    // technical strings.
    void faultTexts()
    {
        QFETCH(int, kind);
        QFETCH(QString, key);
        // The English sentence and the host with its port are the technical strings that must not
        // reach the participant.
        const http::Fault f(http::Fault::Cause(kind), "The answer is beyond what the client reads",
                            "127.0.0.1:1");
        const QString words = Lang::getConstant(key);
        QVERIFY2(words != key, qPrintable(key)); // the bundle has it
        const QString connectError = Lang::getConstant("app_l__connect_error");
        QCOMPARE(portal::faultWithDetails(f), connectError + ": " + words);
        QCOMPARE(portal::faultShort(f), connectError + ": " + words);
        QCOMPARE(portal::faultRegister(f), Lang::getConstant("msg_connect_error") + ": " + words);
        // The bundle's words hold no Latin letters here, so a single one would mean that the
        // fault's own text had leaked in.
        QVERIFY(!portal::faultWithDetails(f).contains(QRegularExpression("[A-Za-z]")));
    }
};

QTEST_GUILESS_MAIN(TestPortalService)
#include "tst_portalservice.moc"
