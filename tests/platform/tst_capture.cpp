#include "capture/Capture.h"
#include "capture/EchoCanceller.h"

#include <QRandomGenerator>

#include <cmath>

#include <QtTest>

using namespace capture;

// A facility with one camera and one echo-cancelling microphone.
class OneOfEach : public Devices
{
public:
    Camera cam{"Synthetic camera", 0};
    Microphone mic{"Synthetic mic", 0, true};
    bool cameraSupported() const override { return true; }
    bool microphoneSupported() const override { return true; }
    QStringList cameraNames() const override { return {cam.name()}; }
    QStringList microphoneNames() const override { return {mic.name()}; }
    Camera *camera(int i) override { return i == 0 ? &cam : nullptr; }
    Microphone *enhancedMicrophone(int i) override { return i <= 0 ? &mic : nullptr; }
};

class TestCapture : public QObject
{
    Q_OBJECT
private slots:
    void noDevicesByDefault()
    {
        Devices *d = Devices::instance();
        QVERIFY(d);
        QVERIFY(!d->cameraSupported());
        QVERIFY(d->cameraNames().isEmpty());
        QVERIFY(!d->camera(0));
        QVERIFY(!d->camera(1));
        QVERIFY(!d->microphone(0));
        QVERIFY(!d->enhancedMicrophone());
        QVERIFY(!d->cameraByName("x"));
    }

    void installedFacility()
    {
        OneOfEach devices;
        Devices::install(&devices);
        QCOMPARE(Devices::instance(), &devices);
        QCOMPARE(Devices::instance()->cameraByName("Synthetic camera"), &devices.cam);
        QVERIFY(!Devices::instance()->camera(1)); // camera "1" of a single-camera device
        bool granted = false;
        Devices::instance()->requestPermission(Devices::Kind::Camera, [&](bool g) { granted = g; });
        QVERIFY(granted);
        Devices::install(nullptr);
        QVERIFY(Devices::instance() != &devices);
    }

    void cameraSettings()
    {
        Camera cam("c", 1);
        QSignalSpy spy(&cam, &Camera::settingsChanged);
        cam.setQuality(8192, 0);
        cam.setMode(176, 144, 7.5, true);
        cam.setMotionLevel(0, 1000000);
        cam.setKeyFrameInterval(30);
        QCOMPARE(cam.bandwidth(), 8192);
        QCOMPARE(cam.quality(), 0);
        QCOMPARE(cam.width(), 176);
        QCOMPARE(cam.height(), 144);
        QCOMPARE(cam.fps(), 7.5);
        QCOMPARE(cam.motionLevel(), 0);
        QCOMPARE(cam.motionTimeout(), 1000000);
        QCOMPARE(cam.keyFrameInterval(), 30);
        QCOMPARE(spy.size(), 4);
        cam.setQuality(-5, 500);
        QCOMPARE(cam.bandwidth(), 0);
        QCOMPARE(cam.quality(), 100);
    }

    void microphoneSettings()
    {
        Microphone mic("m", 0, true);
        QVERIFY(mic.enhanced());
        mic.setGain(50);
        mic.setUseEchoSuppression(true);
        mic.setLoopBack(false);
        mic.setFramesPerPacket(1);
        mic.setEncodeQuality(6);
        mic.setSilenceLevel(0, 2000);
        mic.setMode(mode::FullDuplex);
        mic.setAutoGain(false);
        mic.setEchoPath(128);
        mic.setNonLinearProcessing(true);
        QVERIFY(mic.setCodec(codec::Speex));
        QVERIFY(!mic.setCodec("MP3"));
        QCOMPARE(mic.codec(), QString("Speex"));
        QCOMPARE(mic.rate(), 16);
        QCOMPARE(mic.gain(), 50);
        QVERIFY(mic.useEchoSuppression());
        QCOMPARE(mic.framesPerPacket(), 1);
        QCOMPARE(mic.encodeQuality(), 6);
        QCOMPARE(mic.silenceLevel(), 0);
        QCOMPARE(mic.silenceTimeout(), 2000);
        QCOMPARE(mic.mode(), QString("fullDuplex"));
        QCOMPARE(mic.echoPath(), 128);
        QVERIFY(!mic.autoGain());
        QVERIFY(mic.nonLinearProcessing());
        mic.setEncodeQuality(42);
        QCOMPARE(mic.encodeQuality(), 10);
        // Speex is always 16 kHz; Nellymoser takes the rates of the FLV format.
        mic.setRate(8);
        QCOMPARE(mic.sampleRate(), 16000);
        QVERIFY(mic.setCodec(codec::Nellymoser));
        mic.setRate(11);
        QCOMPARE(mic.sampleRate(), 11025);
        mic.setRate(12);
        QCOMPARE(mic.rate(), 11);
    }

    // What the client plays, heard back by the microphone 40 ms later at half strength, is
    // taken out of the microphone's sound once the canceller has settled.
    void echoCancelledFromWhatIsPlayed_data()
    {
        QTest::addColumn<QString>("micMode");
        QTest::addColumn<bool>("cancels");
        QTest::newRow("full duplex") << QString(mode::FullDuplex) << true;
        QTest::newRow("headset") << QString(mode::Headset) << false;
    }

    void echoCancelledFromWhatIsPlayed()
    {
        QFETCH(QString, micMode);
        QFETCH(bool, cancels);
        EchoCanceller canceller(micMode, 128, true, false);
        QVERIFY(canceller.isValid());
        constexpr int n = EchoCanceller::FrameSamples;
        constexpr int delayFrames = 4;
        QRandomGenerator random(7);
        QList<QList<qint16>> played;
        double inEnergy = 0;
        double outEnergy = 0;
        const int frames = 600; // six seconds
        for (int f = 0; f < frames; ++f) {
            QList<qint16> far(n);
            for (int i = 0; i < n; ++i)
                far[i] = qint16(random.bounded(-8000, 8000));
            played << far;
            // Played at 48 kHz stereo, as an output mixes it.
            QList<qint16> stereo48;
            for (int i = 0; i < n; ++i)
                for (int k = 0; k < 3; ++k)
                    stereo48 << far[i] << far[i];
            EchoCanceller::playedAudio(stereo48.constData(), n * 3, 2, 48000);
            qint16 near[n] = {};
            if (f >= delayFrames)
                for (int i = 0; i < n; ++i)
                    near[i] = qint16(played[f - delayFrames][i] / 2);
            const bool measured = f >= frames - 100;
            if (measured)
                for (qint16 v : near)
                    inEnergy += double(v) * v;
            canceller.process(near);
            if (measured)
                for (qint16 v : near)
                    outEnergy += double(v) * v;
        }
        const double reductionDb = 10 * std::log10(inEnergy / qMax(1.0, outEnergy));
        QVERIFY2(cancels ? reductionDb > 6 : reductionDb < 3, qPrintable(QString::number(reductionDb)));
    }
};

QTEST_GUILESS_MAIN(TestCapture)
#include "tst_capture.moc"
