// The encoders on the synthetic devices: what they emit decodes with FFmpeg's own decoders
// as the codec, size, rate and key-frame spacing the device's settings ask for.
#include "capture/Synthetic.h"
#include "codec/AudioEncoder.h"
#include "codec/VideoEncoder.h"

#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cmath>

using capture::Camera;
using capture::Microphone;
using capture::SyntheticCamera;
using capture::SyntheticDevices;
using codec::AudioEncoder;
using codec::VideoCodec;
using codec::VideoEncoder;

namespace {

struct Decoded
{
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    int frames = 0;   // pictures or sample frames decoded
    int failures = 0; // payloads the decoder refused
    QList<qint16> samples;
    QImage last; // the last picture of a Screen Video stream
};

// Decodes FLV payloads (their first byte is the FLV header of the tag) with FFmpeg.
// sampleRate: of a sound codec, which the FLV header gives and the decoder is told.
Decoded decode(AVCodecID id, const QList<QByteArray> &payloads, int sampleRate = 0)
{
    Decoded out;
    const AVCodec *codec = avcodec_find_decoder(id);
    if (!codec)
        return out;
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    if (sampleRate > 0) {
        ctx->sample_rate = sampleRate;
        ctx->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    }
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return out;
    }
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    for (const QByteArray &p : payloads) {
        QByteArray data = p.mid(1);
        data.append(QByteArray(AV_INPUT_BUFFER_PADDING_SIZE, '\0'));
        packet->data = reinterpret_cast<uint8_t *>(data.data());
        packet->size = int(p.size() - 1);
        // As a demuxer marks them: Screen Video 2 primes its inter frames with the key frame.
        packet->flags = (sampleRate == 0 && quint8(p.at(0)) >> 4 == 1) ? AV_PKT_FLAG_KEY : 0;
        if (avcodec_send_packet(ctx, packet) < 0) {
            ++out.failures;
            continue;
        }
        while (avcodec_receive_frame(ctx, frame) == 0) {
            ++out.frames;
            out.width = frame->width;
            out.height = frame->height;
            out.sampleRate = frame->sample_rate;
            if (frame->format == AV_PIX_FMT_BGR24)
                out.last = QImage(frame->data[0], frame->width, frame->height, frame->linesize[0],
                                  QImage::Format_BGR888)
                               .copy();
            if (frame->format == AV_SAMPLE_FMT_FLT || frame->format == AV_SAMPLE_FMT_FLTP) {
                const auto *f = reinterpret_cast<const float *>(frame->data[0]);
                for (int i = 0; i < frame->nb_samples; ++i)
                    out.samples.append(qint16(std::lround(f[i] * 32767)));
            } else if (frame->format == AV_SAMPLE_FMT_S16) {
                const auto *s = reinterpret_cast<const qint16 *>(frame->data[0]);
                for (int i = 0; i < frame->nb_samples; ++i)
                    out.samples.append(s[i]);
            }
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    return out;
}

// Zero crossings per second of a run of samples, past the first ones (where a codec settles):
// twice the pitch of a pure tone.
double crossingsPerSecond(const QList<qint16> &samples, int sampleRate, qsizetype skip)
{
    int crossings = 0;
    for (qsizetype i = skip + 1; i < samples.size(); ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    return crossings * double(sampleRate) / double(samples.size() - skip - 1);
}

// The largest difference of one colour channel between two pictures of one size.
int largestDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    int largest = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar *p = x.constScanLine(row);
        const uchar *q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 3; ++i)
            largest = qMax(largest, qAbs(int(p[i]) - int(q[i])));
    }
    return largest;
}

// A source that shows one picture, at its mode's rate.
class StillCamera : public Camera
{
public:
    explicit StillCamera(const QImage &picture)
        : Camera(QStringLiteral("still"), 0)
        , m_picture(picture)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { deliver(m_picture, capture::captureClockUs()); });
    }

protected:
    void startCapture() override
    {
        m_timer.start(int(1000 / fps()));
        deliver(m_picture, capture::captureClockUs());
    }
    void stopCapture() override { m_timer.stop(); }

private:
    QImage m_picture;
    QTimer m_timer;
};

// A gradient with noise in its three lowest bits: its lossless key frames are large, and
// fewer bits of colour make them much smaller.
QImage noisyGradient(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto noise = [&] { return int(random.bounded(8)); };
            image.setPixel(x, y,
                           qRgb(((x * 255 / width) & 0xF8) | noise(), ((y * 255 / height) & 0xF8) | noise(),
                                128 | noise()));
        }
    return image;
}

// A microphone that captures at a rate of its own whatever its setting, as the echo-cancelling
// one does; it hands on the samples it is fed.
class FixedRateMicrophone : public Microphone
{
public:
    explicit FixedRateMicrophone(int captureRate)
        : Microphone(QStringLiteral("fixed"), 0, true)
        , m_captureRate(captureRate)
    {}

    // ms of a 440 Hz tone, captured at timeUs.
    void feed(int ms, qint64 timeUs)
    {
        const qsizetype count = qsizetype(m_captureRate) * ms / 1000;
        QByteArray pcm(count * 2, Qt::Uninitialized);
        auto *out = reinterpret_cast<qint16 *>(pcm.data());
        for (qsizetype i = 0; i < count; ++i)
            out[i] = qint16(
                std::lround(16384 * std::sin(2 * M_PI * 440 * double(m_fed + i) / m_captureRate)));
        m_fed += count;
        deliver(pcm, timeUs, m_captureRate);
    }

private:
    int m_captureRate;
    qint64 m_fed = 0;
};

} // namespace

class TestEncoders : public QObject
{
    Q_OBJECT

private slots:
    void syntheticFacility()
    {
        SyntheticDevices two;
        QCOMPARE(two.cameraNames(), (QStringList{"Test camera 0", "Test camera 1"}));
        QCOMPARE(two.camera(QStringLiteral("1").toInt())->name(), QString("Test camera 1"));
        QVERIFY(two.screenSource(""));
        QCOMPARE(two.screenSource(""), two.screenSource("Test screen"));
        QVERIFY(!two.screenSource("HDMI-1"));
        QVERIFY(two.enhancedMicrophone()->enhanced());
        SyntheticDevices one(1);
        QVERIFY(one.camera(0));
        QVERIFY(!one.camera(1));
    }

    // The frame counter moves: consecutive pictures differ, the same number draws the same.
    void testPictureMoves()
    {
        const QImage a = SyntheticCamera::testPicture(176, 144, 7);
        QCOMPARE(a.size(), QSize(176, 144));
        QCOMPARE(SyntheticCamera::testPicture(176, 144, 7), a);
        QVERIFY(SyntheticCamera::testPicture(176, 144, 8) != a);
    }

    void video_data()
    {
        QTest::addColumn<int>("codecId");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("fps");
        QTest::addColumn<int>("bandwidth");
        QTest::addColumn<int>("flvId");
        QTest::newRow("camera flv1 176x144 at 7.5")
            << int(VideoCodec::SorensonH263) << 176 << 144 << 7.5 << 8192 << 2;
        QTest::newRow("camera flv1 320x240 at 15")
            << int(VideoCodec::SorensonH263) << 320 << 240 << 15.0 << 16384 << 2;
        QTest::newRow("screen video 1") << int(VideoCodec::ScreenVideo1) << 320 << 200 << 5.0 << 16384 << 3;
        QTest::newRow("screen video 2") << int(VideoCodec::ScreenVideo2) << 320 << 200 << 5.0 << 16384 << 6;
    }

    void video()
    {
        QFETCH(int, codecId);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(double, fps);
        QFETCH(int, bandwidth);
        QFETCH(int, flvId);
        SyntheticDevices devices;
        Camera *cam = codecId == int(VideoCodec::SorensonH263) ? devices.camera(1) : devices.screenSource("");
        cam->setMode(width, height, fps, true);
        cam->setQuality(bandwidth, 0);
        VideoEncoder *encoder = VideoEncoder::of(cam, VideoCodec(codecId));
        QCOMPARE(VideoEncoder::of(cam, VideoCodec(codecId)), encoder);

        QList<QByteArray> payloads;
        QList<quint32> times;
        auto link = connect(encoder, &rtmp::MediaSource::videoFrame, this,
                            [&](quint32 ts, const QByteArray &p) {
                                times << ts;
                                payloads << p;
                            });
        encoder->start();
        QTRY_VERIFY(cam->active());
        // Nothing goes out before a stream asks for its key frame.
        QTest::qWait(int(2500 / fps));
        QVERIFY(payloads.isEmpty());
        encoder->requestKeyFrame();
        const int wanted = int(std::ceil(3 * fps)); // three seconds
        QTRY_VERIFY_WITH_TIMEOUT(payloads.size() >= wanted, 30000);
        disconnect(link);
        encoder->stop();
        QTRY_VERIFY(!cam->active());

        int lastKey = -1;
        int longestGap = 0;
        qint64 bytes = 0;
        for (int i = 0; i < payloads.size(); ++i) {
            const auto header = quint8(payloads[i].at(0));
            QCOMPARE(header & 0x0F, flvId);
            bytes += payloads[i].size();
            if (header >> 4 == 1) {
                longestGap = qMax(longestGap, i - lastKey);
                lastKey = i;
            }
        }
        QCOMPARE(quint8(payloads.first().at(0)) >> 4, 1); // starts with a key frame
        longestGap = qMax(longestGap, int(payloads.size()) - lastKey);
        QVERIFY2(longestGap <= int(std::floor(2 * fps)), qPrintable(QString::number(longestGap)));

        // Capture times, in step with the rate.
        const double span = times.last() - times.first();
        const double measured = (times.size() - 1) * 1000.0 / span;
        QVERIFY2(std::abs(measured - fps) <= fps * 0.1, qPrintable(QString::number(measured)));

        const AVCodecID id = flvId == 2 ? AV_CODEC_ID_FLV1
            : flvId == 3                ? AV_CODEC_ID_FLASHSV
                                        : AV_CODEC_ID_FLASHSV2;
        const Decoded d = decode(id, payloads);
        QCOMPARE(d.failures, 0);
        QCOMPARE(d.frames, int(payloads.size()));
        QCOMPARE(d.width, width);
        QCOMPARE(d.height, height);
        if (flvId == 2) {
            // The bandwidth is held: rate control over the run, with room for the key frames.
            const double rate = bytes * 1000.0 / (span + 1000.0 / fps);
            QVERIFY2(rate <= bandwidth * 1.5, qPrintable(QString::number(rate)));
        }
    }

    // The camera holds its bandwidth with quality 0 whatever it shows: the quantiser gives
    // way first, then detail and pictures, so that no two seconds carry more than 1.2 times
    // the bandwidth and pictures keep coming. Key frames stay two seconds apart, or (where
    // the bandwidth allows no picture in time) three. A picture the quantiser can hold
    // makes FFmpeg's rate control report no underflow; each kind of its messages is passed
    // on once.
    void cameraHoldsItsBandwidth_data()
    {
        QTest::addColumn<bool>("noise");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("fps");
        QTest::addColumn<int>("bandwidth");
        QTest::addColumn<double>("leastRate");    // of the pictures, per second
        QTest::addColumn<int>("longestKeyGap");   // ms
        QTest::addColumn<bool>("quantiserHolds"); // the coarsest quantiser keeps under the bandwidth
        QTest::newRow("noise 176x144 at 5, 8192")
            << true << 176 << 144 << 5.0 << 8192 << 3.0 << 3000 << false;
        QTest::newRow("noise 320x240 at 15, 16384")
            << true << 320 << 240 << 15.0 << 16384 << 5.0 << 3000 << false;
        QTest::newRow("test picture 176x144 at 5, 8192")
            << false << 176 << 144 << 5.0 << 8192 << 4.5 << 2200 << true;
        // The whole picture moves in every frame: at this size and rate, more than the coarsest
        // quantiser brings under the bandwidth.
        QTest::newRow("test picture 320x240 at 15, 16384")
            << false << 320 << 240 << 15.0 << 16384 << 13.5 << 2066 << false;
    }

    void cameraHoldsItsBandwidth()
    {
        QFETCH(bool, noise);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(double, fps);
        QFETCH(int, bandwidth);
        QFETCH(double, leastRate);
        QFETCH(int, longestKeyGap);
        QFETCH(bool, quantiserHolds);
        QLoggingCategory::setFilterRules(QStringLiteral("zelvane.media.debug=true"));
        static QStringList ffmpegLines;
        ffmpegLines.clear();
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &context, const QString &text) {
                if (text.startsWith(QLatin1String("ffmpeg:")))
                    ffmpegLines << text;
                else if (previous)
                    previous(type, context, text);
            });
        SyntheticDevices devices;
        auto *cam = static_cast<SyntheticCamera *>(devices.camera(1));
        cam->setPattern(noise ? SyntheticCamera::Pattern::Noise : SyntheticCamera::Pattern::TestPicture);
        cam->setMode(width, height, fps, true);
        cam->setQuality(bandwidth, 0);
        cam->setKeyFrameInterval(15);
        QList<QByteArray> payloads;
        QList<quint32> times;
        {
            VideoEncoder encoder(cam, VideoCodec::SorensonH263);
            connect(&encoder, &rtmp::MediaSource::videoFrame, this, [&](quint32 ts, const QByteArray &p) {
                times << ts;
                payloads << p;
            });
            encoder.start();
            encoder.requestKeyFrame();
            QTRY_VERIFY_WITH_TIMEOUT(!times.isEmpty() && times.last() - times.first() >= 10000, 40000);
        }
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());

        qint64 worst = 0;
        qint64 keyGap = 0;
        qint64 lastKey = times.first();
        for (qsizetype i = 0; i < times.size(); ++i) {
            qint64 bytes = 0;
            for (qsizetype j = i; j < times.size() && times[j] < times[i] + 2000; ++j)
                bytes += payloads[j].size();
            worst = qMax(worst, bytes);
            if (quint8(payloads[i].at(0)) >> 4 == 1) {
                keyGap = qMax<qint64>(keyGap, times[i] - lastKey);
                lastKey = times[i];
            }
        }
        const double rate = (times.size() - 1) * 1000.0 / (times.last() - times.first());
        qInfo("%lld pictures, %.1f a second; at most %lld bytes in two seconds, %.2f of the budget; "
              "key frames at most %lld ms apart",
              qlonglong(times.size()), rate, qlonglong(worst), double(worst) / (2.0 * bandwidth),
              qlonglong(keyGap));
        QVERIFY2(worst <= qint64(1.2 * 2 * bandwidth), qPrintable(QString::number(worst)));
        QVERIFY2(rate >= leastRate, qPrintable(QString::number(rate)));
        QVERIFY2(keyGap <= longestKeyGap, qPrintable(QString::number(keyGap)));
        const Decoded d = decode(AV_CODEC_ID_FLV1, payloads);
        QCOMPARE(d.failures, 0);
        QCOMPARE(d.frames, int(payloads.size()));

        if (quantiserHolds)
            QVERIFY2(ffmpegLines.filter("underflow").isEmpty(), qPrintable(ffmpegLines.join("; ")));
        QCOMPARE(QSet<QString>(ffmpegLines.begin(), ffmpegLines.end()).size(), ffmpegLines.size());
    }

    // Screen Video holds the bandwidth it is given while the screen asks for more: over the
    // published bytes the rate stays near it. Skipped pictures lose nothing: the last picture
    // decodes as the one captured at its time.
    void screenVideoHoldsItsBandwidth_data()
    {
        QTest::addColumn<int>("codecId");
        QTest::addColumn<int>("bandwidth");
        QTest::newRow("screen video 1, 4096") << int(VideoCodec::ScreenVideo1) << 4096;
        QTest::newRow("screen video 1, 16384") << int(VideoCodec::ScreenVideo1) << 16384;
        QTest::newRow("screen video 2, 4096") << int(VideoCodec::ScreenVideo2) << 4096;
        QTest::newRow("screen video 2, 16384") << int(VideoCodec::ScreenVideo2) << 16384;
    }

    void screenVideoHoldsItsBandwidth()
    {
        QFETCH(int, codecId);
        QFETCH(int, bandwidth);
        SyntheticDevices devices;
        Camera *screen = devices.screenSource("");
        screen->setMode(1024, 768, 5, true);
        screen->setQuality(bandwidth, 0);
        VideoEncoder encoder(screen, VideoCodec(codecId));
        QList<qint64> captured; // the capture time of each picture, by its frame number
        connect(screen, &Camera::frameCaptured, this, [&](const QImage &, qint64 t) { captured << t; });
        QList<QByteArray> payloads;
        QList<quint32> times;
        connect(&encoder, &rtmp::MediaSource::videoFrame, this, [&](quint32 ts, const QByteArray &p) {
            times << ts;
            payloads << p;
        });
        encoder.start();
        QTRY_VERIFY(screen->active());
        encoder.requestKeyFrame();
        QTRY_VERIFY_WITH_TIMEOUT(!times.isEmpty() && times.last() - times.first() >= 8000, 60000);
        encoder.disconnect(this);
        encoder.stop();

        QCOMPARE(quint8(payloads.first().at(0)) >> 4, 1);
        qint64 bytes = 0;
        for (qsizetype i = 0; i + 1 < payloads.size(); ++i)
            bytes += payloads[i].size();
        const double rate = bytes * 1000.0 / (times.last() - times.first());
        QVERIFY2(rate <= bandwidth * 1.5 && rate >= bandwidth * 0.5, qPrintable(QString::number(rate)));

        const Decoded d = decode(
            codecId == int(VideoCodec::ScreenVideo1) ? AV_CODEC_ID_FLASHSV : AV_CODEC_ID_FLASHSV2, payloads);
        QCOMPARE(d.failures, 0);
        QCOMPARE(d.frames, int(payloads.size()));
        const qsizetype n = std::find_if(captured.cbegin(), captured.cend(),
                                         [&](qint64 t) { return quint32(t / 1000) == times.last(); })
            - captured.cbegin();
        QVERIFY(n < captured.size());
        // Within what fewer bits of colour change; a block left behind would differ by far more.
        const int difference = largestDifference(d.last, SyntheticCamera::testPicture(1024, 768, n));
        QVERIFY2(difference <= 48, qPrintable(QString::number(difference)));
    }

    // Key frames larger than the bandwidth allows make the next ones carry fewer bits of
    // colour; a bandwidth that they fit leaves the picture as it is.
    void screenColourGivesWayToTheBandwidth_data()
    {
        QTest::addColumn<int>("bandwidth");
        QTest::addColumn<bool>("coarser");
        QTest::newRow("key frames fit") << 10000000 << false;
        QTest::newRow("key frames do not fit") << 65536 << true;
    }

    void screenColourGivesWayToTheBandwidth()
    {
        QFETCH(int, bandwidth);
        QFETCH(bool, coarser);
        const QImage picture = noisyGradient(320, 240);
        StillCamera still(picture);
        still.setMode(320, 240, 2, true);
        still.setQuality(bandwidth, 0);
        VideoEncoder encoder(&still, VideoCodec::ScreenVideo1);
        QList<QByteArray> payloads;
        QList<int> keys; // sizes of the key frames
        connect(&encoder, &rtmp::MediaSource::videoFrame, this, [&](quint32, const QByteArray &p) {
            payloads << p;
            if (quint8(p.at(0)) >> 4 == 1)
                keys << int(p.size());
        });
        encoder.start();
        QTRY_VERIFY(still.active());
        encoder.requestKeyFrame();
        QTRY_VERIFY_WITH_TIMEOUT(keys.size() >= 2, 30000);
        encoder.disconnect(this);
        encoder.stop();

        const Decoded d = decode(AV_CODEC_ID_FLASHSV, payloads);
        QCOMPARE(d.failures, 0);
        const int difference = largestDifference(d.last, picture);
        if (coarser) {
            QVERIFY2(keys[1] < keys[0] / 2, qPrintable(QString("%1 after %2").arg(keys[1]).arg(keys[0])));
            QVERIFY2(difference > 0 && difference <= 16, qPrintable(QString::number(difference)));
        } else {
            QCOMPARE(keys[1], keys[0]);
            QCOMPARE(difference, 0);
        }
    }

    // A device faster than the asked rate is thinned out to it.
    void fasterDeviceThinnedOut()
    {
        SyntheticCamera cam("c", 0);
        cam.setMode(64, 48, 30, true);
        int frames = 0;
        connect(&cam, &Camera::frameCaptured, this, [&] { ++frames; });
        cam.acquire();
        QTRY_VERIFY_WITH_TIMEOUT(frames >= 30, 10000);
        cam.release();
        // Now ask for 10 per second while it keeps drawing 30.
        SyntheticCamera fast("f", 1);
        fast.setMode(64, 48, 30, true);
        QList<qint64> times;
        connect(&fast, &Camera::frameCaptured, this, [&](const QImage &, qint64 t) { times << t; });
        fast.acquire();
        fast.setMode(64, 48, 10, true); // the timer still runs at 30 until its next tick
        QTRY_VERIFY_WITH_TIMEOUT(times.size() >= 12, 10000);
        fast.release();
        for (int i = 2; i < times.size(); ++i)
            QVERIFY2(times[i] - times[i - 1] >= 70000, qPrintable(QString::number(times[i] - times[i - 1])));
    }

    // A device captures between its encoder's start() and stop(). A stop() and a start() in
    // one go, as when a stream is replaced by the next, keep it capturing: it does not start
    // again, and what it encodes goes on.
    void capturesBetweenStartAndStop_data()
    {
        QTest::addColumn<bool>("camera");
        QTest::newRow("camera") << true;
        QTest::newRow("microphone") << false;
    }

    void capturesBetweenStartAndStop()
    {
        QFETCH(bool, camera);
        SyntheticDevices devices;
        capture::CaptureDevice *device = camera ? static_cast<capture::CaptureDevice *>(devices.camera(1))
                                                : devices.enhancedMicrophone();
        if (camera)
            devices.camera(1)->setMode(64, 48, 10, true);
        codec::DeviceEncoder *encoder = camera ? static_cast<codec::DeviceEncoder *>(
                                            VideoEncoder::of(devices.camera(1), VideoCodec::SorensonH263))
                                               : AudioEncoder::of(devices.enhancedMicrophone());
        QSignalSpy started(device, &capture::CaptureDevice::started);
        QTest::qWait(50);
        QVERIFY(!device->active());

        encoder->start();
        QTRY_COMPARE(started.count(), 1);
        encoder->stop();
        encoder->start();
        QTest::qWait(300);
        QVERIFY(device->active());
        QCOMPARE(started.count(), 1);

        encoder->stop();
        QTRY_VERIFY(!device->active());
        encoder->start();
        QTRY_COMPARE(started.count(), 2);
        encoder->stop();
        QTRY_VERIFY(!device->active());
    }

    void speex_data()
    {
        QTest::addColumn<int>("quality");
        QTest::newRow("quality 6") << 6;
        QTest::newRow("quality 0") << 0;
        QTest::newRow("quality 10") << 10;
    }

    void speex()
    {
        QFETCH(int, quality);
        SyntheticDevices devices;
        Microphone *mic = devices.enhancedMicrophone();
        QVERIFY(mic->setCodec(capture::codec::Speex));
        mic->setFramesPerPacket(1);
        mic->setEncodeQuality(quality);
        AudioEncoder *encoder = AudioEncoder::of(mic);
        QList<QByteArray> payloads;
        QList<quint32> times;
        auto link = connect(encoder, &rtmp::MediaSource::audioFrame, this,
                            [&](quint32 ts, const QByteArray &p) {
                                times << ts;
                                payloads << p;
                            });
        encoder->start();
        QTRY_VERIFY_WITH_TIMEOUT(payloads.size() >= 100, 20000); // two seconds
        disconnect(link);
        encoder->stop();
        QTRY_VERIFY(!mic->active());
        for (const QByteArray &p : payloads)
            QCOMPARE(quint8(p.at(0)) >> 4, 11); // Speex
        // One 20 ms frame per packet.
        for (int i = 1; i < times.size(); ++i)
            QVERIFY(qAbs(qint64(times[i] - times[i - 1]) - 20) <= 1);
        const Decoded d = decode(AV_CODEC_ID_SPEEX, payloads, 16000);
        QCOMPARE(d.failures, 0);
        QCOMPARE(d.sampleRate, 16000);
        QCOMPARE(d.samples.size(), payloads.size() * 320);
        // The tone comes through: about 880 zero crossings a second.
        const double perSecond = crossingsPerSecond(d.samples, 16000, 1600);
        QVERIFY2(std::abs(perSecond - 880) < 60 || quality == 0, qPrintable(QString::number(perSecond)));
    }

    // Nellymoser at the microphone's rate from sound captured at another one: the sound is
    // resampled, the frames of 256 samples are gathered frames per packet, and each packet's
    // time is that of its first frame.
    void nellymoserFromAnotherRate_data()
    {
        QTest::addColumn<int>("captureRate");
        QTest::addColumn<int>("kHz");
        QTest::addColumn<int>("sampleRate");
        QTest::addColumn<int>("framesPerPacket");
        QTest::addColumn<int>("soundByte");
        QTest::newRow("16 kHz to 8 kHz, two frames a packet") << 16000 << 8 << 8000 << 2 << 0x52;
        QTest::newRow("16 kHz to 44 kHz, one frame a packet") << 16000 << 44 << 44100 << 1 << 0x6E;
        QTest::newRow("48 kHz to 11 kHz, three frames a packet") << 48000 << 11 << 11025 << 3 << 0x66;
    }

    void nellymoserFromAnotherRate()
    {
        QFETCH(int, captureRate);
        QFETCH(int, kHz);
        QFETCH(int, sampleRate);
        QFETCH(int, framesPerPacket);
        QFETCH(int, soundByte);
        FixedRateMicrophone mic(captureRate);
        QVERIFY(mic.setCodec(capture::codec::Nellymoser));
        mic.setRate(kHz);
        mic.setFramesPerPacket(framesPerPacket);
        AudioEncoder encoder(&mic);
        QList<QByteArray> payloads;
        QList<quint32> times;
        connect(&encoder, &rtmp::MediaSource::audioFrame, this, [&](quint32 ts, const QByteArray &p) {
            times << ts;
            payloads << p;
        });
        encoder.start();
        QTRY_VERIFY(mic.active());
        const qint64 startUs = 5000000;
        for (int chunk = 0; chunk < 100; ++chunk) // two seconds in 20 ms pieces
            mic.feed(20, startUs + chunk * 20000);
        const int packetSamples = 256 * framesPerPacket;
        const int expected = int(2LL * sampleRate / packetSamples);
        QTRY_VERIFY_WITH_TIMEOUT(payloads.size() >= expected - 1, 20000);

        QCOMPARE(times.first(), quint32(startUs / 1000));
        for (int i = 0; i < payloads.size(); ++i) {
            QCOMPARE(quint8(payloads[i].at(0)), quint8(soundByte));
            QCOMPARE(payloads[i].size(), 1 + 64 * framesPerPacket);
            const double due = startUs / 1000.0 + i * packetSamples * 1000.0 / sampleRate;
            QVERIFY2(std::abs(times[i] - due) <= 2, qPrintable(QString("%1: %2").arg(i).arg(times[i])));
        }
        const Decoded d = decode(AV_CODEC_ID_NELLYMOSER, payloads, sampleRate);
        QCOMPARE(d.failures, 0);
        QCOMPARE(d.samples.size(), payloads.size() * packetSamples);
        const double perSecond = crossingsPerSecond(d.samples, sampleRate, 512);
        QVERIFY2(std::abs(perSecond - 880) < 60, qPrintable(QString::number(perSecond)));
    }
};

QTEST_GUILESS_MAIN(TestEncoders)
#include "tst_encoders.moc"
