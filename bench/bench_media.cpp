// Played media on live streams that `ffmpeg -re` publishes into nginx-rtmp on loopback
// (640x480, 15 fps, one key picture per second, H.264 and AAC), beside the ffmpeg command
// on the very same streams:
// - FirstFrame: from the connection's start to the first picture shown, against
//   `ffmpeg -i rtmp://... -frames:v 1 -f null -` (which probes the stream first);
// - FourStreams: CPU time per second of media while four streams with sound play (pictures
//   to video sinks, sound mixed into a counting output), against four `ffmpeg -f null`
//   decoders; the client's peak resident size is reported with it.
#include "codec/AudioMixer.h"
#include "codec/StreamPlayback.h"
#include "rtmp/RtmpConnection.h"
#include "rtmp/RtmpStream.h"

#include "../tests/codec/CountingAudioOutput.h"
#include "BenchSupport.h"
#include "Peers.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QVideoSink>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using bench::cpuSeconds;
using bench::peakRssMb;

// Checked every 2 ms: four decoding streams keep the loop busy enough.
void spinUntil(const std::function<bool()> &done, int timeoutMs) { bench::spinUntil(done, timeoutMs, 2); }

// The number of publishers main starts and of players in the FourStreams pair; the FirstFrame pair
// plays stream 0.
constexpr int kStreams = 4;
// Borrowed from main's local, not owned. Must be set before streamUrl() or Player::start() runs,
// because both read the port through it.
peers::Nginx *g_nginx = nullptr;

QString streamUrl(int i)
{
    return QStringLiteral("rtmp://127.0.0.1:%1/live/bench%2").arg(g_nginx->port()).arg(i);
}

// One played stream on a connection of its own (nginx-rtmp numbers the streams of a
// connection alike).
struct Player
{
    std::unique_ptr<rtmp::RtmpConnection> connection = std::make_unique<rtmp::RtmpConnection>();
    rtmp::RtmpStream *stream = nullptr;
    codec::StreamPlayback *playback = nullptr;
    // The playback receives the address of this sink and the handlers in start() capture this, so
    // a Player must stay where it was built. That is why FourStreams_Client keeps its players
    // behind unique_ptr.
    QVideoSink sink;
    int pictures = 0;

    void start(int index)
    {
        // The handler is in place before connect() is called at the end, so no status can slip
        // past it. The stream and its playback are created inside it, once the server has accepted
        // the connection.
        QObject::connect(connection.get(), &rtmp::RtmpConnection::netStatus, connection.get(),
                         [this, index](const QString &code, const QVariantMap &) {
                             // Other status codes are ignored, and a non-null stream marks that a
                             // success was already handled, so a second one cannot build a second
                             // stream over the first.
                             if (code != QLatin1String("NetConnection.Connect.Success") || stream)
                                 return;
                             stream = new rtmp::RtmpStream(connection.get());
                             playback = codec::StreamPlayback::attach(stream,
                                                                      QStringLiteral("bench%1").arg(index));
                             playback->addVideoSink(&sink);
                             // Sound, pictures and the counter are all wired before play() is
                             // sent; otherwise the first messages could arrive with nobody to
                             // decode or count them.
                             QObject::connect(stream, &rtmp::RtmpStream::audioMessage, playback,
                                              &codec::StreamPlayback::pushAudio);
                             QObject::connect(stream, &rtmp::RtmpStream::videoMessage, playback,
                                              &codec::StreamPlayback::pushVideo);
                             QObject::connect(playback, &codec::StreamPlayback::framePresented, playback,
                                              [this](qint64) { ++pictures; });
                             stream->play(QStringLiteral("bench%1").arg(index));
                         });
        connection->connect(QStringLiteral("rtmp://127.0.0.1:%1/live").arg(g_nginx->port()));
    }
    ~Player()
    {
        // Runs before the members are destroyed, so the playback is released while the sink it
        // draws to still exists. Playback is null when the connection never succeeded.
        if (playback)
            playback->release();
        connection->close();
    }
};

QProcess *ffmpegPlayer(const QStringList &args)
{
    // Has no parent: the caller owns the process and takes it into a unique_ptr.
    auto *p = new QProcess;
    // A stuck player is ended by timeout after 60 s, and killed 5 s later if it ignores that. The
    // read limit is in microseconds, so 10 s, and it must precede the -i in args because ffmpeg
    // applies input options to the input that follows them.
    p->start(QStringLiteral("timeout"),
             QStringList{"-k", "5", "60", "ffmpeg", "-hide_banner", "-loglevel", "error", "-rw_timeout",
                         "10000000"}
                 + args);
    p->waitForStarted();
    return p;
}

void FirstFrame_Client(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // Built inside the timed part, so connecting and creating the stream count. Its destructor
        // runs after SetIterationTime(), so closing does not.
        Player player;
        player.start(0);
        spinUntil([&] { return player.pictures > 0; }, 20000);
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        // Zero pictures here means the 20 s ran out, and the time just set is no measurement.
        if (!player.pictures)
            state.SkipWithError("no picture");
    }
}

void FirstFrame_Ffmpeg(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // The time covers launching the process as well as connecting, probing and decoding one
        // picture.
        std::unique_ptr<QProcess> p(ffmpegPlayer({"-i", streamUrl(0), "-frames:v", "1", "-f", "null", "-"}));
        p->waitForFinished(60000);
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        if (p->exitCode() != 0)
            state.SkipWithError("ffmpeg failed");
    }
}

// Length of the client's measured window and, through -t, of the media each ffmpeg player decodes.
constexpr int kMediaSeconds = 10;

void FourStreams_Client(benchmark::State &state)
{
    auto counts = std::make_shared<CountingAudioOutput::Counts>();
    // Installed before a player starts, so sound is mixed from the beginning, and taken out again
    // after the loop, when the players of the last pass are gone.
    codec::AudioMixer::instance()->setOutput(std::make_unique<CountingAudioOutput>(counts));
    for (auto _ : state) {
        std::vector<std::unique_ptr<Player>> players;
        for (int i = 0; i < kStreams; ++i) {
            players.push_back(std::make_unique<Player>());
            players.back()->start(i);
        }
        // Counted from the first picture of every stream on.
        spinUntil(
            [&] {
                return std::all_of(players.begin(), players.end(), [](auto &p) { return p->pictures > 0; });
            },
            20000);
        // Covers all threads of this process, so decoding on worker threads is counted too.
        // Connecting and the first pictures lie before this reading.
        const double cpu = cpuSeconds(RUSAGE_SELF);
        int before = 0;
        for (auto &p : players)
            before += p->pictures;
        // The condition is never true, so this runs the event loop for the full ten seconds while
        // the streams play.
        spinUntil([] { return false; }, kMediaSeconds * 1000);
        const double used = cpuSeconds(RUSAGE_SELF) - cpu;
        int pictures = 0;
        for (auto &p : players)
            pictures += p->pictures;
        // The iteration time is CPU time, not wall time: 2.5 s used over the 10 s window is
        // reported as 2500 ms and as 0.25 per media second. Four streams at 15 fps should bring
        // about 60 pictures per second.
        state.SetIterationTime(used);
        state.counters["cpu_s_per_media_s"] = used / kMediaSeconds;
        state.counters["pictures_per_s"] = double(pictures - before) / kMediaSeconds;
        state.counters["peak_rss_mb"] = peakRssMb();
    }
    codec::AudioMixer::instance()->setOutput(nullptr);
}

void FourStreams_Ffmpeg(benchmark::State &state)
{
    for (auto _ : state) {
        // Child usage includes a process only once it has ended and been waited for. The
        // publishers run until main stops them, so their encoding stays out of the difference, and
        // the second reading must follow the waits.
        const double cpu = cpuSeconds(RUSAGE_CHILDREN);
        std::vector<std::unique_ptr<QProcess>> players;
        for (int i = 0; i < kStreams; ++i)
            players.emplace_back(
                ffmpegPlayer({"-i", streamUrl(i), "-t", QString::number(kMediaSeconds), "-f", "null", "-"}));
        for (auto &p : players)
            p->waitForFinished(60000);
        const double used = cpuSeconds(RUSAGE_CHILDREN) - cpu;
        state.SetIterationTime(used);
        state.counters["cpu_s_per_media_s"] = used / kMediaSeconds;
    }
}

} // namespace

BENCHMARK(FirstFrame_Client)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstFrame_Ffmpeg)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(FourStreams_Client)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(FourStreams_Ffmpeg)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Has to happen before QGuiApplication is constructed, which picks the platform plugin; a
    // value already set by the user wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    peers::Nginx nginx;
    if (!nginx.start()) {
        fprintf(stderr, "nginx with the RTMP module did not start\n");
        return 1;
    }
    g_nginx = &nginx;
    // The live streams, published until the run ends.
    std::vector<std::unique_ptr<QProcess>> publishers;
    // Streams bench0 to bench3 carry tones of 300, 400, 500 and 600 Hz. With 15 frames per second,
    // a group size of 15 gives the one key picture per second, which bounds how long a joining
    // player waits for a picture it can decode.
    for (int i = 0; i < kStreams; ++i) {
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral("ffmpeg"),
                 {"-hide_banner", "-loglevel",
                  "error",        "-re",
                  "-f",           "lavfi",
                  "-i",           QStringLiteral("testsrc=size=640x480:rate=15"),
                  "-f",           "lavfi",
                  "-i",           QStringLiteral("sine=frequency=%1:sample_rate=44100").arg(300 + 100 * i),
                  "-c:v",         "libx264",
                  "-preset",      "veryfast",
                  "-tune",        "zerolatency",
                  "-g",           "15",
                  "-pix_fmt",     "yuv420p",
                  "-c:a",         "aac",
                  "-f",           "flv",
                  streamUrl(i)});
        p->waitForStarted();
        publishers.push_back(std::move(p));
    }
    // Gives the encoders time to connect and publish, so that the first benchmark finds its stream
    // live.
    QThread::sleep(3);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto &p : publishers) {
        // Asks politely first and kills after 5 s. Waiting in both cases keeps a QProcess from
        // being destroyed while its child still runs.
        p->terminate();
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished();
        }
    }
    return 0;
}
