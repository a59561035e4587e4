// Played media on live streams that `ffmpeg -re` publishes into nginx-rtmp on loopback
// (640x480, 15 fps, one key picture per second; Sorenson H.263 with Speex, and H.264 with
// AAC), beside ffmpeg doing the same work in the same run, round by round:
// - FirstPicture: from the key picture's arrival to that picture shown, each round joining at
//   a random phase of the GOP. The peer is ffmpeg tuned to show its first picture soonest
//   (`-probesize 8192 -analyzeduration 0 -fflags nobuffer`, and one decoder thread with low
//   delay as the client's: H.264 otherwise waits for its frame threads), started and fed the FLV header
//   beforehand, then given the same stream from its key picture on through a pipe, timed to
//   its first raw picture out.
// - FourStreams: CPU time per second of media while four flv1 + Speex streams play, in
//   steady state: both sides play at once, and both are measured over the same seconds after
//   both show pictures. The client deblocks every picture, as played streams do; ffmpeg, one
//   process with four inputs, runs the same filter (`pp=hb|a/vb|a`, with the decoder's
//   quantizers) and resamples the sound to the client's mix rate.
#include "codec/AudioMixer.h"
#include "codec/FlvAudioDecoder.h"
#include "codec/FlvVideoDecoder.h"
#include "codec/StreamPlayback.h"
#include "rtmp/RtmpConnection.h"
#include "rtmp/RtmpStream.h"

#include "CountingAudioOutput.h"
#include "BenchSupport.h"
#include "Peers.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <QVideoSink>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using bench::cpuSeconds;
using bench::peakRssMb;

// Checked every 2 ms: four decoding streams keep the loop busy enough.
void spinUntil(const std::function<bool()> &done, int timeoutMs) { bench::spinUntil(done, timeoutMs, 2); }
// Sleeps in the event loop without waking it to check: a steady-state CPU figure is the
// played streams' own work, not the benchmark's polling.
void wait(int ms)
{
    bench::spinUntil([] { return false; }, ms, ms);
}

enum Codecs { Flv1Speex = 0, AvcAac = 1 };

constexpr int kStreams = 4;
constexpr int kGopMs = 1000;
constexpr int kFirstPictureRounds = 8;
constexpr int kCpuRounds = 3;
constexpr int kSteadySeconds = 15;
constexpr const char *kDeblocking = "pp=hb|a/vb|a";
// Borrowed from main's local, not owned. Must be set before streamUrl() or Player::start() runs,
// because both read the port through it.
peers::Nginx *g_nginx = nullptr;

QString streamName(Codecs codecs, int i)
{
    return QStringLiteral("%1-%2").arg(codecs == Flv1Speex ? "flv1" : "avc").arg(i);
}

QString streamUrl(Codecs codecs, int i)
{
    return QStringLiteral("rtmp://127.0.0.1:%1/live/%2").arg(g_nginx->port()).arg(streamName(codecs, i));
}

// A video payload that is a picture decodable on its own (not an AVC configuration).
bool keyPicture(const QByteArray &payload)
{
    if (payload.isEmpty() || (quint8(payload.at(0)) >> 4) != 1)
        return false;
    return (quint8(payload.at(0)) & 0x0F) != codec::FlvVideoDecoder::Avc
        || (payload.size() > 1 && payload.at(1) == 1);
}

// One played stream on a connection of its own (nginx-rtmp numbers the streams of a
// connection alike), deblocked as the client's played streams are. Notes when its first key
// picture arrived and when that picture (or a later one) was shown.
struct Player
{
    std::unique_ptr<rtmp::RtmpConnection> connection = std::make_unique<rtmp::RtmpConnection>();
    rtmp::RtmpStream *stream = nullptr;
    codec::StreamPlayback *playback = nullptr;
    QVideoSink sink;
    int pictures = 0;
    QElapsedTimer clock;
    qint64 keyArrivedNs = -1;
    qint64 keyTime = -1;
    qint64 keyShownNs = -1;

    void start(const QString &name)
    {
        clock.start();
        QObject::connect(connection.get(), &rtmp::RtmpConnection::netStatus, connection.get(),
                         [this, name](const QString &code, const QVariantMap &) {
                             if (code != QLatin1String("NetConnection.Connect.Success") || stream)
                                 return;
                             stream = new rtmp::RtmpStream(connection.get());
                             playback = codec::StreamPlayback::attach(stream, name);
                             playback->setDeblocking(int(codec::FlvVideoDecoder::Deblocking::Always));
                             playback->addVideoSink(&sink);
                             // Before the playback's own connection: the arrival is noted first.
                             QObject::connect(stream, &rtmp::RtmpStream::videoMessage, playback,
                                              [this](quint32 timestamp, const QByteArray &payload) {
                                                  if (keyArrivedNs < 0 && keyPicture(payload)) {
                                                      keyArrivedNs = clock.nsecsElapsed();
                                                      keyTime = timestamp;
                                                  }
                                              });
                             QObject::connect(stream, &rtmp::RtmpStream::audioMessage, playback,
                                              &codec::StreamPlayback::pushAudio);
                             QObject::connect(stream, &rtmp::RtmpStream::videoMessage, playback,
                                              &codec::StreamPlayback::pushVideo);
                             QObject::connect(playback, &codec::StreamPlayback::framePresented, playback,
                                              [this](qint64 time) {
                                                  ++pictures;
                                                  if (keyShownNs < 0 && keyTime >= 0 && time >= keyTime)
                                                      keyShownNs = clock.nsecsElapsed();
                                              });
                             stream->play(name);
                         });
        connection->connect(QStringLiteral("rtmp://127.0.0.1:%1/live").arg(g_nginx->port()));
    }
    ~Player()
    {
        if (playback)
            playback->release();
        connection->close();
    }
};

QByteArray flvTag(quint8 type, quint32 timestamp, const QByteArray &body)
{
    QByteArray tag;
    tag.reserve(11 + body.size() + 4);
    const auto size = quint32(body.size());
    tag.append(char(type));
    tag.append(char(size >> 16)).append(char(size >> 8)).append(char(size));
    tag.append(char(timestamp >> 16)).append(char(timestamp >> 8)).append(char(timestamp));
    tag.append(char(timestamp >> 24));
    tag.append(3, '\0');
    tag.append(body);
    const quint32 back = 11 + size;
    tag.append(char(back >> 24)).append(char(back >> 16)).append(char(back >> 8)).append(char(back));
    return tag;
}

// ffmpeg tuned for its first picture, fed through a pipe what an RTMP stream of our own plays:
// the FLV header at once, the codec configurations and the stream from its first key picture
// on; timed from writing that key picture to ffmpeg's first byte of raw picture out.
struct FfmpegFirstPicture
{
    QProcess ffmpeg;
    std::unique_ptr<rtmp::RtmpConnection> connection = std::make_unique<rtmp::RtmpConnection>();
    rtmp::RtmpStream *stream = nullptr;
    QByteArray videoConfig, audioConfig;
    QElapsedTimer clock;
    qint64 keyArrivedNs = -1;
    qint64 pictureNs = -1;

    explicit FfmpegFirstPicture(Codecs codecs)
    {
        QStringList args{
            "-hide_banner", "-loglevel", "error",    "-probesize", "8192",   "-analyzeduration", "0",
            "-fflags",      "nobuffer",  "-threads", "1",          "-flags", "low_delay",        "-f",
            "flv",          "-i",        "pipe:0",   "-frames:v",  "1"};
        if (codecs == Flv1Speex)
            args << "-vf" << kDeblocking;
        args << "-an"
             << "-f"
             << "rawvideo"
             << "-pix_fmt"
             << "yuv420p"
             << "pipe:1";
        QObject::connect(&ffmpeg, &QProcess::readyReadStandardOutput, &ffmpeg, [this] {
            if (pictureNs < 0)
                pictureNs = clock.nsecsElapsed();
            ffmpeg.readAllStandardOutput();
        });
        ffmpeg.start(QStringLiteral("ffmpeg"), args);
        ffmpeg.waitForStarted();
        // Audio and video, as the publisher's streams have.
        ffmpeg.write(QByteArray("FLV\x01\x05\x00\x00\x00\x09\x00\x00\x00\x00", 13));
        ffmpeg.waitForBytesWritten(1000);
    }

    void start(const QString &name)
    {
        clock.start();
        QObject::connect(connection.get(), &rtmp::RtmpConnection::netStatus, connection.get(),
                         [this, name](const QString &code, const QVariantMap &) {
                             if (code != QLatin1String("NetConnection.Connect.Success") || stream)
                                 return;
                             stream = new rtmp::RtmpStream(connection.get());
                             QObject::connect(stream, &rtmp::RtmpStream::videoMessage, stream,
                                              [this](quint32 t, const QByteArray &p) { video(t, p); });
                             QObject::connect(stream, &rtmp::RtmpStream::audioMessage, stream,
                                              [this](quint32 t, const QByteArray &p) { audio(t, p); });
                             stream->play(name);
                         });
        connection->connect(QStringLiteral("rtmp://127.0.0.1:%1/live").arg(g_nginx->port()));
    }

    void send(const QByteArray &tag)
    {
        ffmpeg.write(tag);
        ffmpeg.waitForBytesWritten(1000);
    }

    void video(quint32 timestamp, const QByteArray &payload)
    {
        if (keyArrivedNs < 0) {
            if (payload.size() > 1 && (quint8(payload.at(0)) & 0x0F) == codec::FlvVideoDecoder::Avc
                && payload.at(1) == 0)
                videoConfig = flvTag(9, timestamp, payload);
            if (!keyPicture(payload))
                return;
            keyArrivedNs = clock.nsecsElapsed();
            send(videoConfig + flvTag(9, timestamp, payload) + audioConfig);
            return;
        }
        send(flvTag(9, timestamp, payload));
    }

    void audio(quint32 timestamp, const QByteArray &payload)
    {
        if (keyArrivedNs < 0) {
            if (payload.size() > 1 && (quint8(payload.at(0)) >> 4) == codec::FlvAudioDecoder::Aac
                && payload.at(1) == 0)
                audioConfig = flvTag(8, timestamp, payload);
            return;
        }
        send(flvTag(8, timestamp, payload));
    }

    ~FfmpegFirstPicture()
    {
        connection->close();
        ffmpeg.closeWriteChannel();
        if (!ffmpeg.waitForFinished(3000)) {
            ffmpeg.kill();
            ffmpeg.waitForFinished();
        }
    }
};

// Joins at a random phase of the GOP; the milliseconds from the key picture's arrival to it
// shown, negative when none came.
double clientFirstPicture(Codecs codecs)
{
    wait(int(QRandomGenerator::global()->bounded(kGopMs)));
    Player player;
    player.start(streamName(codecs, 0));
    spinUntil([&] { return player.keyShownNs >= 0; }, 10000);
    return player.keyShownNs < 0 ? -1 : (player.keyShownNs - player.keyArrivedNs) / 1e6;
}

double ffmpegFirstPicture(Codecs codecs)
{
    FfmpegFirstPicture peer(codecs);
    wait(int(QRandomGenerator::global()->bounded(kGopMs)));
    peer.start(streamName(codecs, 0));
    spinUntil([&] { return peer.pictureNs >= 0; }, 10000);
    return peer.pictureNs < 0 || peer.keyArrivedNs < 0 ? -1 : (peer.pictureNs - peer.keyArrivedNs) / 1e6;
}

void FirstPicture(benchmark::State &state)
{
    const auto codecs = Codecs(state.range(0));
    for (auto _ : state) {
        std::vector<double> client, ffmpeg, ratios;
        for (int round = 0; round < kFirstPictureRounds; ++round) {
            const double c = clientFirstPicture(codecs);
            const double f = ffmpegFirstPicture(codecs);
            if (c < 0 || f < 0) {
                state.SkipWithError(c < 0 ? "the client showed no picture" : "ffmpeg gave no picture");
                return;
            }
            client.push_back(c);
            ffmpeg.push_back(f);
            ratios.push_back(c / f);
        }
        bench::reportSpread(state, "client_ms", client);
        bench::reportSpread(state, "ffmpeg_ms", ffmpeg);
        bench::reportRatio(state, "time_ratio", ratios, 0, QStringLiteral("tuned ffmpeg"));
    }
}
BENCHMARK(FirstPicture)->Arg(Flv1Speex)->Arg(AvcAac)->ArgName("avc")->Iterations(1)->Unit(benchmark::kSecond);

// User and system CPU seconds of another process so far, from /proc.
double processCpuSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // The fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// One ffmpeg with the four streams as inputs, each deblocked and its sound resampled to the
// mix rate, into null outputs; its progress tells the pictures it has decoded.
struct FfmpegFourStreams
{
    QProcess ffmpeg;
    qint64 frames = 0;

    FfmpegFourStreams()
    {
        QStringList args{"-hide_banner", "-loglevel", "error",         "-nostats",
                         "-progress",    "pipe:1",    "-stats_period", "0.5"};
        QString graph;
        for (int i = 0; i < kStreams; ++i) {
            args << "-rw_timeout"
                 << "10000000"
                 << "-export_side_data"
                 << "venc_params"
                 << "-i" << streamUrl(Flv1Speex, i);
            graph += QStringLiteral("[%1:v]%2[v%1];").arg(i).arg(kDeblocking);
        }
        graph.chop(1);
        args << "-filter_complex" << graph;
        for (int i = 0; i < kStreams; ++i)
            args << "-map" << QStringLiteral("[v%1]").arg(i) << "-map" << QStringLiteral("%1:a").arg(i)
                 << "-ar" << QString::number(codec::OutputFormat::rate) << "-ac"
                 << QString::number(codec::OutputFormat::channels) << "-fps_mode"
                 << "passthrough"
                 << "-f"
                 << "null"
                 << "-";
        QObject::connect(&ffmpeg, &QProcess::readyReadStandardOutput, &ffmpeg, [this] {
            for (const QByteArray &line : ffmpeg.readAllStandardOutput().split('\n'))
                if (line.startsWith("frame="))
                    frames = line.mid(6).trimmed().toLongLong();
        });
        ffmpeg.start(QStringLiteral("ffmpeg"), args);
        ffmpeg.waitForStarted();
    }
    ~FfmpegFourStreams()
    {
        ffmpeg.terminate();
        if (!ffmpeg.waitForFinished(5000)) {
            ffmpeg.kill();
            ffmpeg.waitForFinished();
        }
    }
};

void FourStreams(benchmark::State &state)
{
    auto counts = std::make_shared<CountingAudioOutput::Counts>();
    codec::AudioMixer::instance()->setOutput(std::make_unique<CountingAudioOutput>(counts));
    for (auto _ : state) {
        std::vector<double> client, ffmpeg, ratios, clientPictures, ffmpegPictures;
        for (int round = 0; round < kCpuRounds; ++round) {
            std::vector<std::unique_ptr<Player>> players;
            for (int i = 0; i < kStreams; ++i) {
                players.push_back(std::make_unique<Player>());
                players.back()->start(streamName(Flv1Speex, i));
            }
            FfmpegFourStreams peer;
            // Both play: every stream of the client has shown a picture, and ffmpeg decodes.
            spinUntil(
                [&] {
                    return peer.frames > 0 && std::all_of(players.begin(), players.end(), [](auto &p) {
                               return p->pictures > 0;
                           });
                },
                30000);
            if (peer.frames <= 0) {
                state.SkipWithError("ffmpeg did not play");
                break;
            }
            const double clientCpu = cpuSeconds(RUSAGE_SELF);
            const double peerCpu = processCpuSeconds(peer.ffmpeg.processId());
            int before = 0;
            for (auto &p : players)
                before += p->pictures;
            const qint64 framesBefore = peer.frames;
            QElapsedTimer t;
            t.start();
            wait(kSteadySeconds * 1000);
            const double seconds = t.nsecsElapsed() / 1e9;
            const double c = (cpuSeconds(RUSAGE_SELF) - clientCpu) / seconds;
            const double f = (processCpuSeconds(peer.ffmpeg.processId()) - peerCpu) / seconds;
            int pictures = 0;
            for (auto &p : players)
                pictures += p->pictures;
            client.push_back(c);
            ffmpeg.push_back(f);
            ratios.push_back(c / f);
            clientPictures.push_back((pictures - before) / seconds);
            // ffmpeg's progress counts the first output's pictures: one stream of four.
            ffmpegPictures.push_back(double(peer.frames - framesBefore) * kStreams / seconds);
        }
        bench::reportSpread(state, "client_cpu_s_per_media_s", client);
        bench::reportSpread(state, "ffmpeg_cpu_s_per_media_s", ffmpeg);
        bench::reportSpread(state, "client_pictures_per_s", clientPictures);
        bench::reportSpread(state, "ffmpeg_pictures_per_s", ffmpegPictures);
        state.counters["peak_rss_mb"] = peakRssMb();
        bench::reportRatio(state, "cpu_ratio", ratios, 1.1,
                           QStringLiteral("ffmpeg with the same deblocking"));
    }
    codec::AudioMixer::instance()->setOutput(nullptr);
}
BENCHMARK(FourStreams)->Iterations(1)->Unit(benchmark::kSecond);

QStringList publisherArgs(Codecs codecs, int i)
{
    QStringList args{"-hide_banner",
                     "-loglevel",
                     "error",
                     "-re",
                     "-f",
                     "lavfi",
                     "-i",
                     QStringLiteral("testsrc=size=640x480:rate=15"),
                     "-f",
                     "lavfi",
                     "-i",
                     QStringLiteral("sine=frequency=%1:sample_rate=%2")
                         .arg(300 + 100 * i)
                         .arg(codecs == Flv1Speex ? 16000 : 44100),
                     "-g",
                     QString::number(15 * kGopMs / 1000)};
    if (codecs == Flv1Speex)
        args << "-c:v"
             << "flv1"
             << "-b:v"
             << "262144"
             << "-c:a"
             << "libspeex"
             << "-ac"
             << "1";
    else
        args << "-c:v"
             << "libx264"
             << "-preset"
             << "veryfast"
             << "-tune"
             << "zerolatency"
             << "-pix_fmt"
             << "yuv420p"
             << "-c:a"
             << "aac";
    args << "-f"
         << "flv" << streamUrl(codecs, i);
    return args;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    peers::Nginx nginx;
    if (!nginx.start()) {
        fprintf(stderr, "nginx with the RTMP module did not start\n");
        return 1;
    }
    g_nginx = &nginx;
    // The live streams, published until the run ends: four flv1 + Speex, one H.264 + AAC.
    std::vector<std::unique_ptr<QProcess>> publishers;
    const auto publish = [&](Codecs codecs, int i) {
        auto p = std::make_unique<QProcess>();
        // No pipes: the played side's event loop has nothing of the publishers to watch.
        p->setStandardInputFile(QProcess::nullDevice());
        p->setStandardOutputFile(QProcess::nullDevice());
        p->setStandardErrorFile(QProcess::nullDevice());
        p->start(QStringLiteral("ffmpeg"), publisherArgs(codecs, i));
        p->waitForStarted();
        publishers.push_back(std::move(p));
    };
    for (int i = 0; i < kStreams; ++i)
        publish(Flv1Speex, i);
    publish(AvcAac, 0);
    QThread::sleep(3);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto &p : publishers) {
        p->terminate();
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished();
        }
    }
    return 0;
}
