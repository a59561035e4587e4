// Start-up and memory of the client beside a bare Qt Quick window, each a process of its own
// started here, round by round, on the offscreen platform and, when DISPLAY is set (Xvfb),
// on xcb:
// - warm start: exec to the first frame rendered with the conference screen up, joined by
//   the demo room's invitation link on loopback, against exec to the bare window's first
//   frame (both with caches filled by an earlier start);
// - first start: the same with empty caches (no GStreamer registry, no shader caches),
//   against the client's warm start; beside it the bare window's own first start against its
//   warm start, since the GL shader caches (Mesa's, Qt's) are empty for it too, and the same
//   for a window that draws the kinds of pipelines the client's first frame needs (on llvmpipe
//   each one is a shader compiled when the caches are empty);
// - peak resident size once the three tabs were shown, against the bare window's, both
//   windows of one size.
// ZV_STARTUP_MARKS=1 has each start write its timeline to stderr (see StartupProbe.h), with
// the shaders llvmpipe compiles or takes from its cache (see llvmpipe_marks.cpp).
#include "RoomService.h"

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <time.h>

#include <memory>

namespace {

constexpr int kRounds = 3;
RoomService *g_room = nullptr;

struct Run
{
    double frameMs = -1;
    double rssMiB = -1;
    QByteArray window; // "<w>x<h>" in device pixels
};

// One start of `program`; `cache` is its XDG cache folder (empty: a new one).
Run start(const QString &program, const QString &platform, const QString &cache, const QStringList &args = {})
{
    QTemporaryDir runtimeDir; // the single-instance socket lives here
    QTemporaryDir fresh;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache.isEmpty() ? fresh.path() : cache);
    env.insert(QStringLiteral("XDG_DATA_HOME"), fresh.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), fresh.path() + QStringLiteral("/config"));
    // A timeline asked for: the child's marks count from this moment.
    if (env.contains(QStringLiteral("ZV_STARTUP_MARKS"))) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        env.insert(QStringLiteral("ZV_STARTUP_MARKS"),
                   QString::number(qint64(now.tv_sec) * 1000000000 + now.tv_nsec));
        // With llvmpipe's shader compilations on it.
        const QString preload = env.value(QStringLiteral("LD_PRELOAD"));
        env.insert(QStringLiteral("LD_PRELOAD"),
                   (preload.isEmpty() ? QString() : preload + u' ') + QStringLiteral(ZV_LLVMPIPE_MARKS));
    }
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Run run;
    QElapsedTimer t;
    QByteArray pending;
    QObject::connect(&p, &QProcess::readyReadStandardOutput, &p, [&] {
        const qint64 now = t.nsecsElapsed();
        pending += p.readAllStandardOutput();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(nl);
            pending.remove(0, nl + 1);
            if (line == "frame")
                run.frameMs = now / 1e6;
            else if (line.startsWith("window "))
                run.window = line.mid(7);
            else if (line.startsWith("rss "))
                run.rssMiB = line.mid(4).toDouble() / 1024.0;
        }
    });
    t.start();
    p.start(program, args);
    bench::spinUntil([&] { return p.state() == QProcess::NotRunning || run.rssMiB >= 0; }, 60000, 1);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
    }
    return run;
}

QString link() { return g_room->invitationLink(QStringLiteral("demo-room"), QStringLiteral("demo-student")); }

void StartUp(benchmark::State &state)
{
    const QString platform = state.range(0) ? QStringLiteral("xcb") : QStringLiteral("offscreen");
    if (platform == QLatin1String("xcb") && qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("DISPLAY is not set (start Xvfb for the xcb figures)");
        return;
    }
    // ZV_STARTUP_CLIENT names another build of the probe, to compare two versions of the client.
    const QString client = qEnvironmentVariable("ZV_STARTUP_CLIENT", QStringLiteral(ZV_STARTUP_CLIENT));
    const QString bare = QStringLiteral(ZV_STARTUP_BARE);
    const QString scene = QStringLiteral(ZV_STARTUP_SCENE);
    QTemporaryDir clientCache, bareCache, sceneCache;
    // Fills the caches the warm starts find.
    start(client, platform, clientCache.path(), {link()});
    start(bare, platform, bareCache.path());
    start(scene, platform, sceneCache.path());
    for (auto _ : state) {
        std::vector<double> bareMs, warmMs, coldMs, bareRss, clientRss, warmRatio, coldRatio, rssRatio,
            bareColdRatio, sceneMs, sceneColdMs, sceneColdRatio, excessRatio;
        QByteArray window;
        for (int round = 0; round < kRounds; ++round) {
            const Run b = start(bare, platform, bareCache.path());
            const Run w = start(client, platform, clientCache.path(), {link()});
            const Run c = start(client, platform, QString(), {link()});
            const Run bc = start(bare, platform, QString());
            const Run s = start(scene, platform, sceneCache.path());
            const Run sc = start(scene, platform, QString());
            if (b.frameMs < 0 || w.frameMs < 0 || c.frameMs < 0 || bc.frameMs < 0 || s.frameMs < 0
                || sc.frameMs < 0 || b.rssMiB < 0 || w.rssMiB < 0) {
                state.SkipWithError("a start showed no frame or told no memory");
                return;
            }
            // Resident sizes compare only between windows of one size.
            if (b.window != w.window) {
                state.SkipWithError(
                    ("the bare window is " + b.window + ", the client's " + w.window).constData());
                return;
            }
            window = w.window;
            bareMs.push_back(b.frameMs);
            warmMs.push_back(w.frameMs);
            coldMs.push_back(c.frameMs);
            bareRss.push_back(b.rssMiB);
            clientRss.push_back(w.rssMiB);
            warmRatio.push_back(w.frameMs / b.frameMs);
            coldRatio.push_back(c.frameMs / w.frameMs);
            rssRatio.push_back(w.rssMiB / b.rssMiB);
            bareColdRatio.push_back(bc.frameMs / b.frameMs);
            sceneMs.push_back(s.frameMs);
            sceneColdMs.push_back(sc.frameMs);
            sceneColdRatio.push_back(sc.frameMs / s.frameMs);
            // What the empty caches cost the client against what they cost that window; only
            // llvmpipe compiles shaders, so offscreen both are noise about zero.
            if (state.range(0) != 0)
                excessRatio.push_back((c.frameMs - w.frameMs) / (sc.frameMs - s.frameMs));
        }
        bench::reportSpread(state, "bare_ms", bareMs);
        bench::reportSpread(state, "warm_ms", warmMs);
        bench::reportSpread(state, "first_ms", coldMs);
        bench::reportSpread(state, "bare_peak_MiB", bareRss);
        bench::reportSpread(state, "client_peak_MiB", clientRss);
        bench::reportSpread(state, "warm_ratio", warmRatio);
        bench::reportSpread(state, "first_ratio", coldRatio);
        bench::reportSpread(state, "rss_ratio", rssRatio);
        bench::reportSpread(state, "bare_first_ratio", bareColdRatio);
        bench::reportSpread(state, "scene_ms", sceneMs);
        bench::reportSpread(state, "scene_first_ms", sceneColdMs);
        bench::reportSpread(state, "scene_first_ratio", sceneColdRatio);
        const bool xcb = state.range(0) != 0;
        if (xcb)
            bench::reportSpread(state, "first_excess_ratio", excessRatio);
        state.SetLabel(
            (bench::ratioLabel("warm_start", warmRatio, 2.0, QStringLiteral("bare window"))
             + QStringLiteral("; ")
             + bench::ratioLabel("first_start", coldRatio, 1.3, QStringLiteral("warm start"))
             + QStringLiteral("; ")
             + bench::ratioLabel("bare_first_start", bareColdRatio, 0, QStringLiteral("its warm start"))
             + QStringLiteral("; ")
             + bench::ratioLabel("same_pipelines_first_start", sceneColdRatio, 0,
                                 QStringLiteral("its warm start"))
             + QStringLiteral("; ")
             + (xcb ? bench::ratioLabel("first_minus_warm", excessRatio, 0,
                                        QStringLiteral("the same-pipelines window's"))
                        + QStringLiteral("; ")
                    : QString())
             + bench::ratioLabel("peak_rss", rssRatio, xcb ? 1.2 : 1.5, QStringLiteral("bare window"))
             + QStringLiteral(" (windows of %1)").arg(QString::fromLatin1(window)))
                .toStdString());
    }
}
BENCHMARK(StartUp)->Arg(0)->Arg(1)->ArgName("xcb")->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("ZV_SOURCE_DIR"))
        qputenv("ZV_SOURCE_DIR", ZV_SOURCE_DIR);
    QTemporaryDir dir;
    RoomService room;
    if (!room.start({}, true)) {
        fprintf(stderr, "the demo room did not start: %s\n", qPrintable(room.errorString()));
        return 1;
    }
    g_room = &room;
    QProcess camera;
    bench::publishDemoCamera(camera, dir.path(), room.rtmpPort());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    camera.kill();
    camera.waitForFinished();
    return 0;
}
