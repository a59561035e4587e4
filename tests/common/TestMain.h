#pragma once

#include <QGuiApplication>
#include <QtTest>

// Like QTEST_MAIN, but runs without a display and with a fixed Quick Controls style.
#define ZV_TEST_MAIN(TestObject)                                                                             \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                                  \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                                         \
        if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE"))                                          \
            qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");                                                     \
        QGuiApplication app(argc, argv);                                                                     \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }

// For tests that need no GUI.
#define ZV_TEST_CORE_MAIN(TestObject) QTEST_GUILESS_MAIN(TestObject)
