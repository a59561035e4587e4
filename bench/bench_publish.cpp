// Publishing the own camera (640x480, 15 fps, Sorenson H.263 at 32768 bytes per second) and
// microphone (Speex wide band, quality 6) into nginx-rtmp on loopback, beside the ffmpeg
// command encoding the same synthetic pictures and tone with the same codecs and rates:
// - Publish: CPU time per second of publishing (the client: drawing the test picture,
//   capture, encoding, sending; ffmpeg: reading the raw pictures and tone, encoding, sending);
// - FirstVideo: from the server's PUBLISH answer to the first video message written to the
//   connection; the stream's own round trip (createStream) is reported beside it.
#include "adapters/CallbackAdapter.h"
#include "capture/Synthetic.h"
#include "controllers/MainController.h"
#include "events/media/SoundEvent.h"
#include "events/media/UserVideoEvent.h"
#include "model/DataLocator.h"
#include "rtmp/MediaSource.h"
#include "vo/Records.h"

#include "BenchSupport.h"
#include "Peers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

using bench::cpuSeconds;
using bench::spinUntil;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFps = 15;
constexpr int kCameraBW = 32768; // bytes per second
constexpr int kSeconds = 5;
constexpr int kRounds = 3;

// Points at main's local and must be set before open() or Publish_Ffmpeg builds an address.
peers::Nginx *g_nginx = nullptr;
capture::SyntheticDevices *g_devices = nullptr;

ConnectionPtr open()
{
    ConnectionPtr c(new Connection, &QObject::deleteLater);
    c->setClient(CallbackAdapter::getInstance());
    // The flag and its connection end with this call: a status the connection emits later
    // (on close) must not write to it.
    bool done = false;
    QObject context;
    QObject::connect(c.data(), &rtmp::RtmpConnection::netStatus, &context,
                     [&done](const QString &, const QVariantMap &) { done = true; });
    c->connect(QStringLiteral("rtmp://127.0.0.1:%1/live").arg(g_nginx->port()));
    spinUntil([&] { return done; }, 10000);
    return c;
}

void setUpModel()
{
    // Both client benchmarks start from here, so they capture with the same settings. Quality 6 is
    // matched by -cbr_quality 6 on the ffmpeg side, and the size, rate and bandwidth come from the
    // same constants.
    DataLocator *model = DataLocator::getInstance();
    model->user()->ID = QStringLiteral("bench");
    model->setCamWidth(kWidth);
    model->setCamHeight(kHeight);
    model->setCameraFPS(kFps);
    model->setCameraBW(kCameraBW);
    model->setEncodeQuality(6);
}

void publishCamera()
{
    // The bandwidth travels in the event as well as in the model. FirstVideo_Client reads the
    // model's video stream right after this function returns, so it relies on the dispatch having
    // created the stream by then.
    auto answer = UserVideoDataPtr::create();
    answer->allowedBandwidth = kCameraBW;
    UserVideoEvent(UserVideoEvent::PUBLISH, answer).dispatch();
}

void stopAll()
{
    // Stops both kinds of media, even after FirstVideo_Client, which publishes the camera alone.
    UserVideoEvent(UserVideoEvent::STOP_PUBLISHING).dispatch();
    SoundEvent(SoundEvent::STOP_PUBLISHING).dispatch();
}

// CPU seconds per second of publishing the camera and the microphone, each on its connection.
double publishClient(const ConnectionPtr &cameraConnection, const ConnectionPtr &micConnection)
{
    DataLocator *model = DataLocator::getInstance();
    model->setConnection(cameraConnection);
    publishCamera();
    model->setConnection(micConnection);
    SoundEvent(SoundEvent::PUBLISH).dispatch();
    spinUntil([&] { return model->user()->translatingVideo() && model->user()->translatingAudio(); }, 10000);
    const double cpu0 = cpuSeconds(RUSAGE_SELF);
    QElapsedTimer t;
    t.start();
    spinUntil([] { return false; }, kSeconds * 1000);
    const double used = (cpuSeconds(RUSAGE_SELF) - cpu0) / (t.nsecsElapsed() / 1e9);
    stopAll();
    spinUntil([] { return false; }, 200);
    return used;
}

// The same pictures (the synthetic camera's test picture, frame by frame) and tone as raw
// input files, so that ffmpeg only encodes and sends.
struct RawInput
{
    // Must stay the first member: the two paths below are initialised from it, and it is destroyed
    // last, taking the files with it.
    QTemporaryDir dir;
    QString video = dir.path() + "/camera.bgra";
    QString audio = dir.path() + "/tone.s16";

    RawInput()
    {
        QFile v(video);
        v.open(QIODevice::WriteOnly);
        // 15 * 6 = 90 pictures, a second more than -t asks for, so the input does not run dry.
        // ffmpeg takes 640 * 480 * 4 = 1,228,800 bytes per picture, so the image must be 32 bits
        // per pixel with no padding between rows.
        for (int n = 0; n < kFps * (kSeconds + 1); ++n) {
            const QImage picture = capture::SyntheticCamera::testPicture(kWidth, kHeight, n);
            v.write(reinterpret_cast<const char *>(picture.constBits()), picture.sizeInBytes());
        }
        QFile a(audio);
        a.open(QIODevice::WriteOnly);
        // 16000 * 6 samples of two bytes are 192,000 bytes. They can start uninitialised because
        // the loop below fills all 96,000 samples.
        QByteArray pcm(16000 * (kSeconds + 1) * 2, Qt::Uninitialized);
        auto *s = reinterpret_cast<qint16 *>(pcm.data());
        // A 440 Hz tone at half of full scale: sample 0 is 0 and sample 9, near the first crest,
        // is 16382.
        for (int i = 0; i < 16000 * (kSeconds + 1); ++i)
            s[i] = qint16(std::lround(16384 * std::sin(2 * M_PI * 440 * i / 16000.0)));
        a.write(pcm);
    }
};

// CPU seconds per second of the ffmpeg command publishing the same input.
double publishFfmpeg(const RawInput &input, int run)
{
    const double cpu0 = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer t;
    t.start();
    QProcess ffmpeg;
    const QString size = QStringLiteral("%1x%2").arg(kWidth).arg(kHeight);
    const QString rate = QString::number(kCameraBW * 8);
    ffmpeg.start("ffmpeg",
                 {"-hide_banner",
                  "-loglevel",
                  "error",
                  "-re",
                  "-f",
                  "rawvideo",
                  "-pix_fmt",
                  "bgra",
                  "-s",
                  size,
                  "-r",
                  QString::number(kFps),
                  "-i",
                  input.video,
                  "-re",
                  "-f",
                  "s16le",
                  "-ar",
                  "16000",
                  "-ac",
                  "1",
                  "-i",
                  input.audio,
                  "-t",
                  QString::number(kSeconds),
                  "-c:v",
                  "flv1",
                  "-b:v",
                  rate,
                  "-maxrate",
                  rate,
                  "-bufsize",
                  QString::number(kCameraBW * 16),
                  "-g",
                  QString::number(2 * kFps),
                  "-c:a",
                  "libspeex",
                  "-cbr_quality",
                  "6",
                  "-frames_per_packet",
                  "1",
                  "-f",
                  "flv",
                  QStringLiteral("rtmp://127.0.0.1:%1/live/peer%2").arg(g_nginx->port()).arg(run)});
    ffmpeg.waitForFinished(60000);
    return (cpuSeconds(RUSAGE_CHILDREN) - cpu0) / (t.nsecsElapsed() / 1e9);
}

// The client and ffmpeg in turn, round by round: CPU time per second of publishing, and the
// client's over ffmpeg's for each round.
void Publish_ClientVsFfmpeg(benchmark::State &state)
{
    setUpModel();
    DataLocator *model = DataLocator::getInstance();
    const ConnectionPtr cameraConnection = open();
    const ConnectionPtr micConnection = open();
    const RawInput input;
    int run = 0;
    for (auto _ : state) {
        std::vector<double> client, ffmpeg, ratios;
        for (int round = 0; round < kRounds; ++round) {
            client.push_back(publishClient(cameraConnection, micConnection));
            ffmpeg.push_back(publishFfmpeg(input, run++));
            ratios.push_back(client.back() / ffmpeg.back());
        }
        bench::reportSpread(state, "client_cpu_s_per_s", client);
        bench::reportSpread(state, "ffmpeg_cpu_s_per_s", ffmpeg);
        bench::reportRatio(state, "cpu_ratio", ratios, 0, QStringLiteral("ffmpeg"));
    }
    cameraConnection->close();
    micConnection->close();
    model->setConnection({});
}

void FirstVideo_Client(benchmark::State &state)
{
    setUpModel();
    DataLocator *model = DataLocator::getInstance();
    const ConnectionPtr connection = open();
    model->setConnection(connection);
    std::vector<double> roundTrips, intervals;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        qint64 readyNs = -1;
        qint64 firstNs = -1;
        publishCamera();
        const VideoStreamPtr stream = model->videoStream();
        QObject context;
        QObject::connect(stream.data(), &rtmp::RtmpStream::ready, &context,
                         [&] { readyNs = t.nsecsElapsed(); });
        QObject::connect(stream->camera(), &rtmp::MediaSource::videoFrame, &context,
                         [&](quint32, const QByteArray &) {
                             if (firstNs < 0 && stream->publishing())
                                 firstNs = t.nsecsElapsed();
                         });
        spinUntil([&] { return firstNs >= 0; }, 10000);
        state.SetIterationTime(firstNs / 1e9);
        roundTrips.push_back(readyNs / 1e6);
        intervals.push_back(firstNs / 1e6 * kFps / 1000.0);
        stopAll();
        spinUntil([] { return false; }, 200);
    }
    bench::reportSpread(state, "createStream_ms", roundTrips);
    state.counters["frame_interval_ms"] = 1000.0 / kFps;
    // The first video message in frame intervals of the camera.
    bench::reportRatio(state, "first_video", intervals, 0, QStringLiteral("of a frame interval"));
    connection->close();
    model->setConnection({});
}

BENCHMARK(Publish_ClientVsFfmpeg)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(FirstVideo_Client)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    peers::Nginx nginx;
    if (!nginx.start()) {
        fprintf(stderr, "nginx did not start\n");
        return 1;
    }
    g_nginx = &nginx;
    capture::SyntheticDevices devices;
    g_devices = &devices;
    // Takes a pointer to a local, so it is installed before the controller exists and cleared
    // before the devices are destroyed.
    capture::Devices::install(&devices);
    MainController controller;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    capture::Devices::install(nullptr);
    return 0;
}
