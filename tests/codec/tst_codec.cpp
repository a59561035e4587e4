// The codec layer against real encoder output (ffmpeg writes FLV, read back tag by tag):
// every codec ffmpeg can encode for FLV decodes to pictures of the encoded size or to
// sound at the rate the stream carries; Sorenson pictures are deblocked when asked; hostile
// payloads cost only themselves; a played stream shows its pictures at their time on its
// sound's clock, pauses, bounds its queues and feeds the mixer.
#include "codec/AudioMixer.h"
#include "codec/FlvAudioDecoder.h"
#include "codec/FlvVideoDecoder.h"
#include "codec/PlayQueue.h"
#include "codec/StreamPlayback.h"

#include "CountingAudioOutput.h"
#include "FlvFile.h"
#include "Memory.h"
#include "Payloads.h"
#include "TestMain.h"

#include <QSignalSpy>
#include <QThread>
#include <QVideoSink>
#include <QtTest>

using codec::FlvAudioDecoder;
using codec::FlvVideoDecoder;
using testmemory::threadsOfThisProcess;

namespace {

QList<flvfile::Tag> ofType(const QList<flvfile::Tag> &tags, int type)
{
    QList<flvfile::Tag> out;
    for (const auto &t : tags)
        if (t.type == type)
            out.append(t);
    return out;
}

QStringList videoInput(const QString &size, int seconds = 2)
{
    return {"-f", "lavfi",
            "-i", QStringLiteral("testsrc=size=%1:rate=15").arg(size),
            "-t", QString::number(seconds)};
}

QStringList audioInput(int rate, int seconds = 2)
{
    return {"-f", "lavfi",
            "-i", QStringLiteral("sine=frequency=440:sample_rate=%1").arg(rate),
            "-t", QString::number(seconds)};
}

bool haveEncoder(const QString &name)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-hide_banner", "-encoders"});
    p.waitForFinished(20000);
    return QString::fromLocal8Bit(p.readAll()).contains(QLatin1Char(' ') + name + QLatin1Char(' '));
}

QByteArray avcConfigWithSpsLength(quint16 length)
{
    // Frame type 1, codec 7, packet type 0, composition time 0, then the record.
    QByteArray p = QByteArray::fromHex("1700000000"
                                       "0164001fffe1");
    p.append(char(length >> 8));
    p.append(char(length & 0xFF));
    p.append(QByteArray(8, '\x42'));
    return p;
}

// An audio output that takes only what the test tells it to: the sound heard is exactly
// what has been pulled.
class PulledAudioOutput : public codec::AudioOutput
{
public:
    void start(QIODevice *source) override { m_source = source; }
    void stop() override { m_source = nullptr; }
    // Takes `ms` of the mix on the mixer's thread, as a device would.
    QByteArray pull(int ms)
    {
        QByteArray data;
        QMetaObject::invokeMethod(
            codec::AudioMixer::instance(),
            [&] {
                if (m_source)
                    data = m_source->read(qint64(codec::OutputFormat::rate) / 1000 * ms
                                          * codec::OutputFormat::bytesPerFrame);
            },
            Qt::BlockingQueuedConnection);
        return data;
    }

private:
    QIODevice *m_source = nullptr;
};

// Index of the first sample frame with sound in it; -1 when all is silence.
qsizetype firstSoundFrame(const QByteArray &pcm)
{
    const auto *s = reinterpret_cast<const qint16 *>(pcm.constData());
    for (qsizetype i = 0; i < pcm.size() / 2; ++i)
        if (s[i] != 0)
            return i / codec::OutputFormat::channels;
    return -1;
}

// A Sorenson H.263 payload with its picture header's deblocking flag set or cleared.
QByteArray withDeblockFlag(QByteArray payload, bool on)
{
    const auto *p = reinterpret_cast<const uchar *>(payload.constData()) + 1;
    const int format = ((p[3] & 0x03) << 1) | (p[4] >> 7); // after start code, version, reference
    const int bit = 8 + 17 + 5 + 8 + 3 + (format == 0 ? 16 : format == 1 ? 32 : 0) + 2;
    char &byte = payload[bit / 8];
    const char mask = char(0x80 >> (bit % 8));
    byte = on ? char(byte | mask) : char(byte & ~mask);
    return payload;
}

// Luma of a picture, row by row.
QList<QByteArray> luma(const QVideoFrame &picture)
{
    QVideoFrame f = picture;
    QList<QByteArray> rows;
    if (!f.map(QVideoFrame::ReadOnly))
        return rows;
    for (int y = 0; y < f.height(); ++y)
        rows << QByteArray(reinterpret_cast<const char *>(f.bits(0)) + y * f.bytesPerLine(0), f.width());
    f.unmap();
    return rows;
}

// Sum of the steps between neighbouring pixels across the 8-pixel block edges.
// Mean difference of the chroma planes of two pictures of one size, per sample.
double chromaDifference(const QVideoFrame &first, const QVideoFrame &second)
{
    QVideoFrame a = first, b = second;
    if (!a.map(QVideoFrame::ReadOnly) || !b.map(QVideoFrame::ReadOnly))
        return 1e9;
    qint64 sum = 0, samples = 0;
    for (int plane = 1; plane < 3; ++plane)
        for (int y = 0; y < (a.height() + 1) / 2; ++y)
            for (int x = 0; x < (a.width() + 1) / 2; ++x, ++samples)
                sum += qAbs(int(a.bits(plane)[y * a.bytesPerLine(plane) + x])
                            - int(b.bits(plane)[y * b.bytesPerLine(plane) + x]));
    a.unmap();
    b.unmap();
    return samples ? double(sum) / double(samples) : 1e9;
}

qint64 blockEdgeSteps(const QList<QByteArray> &rows)
{
    qint64 sum = 0;
    for (int y = 0; y < rows.size(); ++y)
        for (int x = 8; x < rows.at(y).size(); x += 8) {
            sum += qAbs(int(uchar(rows.at(y).at(x))) - int(uchar(rows.at(y).at(x - 1))));
            if (y % 8 == 0 && y > 0)
                for (int c = x - 8; c < x; ++c)
                    sum += qAbs(int(uchar(rows.at(y).at(c))) - int(uchar(rows.at(y - 1).at(c))));
        }
    return sum;
}

QMutex g_refusalsMutex; // decoders log on their own threads
QStringList g_refusals;

// Keeps the media layer's warnings of refused payloads.
void keepRefusals(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg && context.category && QByteArray(context.category) == "zelvane.media"
        && text.contains(QLatin1String("refused"))) {
        QMutexLocker lock(&g_refusalsMutex);
        g_refusals << text;
    }
}

QStringList refusals()
{
    QMutexLocker lock(&g_refusalsMutex);
    return g_refusals;
}

// The tags of a stream from the first key picture at or after `from` (its configuration first).
qsizetype nextKey(const QList<flvfile::Tag> &tags, qsizetype from)
{
    for (qsizetype i = from; i < tags.size(); ++i)
        if ((quint8(tags.at(i).body.at(0)) >> 4) == 1
            && !(tags.at(i).body.size() > 1 && (quint8(tags.at(i).body.at(0)) & 0x0F) == 7
                 && tags.at(i).body.at(1) == 0))
            return i;
    return -1;
}

} // namespace

class TestCodec : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!flvfile::haveFfmpeg())
            QSKIP("ffmpeg not installed");
    }

    void decodesEncodedVideo_data()
    {
        QTest::addColumn<QString>("encoder");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("codecId");
        QTest::addColumn<QSize>("size");
        QTest::newRow("Sorenson H.263")
            << "flv" << (videoInput("320x240") + QStringList{"-c:v", "flv1"}) << 2 << QSize(320, 240);
        QTest::newRow("Screen Video")
            << "flashsv" << (videoInput("160x120") + QStringList{"-c:v", "flashsv"}) << 3 << QSize(160, 120);
        QTest::newRow("Screen Video 2")
            << "flashsv2" << (videoInput("160x120") + QStringList{"-c:v", "flashsv2"}) << 6
            << QSize(160, 120);

        // B-frames: pictures leave in presentation order by their composition times.
        QTest::newRow("H.264 with B-frames")
            << "libx264"
            << (videoInput("640x480")
                + QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p", "-bf", "2", "-g", "15"})
            << 7 << QSize(640, 480);
    }

    void decodesEncodedVideo()
    {
        QFETCH(QString, encoder);
        QFETCH(QStringList, args);
        QFETCH(int, codecId);
        QFETCH(QSize, size);
        if (!haveEncoder(encoder))
            QSKIP("ffmpeg has no such encoder");
        QString log;
        const QList<flvfile::Tag> tags = ofType(flvfile::encode(args, &log), 9);
        QVERIFY2(tags.size() >= 20, qPrintable(log));
        FlvVideoDecoder decoder;
        QList<codec::Picture> pictures;
        for (const auto &t : tags) {
            const auto result = decoder.decode(t.timestamp, t.body, &pictures);
            QVERIFY2(result, qPrintable(result ? QString() : result.error().reason));
        }
        QCOMPARE(decoder.codecId(), codecId);
        QVERIFY(pictures.size() >= tags.size() - 5);
        for (int i = 0; i < pictures.size(); ++i) {
            QCOMPARE(pictures.at(i).frame.size(), size);
            if (i > 0)
                QVERIFY(pictures.at(i).time > pictures.at(i - 1).time);
        }
    }

    void decodesEncodedSound_data()
    {
        QTest::addColumn<QString>("encoder");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("rate");
        const auto row = [](const char *name, const QString &enc, int inRate, QStringList extra, int format,
                            int rate) {
            QTest::newRow(name) << enc << (audioInput(inRate) + QStringList{"-c:a", enc} + extra) << format
                                << rate;
        };
        row("Nellymoser 8 kHz", "nellymoser", 8000, {"-ar", "8000"}, 5, 8000);
        row("Nellymoser 16 kHz", "nellymoser", 16000, {"-ar", "16000"}, 4, 16000);
        row("Nellymoser 11 kHz", "nellymoser", 11025, {"-ar", "11025"}, 6, 11025);
        row("Nellymoser 22 kHz", "nellymoser", 22050, {"-ar", "22050"}, 6, 22050);
        row("Nellymoser 44 kHz", "nellymoser", 44100, {"-ar", "44100"}, 6, 44100);
        row("Speex", "libspeex", 16000, {"-ar", "16000"}, 11, 16000);
        row("AAC", "aac", 44100, {"-ar", "44100"}, 10, 44100);
        row("MP3", "libmp3lame", 44100, {"-ar", "44100"}, 2, 44100);
        row("MP3 at 22 kHz", "libmp3lame", 22050, {"-ar", "22050"}, 2, 22050);
        row("PCM 16-bit", "pcm_s16le", 22050, {"-ar", "22050"}, 3, 22050);
        row("PCM 8-bit", "pcm_u8", 11025, {"-ar", "11025"}, 0, 11025);
        row("ADPCM", "adpcm_swf", 22050, {"-ar", "22050"}, 1, 22050);
        row("G.711 A-law", "pcm_alaw", 8000, {"-ar", "8000"}, 7, 8000);
        row("G.711 mu-law", "pcm_mulaw", 8000, {"-ar", "8000"}, 8, 8000);
    }

    void decodesEncodedSound()
    {
        QFETCH(QString, encoder);
        QFETCH(QStringList, args);
        QFETCH(int, format);
        QFETCH(int, rate);
        if (!haveEncoder(encoder))
            QSKIP("ffmpeg has no such encoder");
        QString log;
        const QList<flvfile::Tag> tags = ofType(flvfile::encode(args, &log), 8);
        QVERIFY2(tags.size() >= 5, qPrintable(log));
        QCOMPARE(quint8(tags.last().body.at(0)) >> 4, format);
        FlvAudioDecoder decoder;
        QByteArray pcm;
        for (const auto &t : tags) {
            const auto result = decoder.decode(t.body, &pcm);
            QVERIFY2(result, qPrintable(result ? QString() : result.error().reason));
        }
        QCOMPARE(decoder.sourceRate(), rate);
        // Two seconds of sound, resampled to the one output format.
        const double seconds = double(pcm.size())
            / (codec::OutputFormat::rate * codec::OutputFormat::bytesPerFrame);
        QVERIFY2(seconds > 1.7 && seconds < 2.3, qPrintable(QString::number(seconds)));
        const auto *s = reinterpret_cast<const qint16 *>(pcm.constData());
        int peak = 0;
        for (qsizetype i = 0; i < pcm.size() / 2; ++i)
            peak = qMax(peak, qAbs(int(s[i])));
        QVERIFY2(peak > 1000, qPrintable(QString::number(peak)));
    }

    void deblocksSorensonPictures_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<QSize>("size");
        const QSize whole(320, 240);
        QTest::newRow("as the stream asks, asked") << 0 << true << true << whole;
        QTest::newRow("as the stream asks, not asked") << 0 << false << false << whole;
        QTest::newRow("never, asked") << 1 << true << false << whole;
        QTest::newRow("always, not asked") << 2 << false << true << whole;
        // Sides that end inside a macroblock: the filter works in planes of its own.
        QTest::newRow("part macroblocks") << 2 << false << true << QSize(328, 248);
    }

    // Coarsely coded pictures: deblocked ones have smaller steps at their block edges than
    // the same pictures as decoded, and the rest are the decoded pictures as they are.
    void deblocksSorensonPictures()
    {
        QFETCH(int, mode);
        QFETCH(bool, flag);
        QFETCH(bool, filtered);
        QFETCH(QSize, size);
        const QList<flvfile::Tag> tags = ofType(
            flvfile::encode(videoInput(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), 1)
                            + QStringList{"-c:v", "flv1", "-g", "5", "-qscale:v", "31"}),
            9);
        QVERIFY(tags.size() >= 10);
        FlvVideoDecoder plain;
        plain.setDeblocking(FlvVideoDecoder::Deblocking::Never);
        FlvVideoDecoder tested;
        tested.setDeblocking(FlvVideoDecoder::Deblocking(mode));
        QList<codec::Picture> asDecoded, shown;
        for (const auto &t : tags) {
            const QByteArray payload = withDeblockFlag(t.body, flag);
            QVERIFY(plain.decode(t.timestamp, payload, &asDecoded) == FlvVideoDecoder::Result::Pictures);
            QVERIFY(tested.decode(t.timestamp, payload, &shown) == FlvVideoDecoder::Result::Pictures);
        }
        QCOMPARE(shown.size(), asDecoded.size());
        for (int i = 0; i < shown.size(); ++i) {
            const QList<QByteArray> a = luma(asDecoded.at(i).frame);
            const QList<QByteArray> b = luma(shown.at(i).frame);
            QCOMPARE(b.size(), size.height());
            if (!filtered) {
                QCOMPARE(b, a);
                continue;
            }
            // Colours are filtered too, not lost: close to the decoded ones.
            const double colour = chromaDifference(asDecoded.at(i).frame, shown.at(i).frame);
            QVERIFY2(colour < 4,
                     qPrintable(QStringLiteral("picture %1: chroma off by %2").arg(i).arg(colour)));
            const qint64 before = blockEdgeSteps(a);
            const qint64 after = blockEdgeSteps(b);
            QVERIFY2(after < before * 9 / 10,
                     qPrintable(QStringLiteral("picture %1: %2 -> %3").arg(i).arg(before).arg(after)));
        }
    }

    void hostilePayloadCostsItself_data()
    {
        QTest::addColumn<bool>("video");
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("empty video tag") << true << QByteArray();
        QTest::newRow("truncated AVC tag") << true << QByteArray::fromHex("2701");
        QTest::newRow("truncated Sorenson tag") << true << QByteArray::fromHex("12");
        QTest::newRow("wrong video codec id") << true << QByteArray::fromHex("1f0000000000");
        QTest::newRow("AVC configuration with a parameter set past its end")
            << true << avcConfigWithSpsLength(0xFFFF);
        QTest::newRow("AVC unit announcing 2^30 bytes")
            << true << QByteArray::fromHex("270100000040000000656565");
        QTest::newRow("truncated sound tag") << false << QByteArray::fromHex("a2");
        QTest::newRow("wrong sound format") << false << QByteArray::fromHex("9e0102030405");
        QTest::newRow("AAC configuration announcing too much")
            << false << (QByteArray::fromHex("af00") + QByteArray(200, 1));
    }

    // The stream goes on: the real stream's pictures and sound decode after the payload.
    void hostilePayloadCostsItself()
    {
        QFETCH(bool, video);
        QFETCH(QByteArray, payload);
        const QString encoder = video ? "libx264" : "aac";
        if (!haveEncoder(encoder))
            QSKIP("ffmpeg has no such encoder");
        const QList<flvfile::Tag> tags = ofType(
            flvfile::encode(video ? videoInput("320x240", 1)
                                    + QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p"}
                                  : audioInput(44100, 1) + QStringList{"-c:a", "aac"}),
            video ? 9 : 8);
        QVERIFY(tags.size() > 3);

        auto *stream = new QObject(this);
        codec::StreamPlayback *playback = codec::StreamPlayback::attach(stream, QStringLiteral("hostile"));
        QSignalSpy dropped(playback, &codec::StreamPlayback::payloadDropped);
        QSignalSpy presented(playback, &codec::StreamPlayback::framePresented);
        auto push = [&](quint32 ts, const QByteArray &p) {
            video ? playback->pushVideo(ts, p) : playback->pushAudio(ts, p);
        };
        // The configuration and the first key picture (or sound), then the payload.
        push(tags.at(0).timestamp, tags.at(0).body);
        push(tags.at(1).timestamp, tags.at(1).body);
        push(tags.at(2).timestamp, payload);
        QTRY_COMPARE_WITH_TIMEOUT(dropped.size(), 1, 10000);
        for (const auto &t : tags.mid(2))
            push(t.timestamp, t.body);
        if (video)
            QTRY_VERIFY_WITH_TIMEOUT(presented.size() > 0, 10000);
        QTest::qWait(200);
        QCOMPARE(dropped.size(), 1);

        FlvVideoDecoder vd;
        FlvAudioDecoder ad;
        QList<codec::Picture> pictures;
        QByteArray pcm;
        if (video) {
            const auto result = vd.decode(0, payload, &pictures);
            QVERIFY(!result);
            QVERIFY(!result.error().reason.isEmpty());
        } else {
            const auto result = ad.decode(payload, &pcm);
            QVERIFY(!result);
            QVERIFY(!result.error().reason.isEmpty());
        }
        delete stream;
    }

    void refusesPicturesByTheirDeclaredSize_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("reason"); // empty: admitted
        QTest::newRow("Sorenson 16000x16000") << payloads::sorenson(16000, 16000) << "16000x16000";
        QTest::newRow("Sorenson 4096x4096") << payloads::sorenson(4096, 4096) << "4096x4096";
        QTest::newRow("Sorenson 640x480") << payloads::sorenson(640, 480) << "";
        QTest::newRow("AVC 16000x16000") << payloads::avcConfig(16000, 16000) << "16000x16000";
        QTest::newRow("AVC 8192x8192") << payloads::avcConfig(8192, 8192) << "8192x8192";
        QTest::newRow("AVC 3840x2160") << payloads::avcConfig(3840, 2160) << "";
        QTest::newRow("AVC 1920x1088") << payloads::avcConfig(1920, 1088) << "";
        QTest::newRow("Screen Video 4095x4095") << payloads::screenVideo(4095, 4095) << "4095x4095";
        QTest::newRow("Screen Video 2 4095x4095") << payloads::screenVideo(4095, 4095, 6) << "4095x4095";
        QTest::newRow("Screen Video 1920x2400") << payloads::screenVideo(1920, 2400, 3, 16) << "";
        QTest::newRow("enhanced RTMP HEVC")
            << payloads::enhanced("hvc1") << "enhanced RTMP video (codec \"hvc1\")";
        QTest::newRow("enhanced RTMP AV1")
            << payloads::enhanced("av01") << "enhanced RTMP video (codec \"av01\")";
    }

    // A size beyond any participant's camera or screen is refused before a decoder takes it,
    // and named; the largest real ones are taken.
    void refusesPicturesByTheirDeclaredSize()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, reason);
        FlvVideoDecoder decoder;
        QList<codec::Picture> pictures;
        const auto result = decoder.decode(0, payload, &pictures);
        const QString error = result ? QString() : result.error().reason;
        if (reason.isEmpty()) {
            QVERIFY2(!error.contains(QLatin1String("declared")), qPrintable(error));
            return;
        }
        QVERIFY(!result);
        QVERIFY2(error.contains(reason), qPrintable(error));
        QVERIFY(pictures.isEmpty());
    }

    void picturesOfOddSizes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("one row") << QSize(210, 1);
        QTest::newRow("one column") << QSize(1, 96);
        QTest::newRow("odd sides") << QSize(175, 143);
    }

    // Sorenson pictures whose sides are of odd length, down to one row, reach the sink whole.
    void picturesOfOddSizes()
    {
        QFETCH(QSize, size);
        FlvVideoDecoder decoder;
        QList<codec::Picture> pictures;
        for (int i = 0; i < 3 && pictures.isEmpty(); ++i)
            static_cast<void>(
                decoder.decode(0, payloads::sorenson(size.width(), size.height(), 2000), &pictures));
        QVERIFY(!pictures.isEmpty());
        QCOMPARE(pictures.first().frame.size(), size);
        QVideoFrame frame = pictures.first().frame;
        QVERIFY(frame.map(QVideoFrame::ReadOnly));
        frame.unmap();
    }

    // Each kind of refused payload is told once per stream, with its reason, however often it
    // comes; another stream tells it again.
    void eachKindOfRefusalIsToldOncePerStream()
    {
        {
            QMutexLocker lock(&g_refusalsMutex);
            g_refusals.clear();
        }
        const auto previous = qInstallMessageHandler(keepRefusals);
        {
            QObject stream;
            codec::StreamPlayback *playback = codec::StreamPlayback::attach(&stream, QStringLiteral("told"));
            QSignalSpy dropped(playback, &codec::StreamPlayback::payloadDropped);
            for (int i = 0; i < 5; ++i) {
                playback->pushVideo(40 * i, payloads::enhanced("hvc1"));
                playback->pushVideo(40 * i, QByteArray::fromHex("1f0000000000"));
                playback->pushVideo(40 * i, payloads::avcConfig(8192, 8192));
                playback->pushAudio(40 * i, QByteArray::fromHex("a2"));
            }
            QTRY_COMPARE_WITH_TIMEOUT(dropped.size(), 4, 10000);
            QTest::qWait(300);
            QCOMPARE(dropped.size(), 4);
        }
        {
            QObject stream;
            codec::StreamPlayback *playback = codec::StreamPlayback::attach(&stream, QStringLiteral("again"));
            playback->pushVideo(0, payloads::enhanced("hvc1"));
            QTRY_COMPARE_WITH_TIMEOUT(refusals().size(), 5, 10000);
        }
        qInstallMessageHandler(previous);
        const QString all = refusals().join(QLatin1Char('\n'));
        QCOMPARE(refusals().filter(QStringLiteral("stream told")).size(), 4);
        QVERIFY2(
            all.contains(QLatin1String("hvc1")) && all.contains(QLatin1String("unknown video codec id 15"))
                && all.contains(QLatin1String("8192x8192")) && all.contains(QLatin1String("truncated sound")),
            qPrintable(all));
    }

    void newStreamWaitsForAKeyPicture_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("Sorenson H.263") << QStringList{"-c:v", "flv1", "-g", "15"};
        QTest::newRow("H.264") << QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p",
                                              "-g",   "15",      "-bf",      "0"};
    }

    // Joined in the middle of a group of pictures: nothing is shown before the next key
    // picture, whose time is the first shown.
    void newStreamWaitsForAKeyPicture()
    {
        QFETCH(QStringList, args);
        if (args.contains("libx264") && !haveEncoder("libx264"))
            QSKIP("ffmpeg has no H.264 encoder");
        const QList<flvfile::Tag> tags = ofType(flvfile::encode(videoInput("176x144", 3) + args), 9);
        QVERIFY(tags.size() >= 40);
        const qsizetype join = nextKey(tags, 0) + 4;
        const qsizetype key = nextKey(tags, join);
        QVERIFY(key > join);
        QObject stream;
        codec::StreamPlayback *playback = codec::StreamPlayback::attach(&stream, QStringLiteral("joined"));
        QList<qint64> shown;
        connect(playback, &codec::StreamPlayback::framePresented, this, [&](qint64 t) { shown << t; });
        if (tags.first().body.size() > 1 && tags.first().body.at(1) == 0
            && (quint8(tags.first().body.at(0)) & 0x0F) == 7)
            playback->pushVideo(tags.first().timestamp, tags.first().body); // the configuration
        for (const auto &t : tags.mid(join))
            playback->pushVideo(t.timestamp, t.body);
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 10000);
        QCOMPARE(shown.first(), qint64(tags.at(key).timestamp));
    }

    // The GUI thread stands still for 2.5 s with 2 s of pictures and sound delivered: all the
    // sound is heard meanwhile.
    void soundGoesOnWhileTheGuiThreadStalls()
    {
        const QList<flvfile::Tag> tags = flvfile::encode(
            videoInput("320x240", 2) + audioInput(22050, 2)
            + QStringList{"-c:v", "flv1", "-g", "15", "-c:a", "pcm_s16le", "-ac", "1"});
        QVERIFY(ofType(tags, 9).size() >= 25 && ofType(tags, 8).size() >= 20);
        auto counts = std::make_shared<CountingAudioOutput::Counts>();
        codec::AudioMixer::instance()->setOutput(std::make_unique<CountingAudioOutput>(counts));
        {
            QObject stream;
            codec::StreamPlayback *playback = codec::StreamPlayback::attach(&stream, QStringLiteral("stall"));
            QVideoSink sink;
            playback->addVideoSink(&sink);
            const qint64 before = counts->soundSamples;
            for (const auto &t : tags) {
                if (t.type == 9)
                    playback->pushVideo(t.timestamp, t.body);
                else if (t.type == 8)
                    playback->pushAudio(t.timestamp, t.body);
            }
            QThread::msleep(2500); // the GUI thread does not come round
            // Two channels of 48 kHz: sound samples of 1.8 s of the 2 s.
            const double heard = double(counts->soundSamples - before) / (2 * 48000);
            QVERIFY2(heard >= 1.8, qPrintable(QStringLiteral("%1 s heard").arg(heard)));
        }
        codec::AudioMixer::instance()->setOutput(nullptr);
    }

    // Sound lost in the middle (a second of it never came): the clock takes the sound after
    // the gap at its own time, so the pictures keep with what is heard instead of trailing
    // by the second lost.
    void picturesKeepWithTheSoundAfterSoundWasLost()
    {
        const QList<flvfile::Tag> tags = flvfile::encode(
            videoInput("176x144", 4) + audioInput(22050, 4)
            + QStringList{"-c:v", "flv1", "-g", "15", "-c:a", "pcm_s16le", "-ac", "1"});
        auto *output = new PulledAudioOutput;
        codec::AudioMixer::instance()->setOutput(std::unique_ptr<codec::AudioOutput>(output));
        QObject stream;
        codec::StreamPlayback *playback = codec::StreamPlayback::attach(&stream, QStringLiteral("gap"));
        QVideoSink sink;
        playback->addVideoSink(&sink);
        for (const auto &t : tags) {
            if (t.type == 9)
                playback->pushVideo(t.timestamp, t.body);
            else if (t.type == 8 && (t.timestamp < 1000 || t.timestamp >= 2000))
                playback->pushAudio(t.timestamp, t.body);
        }
        QTest::qWait(300);
        // 1.5 s of sound heard: all that came before the gap, half a second after it.
        for (int pulled = 0; pulled < 1500; pulled += 10) {
            output->pull(10);
            QTest::qWait(10);
        }
        QTest::qWait(150);
        const qint64 position = playback->position();
        codec::AudioMixer::instance()->setOutput(nullptr);
        QVERIFY2(position >= 2200 && position <= 2600, qPrintable(QString::number(position)));
    }

    // A server that sends 4 s of pictures and sound at once: every picture is shown and all
    // the sound is heard, in time.
    void serverSendingAheadLosesNothing()
    {
        const QList<flvfile::Tag> tags = flvfile::encode(
            videoInput("320x240", 4) + audioInput(22050, 4)
            + QStringList{"-c:v", "flv1", "-g", "15", "-c:a", "pcm_s16le", "-ac", "1"});
        const qsizetype pictures = ofType(tags, 9).size();
        QVERIFY(pictures >= 55);
        auto counts = std::make_shared<CountingAudioOutput::Counts>();
        codec::AudioMixer::instance()->setOutput(std::make_unique<CountingAudioOutput>(counts));
        QObject stream;
        codec::StreamPlayback *playback = codec::StreamPlayback::attach(&stream, QStringLiteral("ahead"));
        QVideoSink sink;
        playback->addVideoSink(&sink);
        QSignalSpy shown(playback, &codec::StreamPlayback::framePresented);
        const qint64 before = counts->soundSamples;
        for (const auto &t : tags) {
            if (t.type == 9)
                playback->pushVideo(t.timestamp, t.body);
            else if (t.type == 8)
                playback->pushAudio(t.timestamp, t.body);
        }
        QTRY_VERIFY_WITH_TIMEOUT(playback->position() >= qint64(ofType(tags, 9).last().timestamp), 20000);
        QTest::qWait(300);
        const double heard = double(counts->soundSamples - before) / (2 * 48000);
        codec::AudioMixer::instance()->setOutput(nullptr);
        // A loaded machine may skip a late picture or two.
        QVERIFY2(shown.size() >= pictures * 9 / 10,
                 qPrintable(QStringLiteral("%1 of %2").arg(shown.size()).arg(pictures)));
        QVERIFY2(heard >= 3.7, qPrintable(QStringLiteral("%1 s heard").arg(heard)));
    }

    // Played streams beyond the bound wait for a place and are told once; a stream costs no
    // thread of its own, with data or without; a freed place goes to a waiting stream.
    void playedStreamsAreBounded()
    {
        const QList<flvfile::Tag> tags = ofType(
            flvfile::encode(videoInput("176x144", 1) + QStringList{"-c:v", "flv1", "-g", "15"}), 9);
        QVERIFY(!tags.isEmpty());
        const int threadsBefore = threadsOfThisProcess();
        {
            QMutexLocker lock(&g_refusalsMutex);
            g_refusals.clear();
        }
        const auto previous = qInstallMessageHandler(keepRefusals);
        std::vector<std::unique_ptr<QObject>> streams;
        QList<codec::StreamPlayback *> playbacks;
        const int count = 200;
        for (int i = 0; i < count; ++i) {
            streams.push_back(std::make_unique<QObject>());
            playbacks << codec::StreamPlayback::attach(streams.back().get(), QStringLiteral("s%1").arg(i));
            for (int j = 0; j < 3; ++j) {
                playbacks.last()->pushVideo(tags.at(0).timestamp, tags.at(0).body);
                playbacks.last()->pushAudio(0, QByteArray::fromHex("2a0000"));
            }
        }
        QCOMPARE(codec::StreamPlayback::videoStreamsDecoding(), codec::StreamPlayback::kMaxVideoStreams);
        QCOMPARE(codec::StreamPlayback::soundStreamsDecoding(), codec::StreamPlayback::kMaxSoundStreams);
        QTest::qWait(300);
        QVERIFY2(threadsOfThisProcess() - threadsBefore <= 6,
                 qPrintable(QStringLiteral("%1 threads more").arg(threadsOfThisProcess() - threadsBefore)));
        qInstallMessageHandler(previous);
        QCOMPARE(refusals().filter(QStringLiteral("pictures wait")).size(),
                 count - codec::StreamPlayback::kMaxVideoStreams);
        QCOMPARE(refusals().filter(QStringLiteral("sound waits")).size(),
                 count - codec::StreamPlayback::kMaxSoundStreams);

        // A place freed: the next stream that sends takes it, from its key picture.
        QSignalSpy shown(playbacks.last(), &codec::StreamPlayback::framePresented);
        playbacks.first()->release();
        playbacks.last()->pushVideo(tags.at(0).timestamp, tags.at(0).body);
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 10000);
        streams.clear();
        QCOMPARE(codec::StreamPlayback::videoStreamsDecoding(), 0);
        QCOMPARE(codec::StreamPlayback::soundStreamsDecoding(), 0);
    }

    // A publisher that changes codec mid-stream: the new codec's pictures follow at once,
    // and the first codec's decoder still takes its own payloads.
    void codecChangeInsideAStream()
    {
        if (!haveEncoder("libx264"))
            QSKIP("ffmpeg has no H.264 encoder");
        const QList<flvfile::Tag> avc = ofType(
            flvfile::encode(videoInput("320x240", 1) + QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p"}),
            9);
        const QList<flvfile::Tag> spark = ofType(
            flvfile::encode(videoInput("176x144", 1) + QStringList{"-c:v", "flv1"}), 9);
        QVERIFY(avc.size() > 5 && spark.size() > 5);
        FlvVideoDecoder decoder;
        QList<codec::Picture> pictures;
        for (const auto &t : avc.mid(0, 5))
            static_cast<void>(decoder.decode(t.timestamp, t.body, &pictures));
        QVERIFY(!pictures.isEmpty());
        pictures.clear();
        for (const auto &t : spark) {
            const auto result = decoder.decode(t.timestamp, t.body, &pictures);
            QVERIFY2(result, qPrintable(result ? QString() : result.error().reason));
        }
        QCOMPARE(decoder.codecId(), int(FlvVideoDecoder::SorensonH263));
        QCOMPARE(pictures.size(), spark.size());
        QCOMPARE(pictures.first().frame.size(), QSize(176, 144));
        pictures.clear();
        for (const auto &t : avc.mid(5))
            static_cast<void>(decoder.decode(t.timestamp, t.body, &pictures));
        QVERIFY(!pictures.isEmpty());
        QCOMPARE(pictures.last().frame.size(), QSize(320, 240));
    }

    // A stream's pictures reach the sink at their size; paused, nothing more is shown;
    // resumed, pictures come again from the next key picture on.
    void playbackShowsPausesAndResumes()
    {
        const QList<flvfile::Tag> tags = ofType(
            flvfile::encode(videoInput("176x144", 4) + QStringList{"-c:v", "flv1", "-g", "5"}), 9);
        QVERIFY(tags.size() >= 40);
        QObject stream;
        codec::StreamPlayback *playback = codec::StreamPlayback::attach(&stream, QStringLiteral("camera"));
        QCOMPARE(codec::StreamPlayback::of(&stream), playback);
        QVideoSink sink;
        playback->addVideoSink(&sink);
        QSignalSpy frames(&sink, &QVideoSink::videoFrameChanged);
        for (const auto &t : tags.mid(0, 10))
            playback->pushVideo(t.timestamp, t.body);
        QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 3, 10000);
        QCOMPARE(sink.videoFrame().size(), QSize(176, 144));
        QCOMPARE(playback->frameSize(), QSize(176, 144));

        playback->setPaused(true);
        QTest::qWait(300);
        frames.clear();
        for (const auto &t : tags.mid(10, 10))
            playback->pushVideo(t.timestamp, t.body);
        QTest::qWait(1000);
        QCOMPARE(frames.size(), 0);

        playback->setPaused(false);
        // From a picture that is not a key one: nothing until the next key picture.
        for (const auto &t : tags.mid(21, 19))
            playback->pushVideo(t.timestamp, t.body);
        QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 3, 10000);
        QVERIFY(playback->position() >= tags.at(25).timestamp);

        playback->release();
        QVERIFY(playback->released());
        frames.clear();
        playback->pushVideo(tags.last().timestamp, tags.last().body);
        QTest::qWait(300);
        QCOMPARE(frames.size(), 0);
    }

    // A server that floods while the GUI thread does not come round: what waits for the
    // decoder stays within the play queue's bytes, and the stream goes on afterwards.
    void floodWaitsWithinTheQueueBound()
    {
        const QList<flvfile::Tag> tags = ofType(
            flvfile::encode(videoInput("640x480", 2) + QStringList{"-c:v", "flv1", "-g", "15", "-b:v", "2M"}),
            9);
        QVERIFY(tags.size() >= 30);
        QObject stream;
        codec::StreamPlayback *playback = codec::StreamPlayback::attach(&stream, QStringLiteral("flood"));
        QVideoSink sink;
        playback->addVideoSink(&sink);
        QSignalSpy presented(playback, &codec::StreamPlayback::framePresented);
        qsizetype pushed = 0;
        qsizetype most = 0;
        for (int round = 0; pushed < 3 * codec::PlayQueue::kMaxBytes; ++round) {
            for (const auto &t : tags) {
                playback->pushVideo(0, t.body); // all due at once
                pushed += t.body.size();
                most = qMax(most, playback->queuedBytes());
            }
        }
        QVERIFY2(most <= codec::PlayQueue::kMaxBytes, qPrintable(QString::number(most)));
        QTRY_VERIFY_WITH_TIMEOUT(presented.size() > 0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(playback->queuedBytes(), qsizetype(0), 30000);
    }

    // A server that sends a recorded file ahead of time: pictures are shown at their times,
    // the stream does not run ahead of the clock.
    void earlyPicturesWaitForTheirTime()
    {
        const QList<flvfile::Tag> tags = ofType(
            flvfile::encode(videoInput("176x144", 6) + QStringList{"-c:v", "flv1", "-g", "15"}), 9);
        QVERIFY(tags.size() >= 80);
        QObject stream;
        codec::StreamPlayback *playback = codec::StreamPlayback::attach(&stream, QStringLiteral("ahead"));
        QElapsedTimer wall;
        wall.start();
        for (const auto &t : tags)
            playback->pushVideo(t.timestamp, t.body);
        QSignalSpy presented(playback, &codec::StreamPlayback::framePresented);
        QTRY_VERIFY_WITH_TIMEOUT(presented.size() > 0, 10000);
        QTest::qWait(1500);
        // Never ahead of the time that has passed since the first picture (a loaded machine
        // may only fall behind).
        QVERIFY2(
            playback->position() <= wall.elapsed() + 300,
            qPrintable(
                QStringLiteral("%1 ms shown after %2 ms").arg(playback->position()).arg(wall.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(playback->position() >= qint64(tags.last().timestamp) - 200, 30000);
    }

    // Pictures of a stream with sound follow what has been heard of that sound, not the wall:
    // the output takes the sound at half its speed, and every picture reaches the sink once
    // the sound has reached its time, never before, and soon after.
    void picturesFollowTheSound()
    {
        if (!haveEncoder("pcm_s16le"))
            QSKIP("ffmpeg has no PCM encoder");
        const QList<flvfile::Tag> tags = flvfile::encode(
            videoInput("176x144", 4) + audioInput(44100, 4)
            + QStringList{"-c:v", "flv1", "-g", "15", "-c:a", "pcm_s16le", "-ac", "1"});
        const QList<flvfile::Tag> audio = ofType(tags, 8);
        QVERIFY(ofType(tags, 9).size() >= 50 && audio.size() > 20);
        auto *output = new PulledAudioOutput;
        codec::AudioMixer::instance()->setOutput(std::unique_ptr<codec::AudioOutput>(output));
        QObject stream;
        codec::StreamPlayback *playback = codec::StreamPlayback::attach(&stream, QStringLiteral("in sync"));
        QVideoSink sink;
        playback->addVideoSink(&sink);

        constexpr int kStep = 10;       // ms of sound per pull
        constexpr qint64 kAhead = 1000; // how far ahead of the sound heard the server sends
        constexpr qint64 kLate = 250;   // how long after its time a picture may come
        constexpr qint64 kHold = 200;   // a wait longer than this between pulls means a stalled test
        constexpr qint64 kSlack = 5;    // the resampler's delay and rounding to whole ms
        qint64 heard = -1;              // stream time (ms) of the sound pulled so far
        QElapsedTimer sincePull;
        sincePull.start();
        QList<qint64> shown;
        QStringList faults;
        connect(playback, &codec::StreamPlayback::framePresented, this, [&](qint64 time) {
            shown << time;
            if (sincePull.elapsed() > kHold)
                return; // this thread stood still: the stream went on by the wall clock
            if (time > heard + kSlack || (heard >= 0 && heard - time > kLate))
                faults << QStringLiteral("picture %1 with the sound at %2").arg(time).arg(heard);
        });

        qsizetype next = 0;
        const qint64 end = audio.last().timestamp;
        QElapsedTimer wall;
        wall.start();
        while (heard < end && wall.elapsed() < 60000) {
            for (; next < tags.size() && qint64(tags.at(next).timestamp) <= qMax<qint64>(heard, 0) + kAhead;
                 ++next) {
                const auto &t = tags.at(next);
                if (t.type == 9)
                    playback->pushVideo(t.timestamp, t.body);
                else if (t.type == 8)
                    playback->pushAudio(t.timestamp, t.body);
            }
            const QByteArray pcm = output->pull(kStep);
            sincePull.start();
            if (heard < 0) {
                // The sound starts at 0: what came before it in this pull was silence.
                const qsizetype at = firstSoundFrame(pcm);
                if (at >= 0)
                    heard = (pcm.size() / codec::OutputFormat::bytesPerFrame - at) * 1000
                        / codec::OutputFormat::rate;
            } else {
                heard += kStep;
            }
            QTest::qWait(2 * kStep);
        }
        codec::AudioMixer::instance()->setOutput(nullptr);
        QVERIFY2(heard >= end, qPrintable(QString::number(heard)));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 5).join(QStringLiteral("; "))));
        // Pictures came all the way through, one after another.
        QVERIFY2(shown.size() >= 30, qPrintable(QString::number(shown.size())));
        QVERIFY(shown.last() >= end - 200);
    }

    // Sound of a played stream reaches the output, mixed into the one format.
    void soundReachesTheOutput()
    {
        const QList<flvfile::Tag> tags = ofType(
            flvfile::encode(audioInput(16000, 2) + QStringList{"-c:a", "nellymoser", "-ar", "16000"}), 8);
        QVERIFY(tags.size() > 10);
        auto counts = std::make_shared<CountingAudioOutput::Counts>();
        codec::AudioMixer::instance()->setOutput(std::make_unique<CountingAudioOutput>(counts));
        QObject stream;
        codec::StreamPlayback *playback = codec::StreamPlayback::attach(&stream,
                                                                        QStringLiteral("microphone"));
        for (const auto &t : tags)
            playback->pushAudio(t.timestamp, t.body);
        QTRY_VERIFY_WITH_TIMEOUT(counts->soundSamples > 48000, 10000);
        codec::AudioMixer::instance()->setOutput(nullptr);
    }
};

ZV_TEST_MAIN(TestCodec)
#include "tst_codec.moc"
