#include "Lang.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

// The test bundle ":/lang/zelvane_xx_XX.json" is built into this test only.
class TestLang : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { Lang::setLocale(QString()); }

    void defaultLocale()
    {
        QCOMPARE(Lang::resourceName, QStringLiteral("zelvane"));
        QCOMPARE(Lang::locale(), QStringLiteral("ru_RU"));
        QCOMPARE(Lang::getConstant(QStringLiteral("app_l__status_connected")),
                 QStringLiteral("Соединение установлено"));
    }

    void lookup_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text") << "xx_XX"
                              << "app_l__status_connected"
                              << "Connected (test)";
        QTest::newRow("empty text stays empty") << "xx_XX"
                                                << "empty_t__text"
                                                << "";
        QTest::newRow("missing key") << "xx_XX"
                                     << "app_l__status_error"
                                     << "app_l__status_error";
        QTest::newRow("non-text value counts as missing") << "xx_XX"
                                                          << "num_t__value"
                                                          << "num_t__value";
        QTest::newRow("no bundle for locale") << "zz_ZZ"
                                              << "app_l__status_connected"
                                              << "app_l__status_connected";
        QTest::newRow("key is case-sensitive") << "ru_RU"
                                               << "APP_L__STATUS_CONNECTED"
                                               << "APP_L__STATUS_CONNECTED";
        QTest::newRow("empty key") << "ru_RU"
                                   << ""
                                   << "";
    }
    void lookup()
    {
        QFETCH(QString, locale);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        Lang::setLocale(locale);
        const QString text = Lang::getConstant(key);
        QCOMPARE(text, expected);
        QVERIFY(!text.isNull() || key.isNull());
    }

    void switchingLocaleBackAndForth()
    {
        Lang::setLocale(QStringLiteral("xx_XX"));
        QCOMPARE(Lang::getConstant(QStringLiteral("app_l__status_connected")),
                 QStringLiteral("Connected (test)"));
        Lang::setLocale(QStringLiteral("ru_RU"));
        QCOMPARE(Lang::getConstant(QStringLiteral("app_l__status_connected")),
                 QStringLiteral("Соединение установлено"));
        Lang::setLocale(QStringLiteral("xx_XX"));
        QCOMPARE(Lang::getConstant(QStringLiteral("app_l__status_connected")),
                 QStringLiteral("Connected (test)"));
    }

    // The Russian bundle is complete and usable where the client builds texts from it.
    void russianBundle()
    {
        QFile file(QStringLiteral(":/lang/zelvane_ru_RU.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonParseError error;
        const QJsonObject bundle = QJsonDocument::fromJson(file.readAll(), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
        for (auto it = bundle.begin(); it != bundle.end(); ++it) {
            QVERIFY2(it.value().isString() && !it.value().toString().isEmpty(), qPrintable(it.key()));
            // Texts of status, chat and caption keys are Russian; picture addresses and
            // product names are not.
            if (it.key().contains(QLatin1String("__")))
                QVERIFY2(it.value().toString().contains(cyrillic), qPrintable(it.key()));
        }
        // Every key the client shows has its own text, so no screen falls back to a key.
        const QStringList shown = {
            "Security error",
            "app_l__connect_error",
            "app_l__status_activation",
            "app_l__status_another_user_connected",
            "app_l__status_banned",
            "app_l__status_cancelled",
            "app_l__status_connected",
            "app_l__status_connecting",
            "app_l__status_disallow_without_camera",
            "app_l__status_disconnected",
            "app_l__status_error",
            "app_l__status_finished",
            "app_l__status_inaccessible",
            "app_l__status_max_participants_exceed",
            "app_l__status_not_found",
            "app_l__status_not_started",
            "app_l__status_user_not_found",
            "app_msg__server_swithing",
            "chat_l__typing_number",
            "chat_t__to",
            "chat_t__to_me",
            "global_t_error",
            "msg_connect_error",
            "pres_li_tt__slide_name",
            "pres_t__shape_texbtox_text",
            "settings_cbi__mic_aec_level_normal",
            "settings_cbi__mic_aec_level_strong",
            "settings_cbi__mic_quality_high",
            "settings_cbi__mic_quality_low",
            "settings_cbi__mic_quality_normal",
            "settings_cbi__mic_sound_disable_aec",
            "settings_cbi__mic_sound_external_mic",
            "settings_cbi__mic_sound_optimization_headset",
            "settings_cbi__mic_sound_usb_mic",
            "settings_l__theme_macos",
            "settings_l__theme_standard",
            "settings_l__theme_winxp",
            "ss_msg__record_status_change_restart_required",
            "window_title_webinar",
        };
        for (const QString &key : shown) {
            QVERIFY2(bundle.value(key).isString(), qPrintable(key));
            QVERIFY2(bundle.value(key).toString().contains(cyrillic), qPrintable(key));
        }
        QVERIFY(bundle.value(QStringLiteral("app_logo")).isString());
        QCOMPARE(Lang::getConstant(QStringLiteral("chat_l__typing_number")).count(QStringLiteral("{value1}")),
                 1);
    }
};

QTEST_GUILESS_MAIN(TestLang)
#include "tst_lang.moc"
