#pragma once

// What the benchmarks that drive a live event loop share: CPU time, peak memory and a wait
// that sleeps while idle, so that a CPU figure is the measured code's own work.
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QString>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <functional>
#include <vector>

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

// The smallest, middle and largest of a set of figures (one per interleaved round).
struct Spread
{
    double min = 0;
    double median = 0;
    double max = 0;
};

inline Spread spread(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {v.front(), median, v.back()};
}

// A figure's median and spread as counters named `name`, `name_min` and `name_max`.
inline void reportSpread(benchmark::State &state, const std::string &name, const std::vector<double> &v)
{
    const Spread s = spread(v);
    state.counters[name] = s.median;
    state.counters[name + "_min"] = s.min;
    state.counters[name + "_max"] = s.max;
}

// "name = 1.05x peer (min 1.01, max 1.10, 3 rounds); goal <= 1.10x, met": the ratios of the
// measured side to its peer, one per round, beside the goal (`goal` <= 0: none set).
inline QString ratioLabel(const std::string &name, const std::vector<double> &ratios, double goal,
                          const QString &peer)
{
    const Spread s = spread(ratios);
    QString label = QStringLiteral("%1 = %2x %3 (min %4, max %5, %6 rounds); goal ")
                        .arg(QString::fromStdString(name))
                        .arg(s.median, 0, 'f', 2)
                        .arg(peer)
                        .arg(s.min, 0, 'f', 2)
                        .arg(s.max, 0, 'f', 2)
                        .arg(ratios.size());
    if (goal <= 0)
        return label + QStringLiteral("none set");
    return label
        + QStringLiteral("<= %1x, %2").arg(goal, 0, 'f', 2).arg(s.median <= goal ? "met" : "NOT met");
}

// The ratios' median and spread as counters, and their label.
inline void reportRatio(benchmark::State &state, const std::string &name, const std::vector<double> &ratios,
                        double goal, const QString &peer)
{
    reportSpread(state, name, ratios);
    state.SetLabel(ratioLabel(name, ratios, goal, peer).toStdString());
}

// The demo lecturer's camera as the run command publishes it: ten seconds of a test picture
// written into `dir`, looped by `camera` into the room service's "lector-1-cam" stream until
// the caller stops it.
inline void publishDemoCamera(QProcess &camera, const QString &dir, int rtmpPort)
{
    const QString file = QDir(dir).filePath(QStringLiteral("camera.flv"));
    QProcess::execute(QStringLiteral("ffmpeg"),
                      {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=15", "-t",
                       "10", "-c:v", "flv1", "-q:v", "5", "-g", "30", "-an", file});
    camera.start(QStringLiteral("ffmpeg"),
                 {"-loglevel", "error", "-re", "-stream_loop", "-1", "-i", file, "-c", "copy", "-rtmp_conn",
                  "O:1 NS:ID:lector-1 O:0", "-f", "flv",
                  QStringLiteral("rtmp://127.0.0.1:%1/demo/lector-1-cam").arg(rtmpPort)});
}

} // namespace bench
