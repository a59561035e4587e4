#pragma once

// What the benchmarks that drive a live event loop share: CPU time, peak memory and a wait
// that sleeps while idle, so that a CPU figure is the measured code's own work.
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <functional>

namespace bench {

// User and system CPU seconds of this process (RUSAGE_SELF) or of its waited-for children.
inline double cpuSeconds(int who = RUSAGE_SELF)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
        + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline double peakRssMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// Runs the event loop until done() holds or the time is up, checking every intervalMs.
inline void spinUntil(const std::function<bool()> &done, int timeoutMs, int intervalMs = 1)
{
    QEventLoop loop;
    QTimer check;
    check.setInterval(intervalMs);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    check.start();
    if (!done())
        loop.exec();
}

} // namespace bench
