// Played media when the server does not pace it, beside what ffmpeg decodes of the very same
// FLV data (the peer: every picture and all of the sound):
// - SentAhead: a server sends 10 s of 640x480 Sorenson H.263 and AAC at once; pictures shown
//   and sound heard (goal: every picture and all of the sound, ratio 1.00);
// - GuiStall: 2 s of pictures and sound delivered, then the GUI thread stands still for 2.5 s;
//   the sound heard meanwhile (goal: all 2 s of it, ratio 1.00).
// Rounds alternate the client and the peer; each figure is the median with its spread.
#include "codec/AudioMixer.h"
#include "codec/StreamPlayback.h"

#include "CountingAudioOutput.h"
#include "FlvFile.h"
#include "BenchSupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QVideoSink>

#include <benchmark/benchmark.h>

namespace {

// Main encodes two clips with ffmpeg before any benchmark runs and publishes them through g_ten
// and g_two. Each round pushes a clip's parsed tags into a StreamPlayback, whose sound ends in a
// CountingAudioOutput installed in the shared AudioMixer, then lets ffprobe and ffmpeg decode the
// same file. The ratio is taken within the round, so both sides of a division ran close together
// in time. The mixer's output is process-wide, so it is replaced at the start of a playback and
// cleared again before the next one.
constexpr int kRounds = 3;

// One encoded clip in two forms: the file, which the peer reads, and its parsed tags, which the
// client is fed. The directory removes the file when it is destroyed, so a Media must outlive
// every round that uses it.
struct Media
{
    QTemporaryDir dir;
    QString file;
    QList<flvfile::Tag> tags;
    int pictures = 0;
};

Media *g_ten = nullptr; // 10 s
Media *g_two = nullptr; // 2 s

// Fills a fresh Media once: the picture count is added to, not reset. At 15 pictures per second,
// 10 s should give about 150.
bool encode(Media *m, int seconds)
{
    m->file = m->dir.filePath(QStringLiteral("media.flv"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-hide_banner", "-loglevel",
                                            "error",        "-y",
                                            "-f",           "lavfi",
                                            "-i",           "testsrc=size=640x480:rate=15",
                                            "-f",           "lavfi",
                                            "-i",           "sine=frequency=440:sample_rate=44100",
                                            "-t",           QString::number(seconds),
                                            "-c:v",         "flv1",
                                            "-g",           "15",
                                            "-b:v",         "800k",
                                            "-c:a",         "aac",
                                            "-ar",          "44100",
                                            "-f",           "flv",
                                            m->file});
    // False also when ffmpeg could not be started, so a machine without it ends in main's error
    // message.
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
        return false;
    QFile f(m->file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    m->tags = flvfile::parse(f.readAll());
    // FLV tag type 9 is video and 8 is audio; the comparison adds 1 for each video tag.
    for (const auto &t : m->tags)
        m->pictures += t.type == 9;
    return m->pictures > 0;
}

// What the client shows and hears of a stream whose tags all arrive at once.
struct Heard
{
    double pictures = 0;
    double soundSeconds = 0;
};

// With stallMs of 0 it waits for the clip to play to its end and counts both kinds. With a stall
// it measures only the sound during the sleep, leaves pictures at 0, and leaves the output
// installed for the caller to clear.
Heard playAtOnce(const Media &m, int stallMs)
{
    // Shared with the output, which the mixer owns, so the counts stay readable here whatever
    // becomes of the output.
    auto counts = std::make_shared<CountingAudioOutput::Counts>();
    codec::AudioMixer::instance()->setOutput(std::make_unique<CountingAudioOutput>(counts));
    Heard heard;
    {
        QObject stream;
        codec::StreamPlayback *playback = codec::StreamPlayback::attach(&stream, QStringLiteral("ahead"));
        QVideoSink sink;
        playback->addVideoSink(&sink);
        int shown = 0;
        QObject::connect(playback, &codec::StreamPlayback::framePresented, playback,
                         [&](qint64) { ++shown; });
        // Timestamp of the last picture pushed; playback has reached the end of the pictures once
        // its position gets there.
        qint64 last = 0;
        for (const auto &t : m.tags) {
            if (t.type == 9) {
                playback->pushVideo(t.timestamp, t.body);
                last = t.timestamp;
            } else if (t.type == 8) {
                playback->pushAudio(t.timestamp, t.body);
            }
        }
        if (stallMs > 0) {
            // Samples counted while the tags were being pushed are left out. This thread sleeps
            // next, so whatever is added was delivered by another thread.
            const qint64 before = counts->soundSamples;
            QThread::msleep(stallMs); // the GUI thread does not come round
            heard.soundSeconds = double(counts->soundSamples - before) / (2 * codec::OutputFormat::rate);
            return heard;
        }
        bench::spinUntil([&] { return playback->position() >= last; }, 30000, 5);
        bench::spinUntil([] { return false; }, 300, 5); // the last sound plays out
        heard.pictures = shown;
        // Samples are counted per channel, two to a frame, hence the division by twice the rate.
        heard.soundSeconds = double(counts->soundSamples) / (2 * codec::OutputFormat::rate);
    }
    codec::AudioMixer::instance()->setOutput(nullptr);
    return heard;
}

// What ffmpeg decodes of the same file: its pictures, and seconds of sound.
Heard ffmpegDecodes(const Media &m)
{
    Heard heard;
    QProcess pictures;
    pictures.start(QStringLiteral("ffprobe"),
                   {"-v", "error", "-count_frames", "-select_streams", "v", "-show_entries",
                    "stream=nb_read_frames", "-of", "csv=p=0", m.file});
    pictures.waitForFinished(60000);
    heard.pictures = pictures.readAll().trimmed().toDouble();
    QProcess sound;
    sound.start(QStringLiteral("ffmpeg"),
                {"-v", "error", "-i", m.file, "-vn", "-f", "s16le", "-ar", "48000", "-ac", "2", "pipe:1"});
    sound.waitForStarted();
    qint64 bytes = 0;
    // Output may still be buffered after the process has ended, so the loop goes on until both are
    // exhausted.
    while (sound.state() != QProcess::NotRunning || sound.bytesAvailable() > 0) {
        sound.waitForReadyRead(1000);
        bytes += sound.readAllStandardOutput().size();
    }
    // 16-bit stereo takes 4 bytes a frame: 1,920,000 bytes at 48000 Hz are 10 s.
    heard.soundSeconds = double(bytes) / (4 * 48000);
    return heard;
}

// The goal is judged on the worst round, not the median: ratios of 0.98, 1.00 and 1.00 against
// 0.99 show a median of 1.00 and still read "NOT met".
QString atLeastLabel(const std::string &name, const std::vector<double> &ratios, double goal)
{
    const bench::Spread s = bench::spread(ratios);
    return QStringLiteral("%1 = %2x ffmpeg (min %3, max %4, %5 rounds); goal >= %6x, %7")
        .arg(QString::fromStdString(name))
        .arg(s.median, 0, 'f', 2)
        .arg(s.min, 0, 'f', 2)
        .arg(s.max, 0, 'f', 2)
        .arg(ratios.size())
        .arg(goal, 0, 'f', 2)
        .arg(s.min >= goal ? "met" : "NOT met");
}

void SentAhead(benchmark::State &state)
{
    std::vector<double> pictures, sound, shown, heard;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const Heard client = playAtOnce(*g_ten, 0);
            const Heard peer = ffmpegDecodes(*g_ten);
            shown.push_back(client.pictures);
            heard.push_back(client.soundSeconds);
            pictures.push_back(client.pictures / peer.pictures);
            sound.push_back(client.soundSeconds / peer.soundSeconds);
        }
        // A nominal second, since the benchmark uses manual time; the real results are in the
        // counters and the label.
        state.SetIterationTime(1);
    }
    bench::reportSpread(state, "pictures_shown", shown);
    bench::reportSpread(state, "sound_heard_s", heard);
    bench::reportSpread(state, "pictures_ratio", pictures);
    bench::reportSpread(state, "sound_ratio", sound);
    state.counters["pictures_sent"] = g_ten->pictures;
    // If the peer decodes 150 pictures, 149 shown pass (0.993) and 148 do not (0.987).
    state.SetLabel(
        (atLeastLabel("pictures", pictures, 0.99) + QStringLiteral("; ") + atLeastLabel("sound", sound, 0.97))
            .toStdString());
}

void GuiStall(benchmark::State &state)
{
    std::vector<double> heard, ratio;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            // The stall is 500 ms longer than the clip, which leaves room for the sound's starting
            // delay.
            const Heard client = playAtOnce(*g_two, 2500);
            // The stalled playback returns without clearing the mixer's output, so it is done
            // here, before the peer runs.
            codec::AudioMixer::instance()->setOutput(nullptr);
            const Heard peer = ffmpegDecodes(*g_two);
            heard.push_back(client.soundSeconds);
            ratio.push_back(client.soundSeconds / peer.soundSeconds);
            bench::spinUntil([] { return false; }, 200, 5);
        }
        state.SetIterationTime(1);
    }
    bench::reportSpread(state, "sound_heard_in_stall_s", heard);
    bench::reportSpread(state, "sound_ratio", ratio);
    state.SetLabel(atLeastLabel("sound during the stall", ratio, 0.97).toStdString());
}

} // namespace

BENCHMARK(SentAhead)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(GuiStall)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    // Must precede the QGuiApplication, which picks its platform plugin when constructed; a value
    // already set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Media ten, two;
    if (!encode(&ten, 10) || !encode(&two, 2)) {
        fprintf(stderr, "ffmpeg did not encode the streams\n");
        return 1;
    }
    // Benchmark functions take only their State, so the clips reach them through these pointers,
    // valid until main returns.
    g_ten = &ten;
    g_two = &two;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
