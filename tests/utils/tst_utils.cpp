#include "utils/OS.h"
#include "utils/Utils.h"

#include <QtTest>

using Params = Utils::Params;
Q_DECLARE_METATYPE(Params)

class TestUtils : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        Utils::setClock({});
        OS::setVersionText(QString());
        OS::setVersionProvider({});
    }

    void parseUrlWithoutQuery_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("plain") << QStringLiteral("http://portal/zelvane/room");
        QTest::newRow("empty") << QString();
        QTest::newRow("percent-escaped ?") << QStringLiteral("p%3Fx=1");
    }
    void parseUrlWithoutQuery()
    {
        QFETCH(QString, link);
        QVERIFY(!Utils::ParseUrl(link).has_value());
    }

    void parseUrl_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<Params>("expected");

        // A piece without "=" keeps its key with no value.
        QTest::newRow("a?") << QStringLiteral("a?") << Params{{"url", "a"}, {"", QString()}};
        QTest::newRow("second ? drops the rest")
            << QStringLiteral("p?x=1?y=2") << Params{{"url", "p"}, {"x", "1"}};
        QTest::newRow("second = drops the rest")
            << QStringLiteral("p?t=a=b") << Params{{"url", "p"}, {"t", "a"}};
        QTest::newRow("%3D and %26 survive in a value")
            << QStringLiteral("p?t=a%3Db%26c=d&e=f") << Params{{"url", "p"}, {"t", "a=b&c"}, {"e", "f"}};
        QTest::newRow("later key wins") << QStringLiteral("p?k=1&k=2") << Params{{"url", "p"}, {"k", "2"}};
        QTest::newRow("url key overrides address") << QStringLiteral("p?url=q") << Params{{"url", "q"}};
        QTest::newRow("keys are case-sensitive")
            << QStringLiteral("p?K=1&k=2") << Params{{"url", "p"}, {"K", "1"}, {"k", "2"}};
        QTest::newRow("escaped key") << QStringLiteral("p?r%6Fom=7") << Params{{"url", "p"}, {"room", "7"}};
        QTest::newRow("UTF-8 bytes are not joined")
            << QStringLiteral("p?n=%D0%9F")
            << Params{{"url", "p"}, {"n", QString(QChar(0xD0)) + QChar(0x9F)}};
        QTest::newRow("%u gives one unit")
            << QStringLiteral("p?n=%u041F") << Params{{"url", "p"}, {"n", QString(QChar(0x041F))}};
        QTest::newRow("plus stays") << QStringLiteral("p?n=a+b") << Params{{"url", "p"}, {"n", "a+b"}};
        QTest::newRow("address is not decoded")
            << QStringLiteral("http://h/a%20b?room=1") << Params{{"url", "http://h/a%20b"}, {"room", "1"}};
        QTest::newRow("empty value") << QStringLiteral("p?k=") << Params{{"url", "p"}, {"k", ""}};
        QTest::newRow("start link") << QStringLiteral(
            "portal.example/zelvane/room.html?room=42&code=abc&guest=1")
                                    << Params{{"url", "portal.example/zelvane/room.html"},
                                              {"room", "42"},
                                              {"code", "abc"},
                                              {"guest", "1"}};
    }
    void parseUrl()
    {
        QFETCH(QString, link);
        QFETCH(Params, expected);
        const auto params = Utils::ParseUrl(link);
        QVERIFY(params.has_value());
        QCOMPARE(*params, expected);
        // Null and empty values are different answers.
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(params->value(it.key()).isNull(), it.value().isNull());
    }

    void unescape_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "abc"
                               << "abc";
        QTest::newRow("two digits") << "%41%62"
                                    << "Ab";
        QTest::newRow("lower-case hex") << "%4a%u004b"
                                        << "JK";
        QTest::newRow("high byte") << "%FF" << QString(QChar(0xFF));
        QTest::newRow("surrogates stay units") << "%uD83D%uDE00" << QString::fromUtf16(u"\U0001F600");
        QTest::newRow("lone %") << "100%"
                                << "100%";
        QTest::newRow("% with one digit") << "%4"
                                          << "%4";
        QTest::newRow("% with bad digit") << "%4G"
                                          << "%4G";
        QTest::newRow("%u too short falls back") << "%u41"
                                                 << "%u41";
        QTest::newRow("%u bad digit") << "%u04X1"
                                      << "%u04X1";
        QTest::newRow("%% then digits") << "%%41"
                                        << "%A";
        QTest::newRow("no double decoding") << "%2541"
                                            << "%41";
        QTest::newRow("plus") << "a+b"
                              << "a+b";
        QTest::newRow("nul") << "%00" << QString(QChar(0));
    }
    void unescape()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(Utils::unescape(input), expected);
    }

    void shortTimestamp_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("expected");
        // Every part in full: 23, 59, 59, 999.
        QTest::newRow("last ms of the day") << QTime(23, 59, 59, 999) << "235959999";
        QTest::newRow("midnight") << QTime(0, 0, 0, 0) << "0000";
        QTest::newRow("no leading zeros") << QTime(9, 5, 7, 45) << "95745";
        QTest::newRow("ten and hundred") << QTime(10, 10, 10, 100) << "101010100";
    }
    void shortTimestamp()
    {
        QFETCH(QTime, time);
        QFETCH(QString, expected);
        const QDateTime at(QDate(2024, 3, 1), time);
        Utils::setClock([at] { return at; });
        QCOMPARE(Utils::GetShortTimestamp(), expected);
    }

    void shortTimestampUsesLocalTimeByDefault()
    {
        const QTime before = QTime::currentTime();
        const QString stamp = Utils::GetShortTimestamp();
        QVERIFY(!stamp.isEmpty());
        QVERIFY(stamp.startsWith(QString::number(before.hour()))
                || stamp.startsWith(QString::number((before.hour() + 1) % 24)));
    }

    void isAndroid_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("android");
        QTest::newRow("android") << "AND 14,0,0,0" << true;
        QTest::newRow("prefix only") << "AND" << true;
        QTest::newRow("ios") << "IOS 17,0" << false;
        QTest::newRow("lower case") << "and 14,0" << false;
        QTest::newRow("not at start") << "X AND" << false;
        QTest::newRow("short") << "AN" << false;
        QTest::newRow("empty") << "" << false;
    }
    void isAndroid()
    {
        QFETCH(QString, version);
        QFETCH(bool, android);
        OS::setVersionText(version);
        QCOMPARE(OS::isAndroid(), android);
    }

    void versionTextSources()
    {
        QVERIFY(!OS::defaultVersionText().startsWith(QLatin1String("AND")));
        QCOMPARE(OS::versionText(), OS::defaultVersionText());
        OS::setVersionProvider([] { return QStringLiteral("AND 13,0"); });
        QVERIFY(OS::isAndroid());
        // A fixed text wins over the provider; a null text hands back to it.
        OS::setVersionText(QStringLiteral("IOS 16,0"));
        QVERIFY(!OS::isAndroid());
        OS::setVersionText(QString());
        QCOMPARE(OS::versionText(), QStringLiteral("AND 13,0"));
    }
};

QTEST_GUILESS_MAIN(TestUtils)
#include "tst_utils.moc"
