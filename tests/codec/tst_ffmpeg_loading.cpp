// FFmpeg's libraries are loaded on first use, not at exec: every function the codec layer
// calls is found in them, and when a library or a function is missing the decoders refuse
// their streams with the reason instead of crashing.
#define ZV_FFMPEG_LOADER // the test reads the table's entries by their names
#include "codec/FFmpeg.h"
#include "codec/FlvAudioDecoder.h"
#include "codec/FlvVideoDecoder.h"

#include "Payloads.h"
#include "TestMain.h"

#include <QtTest>

class TestFfmpegLoading : public QObject
{
    Q_OBJECT

private slots:
    void everyFunctionIsFound()
    {
        const auto loaded = codec::ffmpeg::load({});
        const QString error = loaded ? QString() : loaded.error().reason;
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const codec::ffmpeg::Functions f = *loaded;
        const AVCodec *decoder = f.avcodec_find_decoder(AV_CODEC_ID_FLV1);
        QVERIFY(decoder);
        QCOMPARE(QByteArray(f.avcodec_get_name(AV_CODEC_ID_SPEEX)), QByteArray("speex"));
    }

    void missingLibraryOrFunction_data()
    {
        QTest::addColumn<QList<QByteArray>>("sonames");
        QTest::addColumn<QString>("reason");
        QTest::newRow("library missing") << QList<QByteArray>{"libzv-absent.so.1"} << "libzv-absent.so.1";
        // A library that loads but holds none of the functions.
        QTest::newRow("functions missing")
            << QList<QByteArray>{"libz.so.1"} << "libz.so.1 lack av_channel_layout_copy";
    }
    void missingLibraryOrFunction()
    {
        QFETCH(QList<QByteArray>, sonames);
        QFETCH(QString, reason);
        const auto loaded = codec::ffmpeg::load(sonames);
        const QString error = loaded ? QString() : loaded.error().reason;
        QVERIFY2(error.contains(reason), qPrintable(error));
        // What the codecs use when the load fails.
        const codec::ffmpeg::Functions f = loaded.value_or(codec::ffmpeg::unavailable());
        // Every entry answers as a failed call: nothing found, nothing made, nothing freed.
        QVERIFY(!f.avcodec_find_decoder(AV_CODEC_ID_FLV1));
        QVERIFY(!f.av_packet_alloc());
        QCOMPARE(f.avcodec_open2(nullptr, nullptr, nullptr), 0);
        AVCodecContext *ctx = nullptr;
        f.avcodec_free_context(&ctx);
    }

    // The process's own table, when FFmpeg cannot be loaded: told once, and each decoder
    // refuses its stream with the reason. Only this test function loads that table.
    void decodersRefuseWithoutFfmpeg()
    {
        codec::ffmpeg::useLibraries({"libzv-absent.so.1"});
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^no media codecs: .*libzv-absent.so.1"));
        QVERIFY(!codec::ffmpeg::loaded());
        QVERIFY(codec::ffmpeg::loadError().contains("libzv-absent.so.1"));

        codec::FlvVideoDecoder video;
        QList<codec::Picture> pictures;
        const auto picture = video.decode(0, payloads::sorenson(320, 240), &pictures);
        QVERIFY(!picture);
        const QString videoError = picture.error().reason;
        QVERIFY2(videoError.startsWith("FFmpeg did not load: ") && videoError.contains("libzv-absent"),
                 qPrintable(videoError));
        QVERIFY(pictures.isEmpty());

        codec::FlvAudioDecoder sound;
        QByteArray pcm;
        // Speex, 16 kHz mono, and some bytes.
        const auto samples = sound.decode(QByteArray("\xB2") + QByteArray(40, '\x55'), &pcm);
        QVERIFY(!samples);
        QVERIFY2(samples.error().reason.startsWith("FFmpeg did not load: "),
                 qPrintable(samples.error().reason));
        QVERIFY(pcm.isEmpty());
    }
};

ZV_TEST_MAIN(TestFfmpegLoading)
#include "tst_ffmpeg_loading.moc"
