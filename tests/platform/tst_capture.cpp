#include "capture/Capture.h"
#include "capture/EchoCanceller.h"
#include "capture/FrameCamera.h"
#include "capture/Synthetic.h"
#include "capture/SystemDevices.h"

#include <QAudioDevice>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QRandomGenerator>

#include <cmath>
#include <cstring>
#include <optional>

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
        // No mode is larger than a camera has; a larger one asked for is clamped.
        cam.setMode(100000, 100000, 5, true);
        QCOMPARE(cam.width(), Camera::MaxSide);
        QCOMPARE(cam.height(), Camera::MaxSide);
        cam.setMode(-640, -480, 5, true);
        QCOMPARE(cam.width(), 0);
        QCOMPARE(cam.height(), 0);
    }

    // A device that fails reports it, with its error, and hands nothing on; one that works
    // reports its start with its first picture or sound. A camera that shows black (a covered
    // lens) still works; a screen that gives only black cannot be grabbed.
    void failingDevices_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("error"); // empty: the device starts
        QTest::newRow("camera that starts") << "camera" << int(SyntheticFailure::None) << "";
        QTest::newRow("camera that does not start")
            << "camera" << int(SyntheticFailure::NoStart) << SyntheticCamera::StartError;
        QTest::newRow("camera with empty pictures")
            << "camera" << int(SyntheticFailure::NullPictures) << "gave only empty pictures";
        QTest::newRow("camera with black pictures") << "camera" << int(SyntheticFailure::BlackPictures) << "";
        QTest::newRow("screen with black pictures")
            << "screen" << int(SyntheticFailure::BlackPictures) << "gave only black or empty pictures";
        QTest::newRow("screen with empty pictures")
            << "screen" << int(SyntheticFailure::NullPictures) << "gave only black or empty pictures";
        QTest::newRow("microphone that starts") << "microphone" << int(SyntheticFailure::None) << "";
        QTest::newRow("microphone that does not start")
            << "microphone" << int(SyntheticFailure::NoStart) << SyntheticCamera::StartError;
    }

    void failingDevices()
    {
        QFETCH(QString, device);
        QFETCH(int, failure);
        QFETCH(QString, error);
        SyntheticDevices devices;
        CaptureDevice *d = nullptr;
        int handedOn = 0;
        QObject context;
        if (device == "microphone") {
            auto *mic = static_cast<ToneMicrophone *>(devices.enhancedMicrophone());
            mic->setFailure(SyntheticFailure(failure));
            connect(mic, &Microphone::samplesCaptured, &context, [&] { ++handedOn; });
            d = mic;
        } else {
            auto *cam = static_cast<SyntheticCamera *>(device == "screen" ? devices.screenSource("")
                                                                          : devices.camera(0));
            cam->setMode(160, 120, 20, true);
            cam->setFailure(SyntheticFailure(failure));
            connect(cam, &Camera::frameCaptured, &context, [&] { ++handedOn; });
            d = cam;
        }
        QSignalSpy started(d, &CaptureDevice::started);
        QSignalSpy failed(d, &CaptureDevice::failed);
        d->acquire();
        QTRY_VERIFY_WITH_TIMEOUT(!started.isEmpty() || !failed.isEmpty(), 5000);
        if (error.isEmpty()) {
            QCOMPARE(d->state(), CaptureDevice::State::Running);
            QTRY_VERIFY(handedOn > 0);
            QVERIFY(failed.isEmpty());
        } else {
            QCOMPARE(d->state(), CaptureDevice::State::Failed);
            QCOMPARE(failed.first().first().toString(), error);
            QCOMPARE(d->errorString(), error);
            QTest::qWait(300);
            QCOMPARE(handedOn, 0);
            QVERIFY(started.isEmpty());
        }
        // Let go and taken again, the device starts over.
        d->release();
        QCOMPARE(d->state(), CaptureDevice::State::Stopped);
    }

    // The synthetic facility answers each permission as a test sets it: granted, asked (the
    // user grants or refuses, later, as a dialog would) or denied without asking.
    void permissions_data()
    {
        QTest::addColumn<int>("permission");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("granted");
        QTest::addColumn<int>("asked");
        QTest::newRow("granted") << int(Permission::Granted) << false << true << 0;
        QTest::newRow("undetermined, granted") << int(Permission::Undetermined) << true << true << 1;
        QTest::newRow("undetermined, refused") << int(Permission::Undetermined) << false << false << 1;
        QTest::newRow("denied") << int(Permission::Denied) << true << false << 0;
    }

    void permissions()
    {
        QFETCH(int, permission);
        QFETCH(bool, answer);
        QFETCH(bool, granted);
        QFETCH(int, asked);
        for (const Devices::Kind kind : {Devices::Kind::Camera, Devices::Kind::Microphone}) {
            SyntheticDevices devices;
            devices.setPermission(kind, Permission(permission), answer);
            QCOMPARE(devices.permission(kind), Permission(permission));
            std::optional<bool> result;
            devices.requestPermission(kind, [&](bool g) { result = g; });
            QTRY_VERIFY(result.has_value());
            QCOMPARE(*result, granted);
            QCOMPARE(devices.permissionRequests(kind), asked);
            QCOMPARE(devices.permission(kind), granted ? Permission::Granted : Permission::Denied);
        }
    }

    // Capture is supported where there is a device to capture with: the synthetic facility by
    // its devices, the system's by Qt's device lists.
    void supportFollowsTheDeviceLists()
    {
        SyntheticDevices none(0, false);
        QVERIFY(!none.cameraSupported());
        QVERIFY(!none.microphoneSupported());
        QVERIFY(!none.enhancedMicrophone());
        SyntheticDevices some;
        QVERIFY(some.cameraSupported());
        QVERIFY(some.microphoneSupported());
        SystemDevices system;
        const qsizetype cameras = QMediaDevices::videoInputs().size();
        const qsizetype microphones = QMediaDevices::audioInputs().size();
        qInfo("Qt lists %lld cameras and %lld microphones here", qlonglong(cameras), qlonglong(microphones));
        QCOMPARE(system.cameraSupported(), cameras > 0);
        QCOMPARE(system.microphoneSupported(), microphones > 0);
    }

    // A camera faster than its mode turns only the frames the rate lets through into pictures,
    // and not on the thread that presents them: the pictures come later.
    void frameCameraDropsBeforeConverting_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("grey"); // of the picture, with every byte of the frame 0x80
        QTest::newRow("BGRX") << int(QVideoFrameFormat::Format_BGRX8888) << 0x80;
        QTest::newRow("NV12") << int(QVideoFrameFormat::Format_NV12) << 130;
        QTest::newRow("YUYV") << int(QVideoFrameFormat::Format_YUYV) << 130;
        QTest::newRow("YUV420P") << int(QVideoFrameFormat::Format_YUV420P) << 130;
    }

    void frameCameraDropsBeforeConverting()
    {
        QFETCH(int, format);
        QFETCH(int, grey);
        FrameCamera cam("frames", 0);
        cam.setMode(64, 48, 5, true);
        QList<QImage> pictures;
        connect(&cam, &Camera::frameCaptured, &cam, [&](const QImage &image, qint64) {
            QCOMPARE(QThread::currentThread(), cam.thread());
            pictures << image;
        });
        cam.acquire();
        QVideoFrame frame(QVideoFrameFormat(QSize(64, 48), QVideoFrameFormat::PixelFormat(format)));
        QVERIFY(frame.map(QVideoFrame::WriteOnly));
        for (int plane = 0; plane < frame.planeCount(); ++plane)
            std::memset(frame.bits(plane), 0x80, size_t(frame.mappedBytes(plane)));
        frame.unmap();
        // Three seconds of a camera at 30 frames a second.
        const qint64 start = captureClockUs();
        for (int i = 0; i < 90; ++i) {
            const qsizetype before = pictures.size();
            cam.present(frame, start + i * 1000000LL / 30);
            QCOMPARE(pictures.size(), before);
            QTest::qWait(5);
        }
        QTRY_COMPARE(qint64(pictures.size()), cam.framesConverted());
        // The frames the rate let through, each turned or (while one was still being turned)
        // dropped: five a second.
        const qint64 due = cam.framesConverted() + cam.framesBusyDropped();
        QVERIFY2(due >= 14 && due <= 16, qPrintable(QString::number(due)));
        QVERIFY(cam.framesConverted() > 0);
        QCOMPARE(pictures.first().size(), QSize(64, 48));
        QCOMPARE(QColor(pictures.first().pixel(10, 10)), QColor(grey, grey, grey));
        cam.release();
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
        QTest::addColumn<bool>("echoSuppression");
        QTest::addColumn<bool>("cancels");
        QTest::newRow("full duplex") << QString(mode::FullDuplex) << true << true;
        QTest::newRow("headset") << QString(mode::Headset) << true << false;
        QTest::newRow("full duplex, echo suppression off") << QString(mode::FullDuplex) << false << false;
    }

    void echoCancelledFromWhatIsPlayed()
    {
        QFETCH(QString, micMode);
        QFETCH(bool, echoSuppression);
        QFETCH(bool, cancels);
        // Set up from the microphone's settings, as the system's microphone does.
        Microphone mic("m", 0, true);
        mic.setMode(micMode);
        mic.setEchoPath(128);
        mic.setNonLinearProcessing(true);
        mic.setAutoGain(false);
        mic.setUseEchoSuppression(echoSuppression);
        EchoCanceller canceller(mic);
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
