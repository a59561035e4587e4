#pragma once

// What the start-up benchmark's child processes tell it on stdout, one line each: "frame"
// once the awaited first frame is swapped, "window <w>x<h>" with the window's size in device
// pixels, then "rss <kB>" with the peak resident size (VmHWM).
// With ZV_STARTUP_MARKS=<CLOCK_MONOTONIC ns of the exec> they also write a timeline to
// stderr: marks and the client's log lines, each with its ms since the exec.
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace probe {

inline qint64 monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The exec's time from ZV_STARTUP_MARKS, 0 when no timeline is asked for.
inline qint64 execNs()
{
    static const qint64 ns = qgetenv("ZV_STARTUP_MARKS").toLongLong();
    return ns;
}

inline void mark(const char *what)
{
    if (const qint64 t0 = execNs())
        std::fprintf(stderr, "%8.2f ms  %s\n", double(monotonicNs() - t0) / 1e6, what);
}

// Log lines on the timeline, enabled with QT_LOGGING_RULES as usual.
inline void markLogLines()
{
    if (!execNs())
        return;
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &text) {
        mark(QByteArray(context.category ? context.category : "")
                 .append(' ')
                 .append(text.toUtf8())
                 .constData());
    });
}

// Written at once, also from the render thread.
inline void tell(const QByteArray &line)
{
    const QByteArray l = line + '\n';
    if (::write(STDOUT_FILENO, l.constData(), size_t(l.size())) < 0)
        std::perror("probe");
}

// With ZV_STARTUP_SMAPS naming a folder, keeps this process's mappings and malloc's
// statistics there as <program>-<pid>.smaps and .malloc, to see where the peak went.
inline void keepMaps()
{
    const QByteArray dir = qgetenv("ZV_STARTUP_SMAPS");
    if (dir.isEmpty())
        return;
    const QByteArray base = dir + '/' + program_invocation_short_name + '-' + QByteArray::number(::getpid());
    QFile in(QStringLiteral("/proc/self/smaps"));
    QFile out(QString::fromLocal8Bit(base + ".smaps"));
    if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly))
        out.write(in.readAll());
    if (FILE *f = std::fopen((base + ".malloc").constData(), "w")) {
        malloc_info(0, f);
        std::fclose(f);
    }
}

inline qint64 peakRssKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Tells the window's size, then the peak resident size: the last line a probe tells.
inline void tellMemory(const QQuickWindow *window)
{
    const QSize size = window->size() * window->devicePixelRatio();
    tell("window " + QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height()));
    keepMaps();
    tell("rss " + QByteArray::number(peakRssKiB()));
}

// Tells "frame" when the window swaps the first frame synchronised after arm() was called on
// the GUI thread.
class FirstFrame
{
public:
    explicit FirstFrame(QQuickWindow *window)
        : m_window(window)
    {
        QObject::connect(
            window, &QQuickWindow::beforeSynchronizing, window, [this] { m_synced = m_armed.load(); },
            Qt::DirectConnection);
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [this] {
                if (m_synced && !m_told.exchange(true)) {
                    tell("frame");
                    mark("frame swapped");
                }
            },
            Qt::DirectConnection);
    }
    void arm()
    {
        m_armed = true;
        m_window->update();
    }
    bool told() const { return m_told; }

private:
    QQuickWindow *m_window;
    std::atomic<bool> m_armed{false};
    std::atomic<bool> m_synced{false};
    std::atomic<bool> m_told{false};
};

// A peer window's whole run: tells its first frame, then, a moment later, its peak resident
// size, and quits.
inline int tellFrameThenMemory(QQuickWindow *window)
{
    FirstFrame first(window);
    first.arm();
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, window, [&] {
        if (!first.told())
            return;
        check.stop();
        QTimer::singleShot(1000, window, [window] {
            tellMemory(window);
            QCoreApplication::quit();
        });
    });
    check.start(10);
    return QCoreApplication::exec();
}

// A peer's layout unit, by the client's rule: 768 x 1280 units at twice the screen's logical
// density over 320. A window of another size would weigh differently and skew the ratios.
inline double clientUnit()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? 2.0 * screen->logicalDotsPerInch() / 320 : 1;
}

// A peer window's whole run from its QML: loads it, then tells its first frame and, a moment
// later, its peak resident size.
inline int runPeer(const QByteArray &qml)
{
    QQmlApplicationEngine engine;
    engine.loadData(qml);
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    mark("window loaded");
    return tellFrameThenMemory(window);
}

} // namespace probe
