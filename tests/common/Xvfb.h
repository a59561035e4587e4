#pragma once

#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>

#include <dlfcn.h>
#include <link.h>

// An X server of the test's own, for what needs a real windowing system and OpenGL
// (llvmpipe): started on the first free display from :91, stopped by its pid.
class TestXvfb
{
public:
    TestXvfb() = default;
    TestXvfb(const TestXvfb &) = delete;
    TestXvfb &operator=(const TestXvfb &) = delete;
    ~TestXvfb() { stop(); }

    // Sets DISPLAY to it; false when none starts.
    bool start()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return false;
        for (int n = 91; n < 120; ++n) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))
                || QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
                continue;
            auto *p = new QProcess;
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(xvfb,
                     {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                      QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!p->waitForStarted(5000)) {
                delete p;
                return false;
            }
            for (int i = 0; i < 100 && p->state() == QProcess::Running; ++i) {
                if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) {
                    m_process = p;
                    qputenv("DISPLAY", QStringLiteral(":%1").arg(n).toLatin1());
                    return true;
                }
                QThread::msleep(50);
            }
            p->kill();
            p->waitForFinished(2000);
            delete p;
        }
        return false;
    }

    void stop()
    {
        if (!m_process)
            return;
        m_process->terminate();
        if (!m_process->waitForFinished(5000))
            m_process->kill();
        delete m_process;
        m_process = nullptr;
    }

private:
    QProcess *m_process = nullptr;
};

// Mesa unloads its GL driver when the application closes its display. What the driver keeps
// for the life of the process is unreachable from then on, and the leak check reports it with
// no module left to suppress it by: the drivers loaded so far stay mapped until exit.
inline void keepGlDriversLoaded()
{
    QList<QByteArray> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *found) {
            const QByteArray name(info->dlpi_name);
            if (name.contains("/dri/"))
                static_cast<QList<QByteArray> *>(found)->append(name);
            return 0;
        },
        &drivers);
    for (const QByteArray &driver : drivers)
        dlopen(driver.constData(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// Like ZV_TEST_MAIN, on an X server of the test's own when one starts (onX tells), else
// offscreen.
#define ZV_TEST_MAIN_ON_XVFB(TestObject, onX)                                                                \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        TestXvfb xvfb;                                                                                       \
        onX = xvfb.start();                                                                                  \
        qputenv("QT_QPA_PLATFORM", onX ? "xcb" : "offscreen");                                               \
        qputenv("LIBGL_ALWAYS_SOFTWARE", "1");                                                               \
        qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");                                                         \
        QGuiApplication app(argc, argv);                                                                     \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        const int rc = QTest::qExec(&tc, argc, argv);                                                        \
        keepGlDriversLoaded();                                                                               \
        return rc;                                                                                           \
    }
