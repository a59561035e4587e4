#include "capture/SystemDevices.h"

#include "capture/EchoCanceller.h"
#include "capture/FrameCamera.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QCamera>
#include <QCameraDevice>
#include <QGuiApplication>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

namespace capture {

namespace {

// A camera of the machine: QCamera into a QVideoSink, each frame handed on as a picture.
class QtCamera : public FrameCamera
{
public:
    QtCamera(const QCameraDevice &device, int index, QObject *parent)
        : FrameCamera(device.description(), index, parent)
        , m_device(device)
    {
        connect(this, &Camera::settingsChanged, this, [this] {
            if (m_camera)
                applyMode();
        });
    }

protected:
    void startCapture() override
    {
        m_camera = new QCamera(m_device, this);
        m_sink = new QVideoSink(this);
        m_session = new QMediaCaptureSession(this);
        m_session->setCamera(m_camera);
        m_session->setVideoSink(m_sink);
        connect(m_sink, &QVideoSink::videoFrameChanged, this,
                [this](const QVideoFrame &frame) { present(frame, captureClockUs()); });
        connect(m_camera, &QCamera::errorOccurred, this,
                [this](QCamera::Error, const QString &error) { fail(error); });
        applyMode();
        m_camera->start();
    }

    void stopCapture() override
    {
        if (m_camera)
            m_camera->stop();
        delete m_session;
        delete m_sink;
        delete m_camera;
        m_session = nullptr;
        m_sink = nullptr;
        m_camera = nullptr;
    }

private:
    // The exact mode when the camera has it; otherwise the smallest larger size (the encoder
    // brings the pictures to the asked size, so the size is kept and the rate gives way).
    void applyMode()
    {
        const QSize want(width(), height());
        QCameraFormat best;
        qint64 bestScore = std::numeric_limits<qint64>::max();
        for (const QCameraFormat &f : m_device.videoFormats()) {
            const QSize s = f.resolution();
            const bool exact = s == want;
            const bool covers = s.width() >= want.width() && s.height() >= want.height();
            const qint64 area = qint64(s.width()) * s.height();
            const bool rateOk = f.maxFrameRate() + 0.01 >= fps();
            qint64 score = exact ? 0 : (covers ? area : (1LL << 40) - area);
            if (!rateOk)
                score += 1LL << 50;
            if (score < bestScore) {
                bestScore = score;
                best = f;
            }
        }
        if (!best.isNull() && m_camera->cameraFormat() != best)
            m_camera->setCameraFormat(best);
    }

    QCameraDevice m_device;
    QCamera *m_camera = nullptr;
    QVideoSink *m_sink = nullptr;
    QMediaCaptureSession *m_session = nullptr;
};

// A microphone of the machine through QAudioSource, mono 16-bit at the microphone's rate;
// the echo-cancelling one runs every 10 ms of sound through the echo canceller.
class QtMicrophone : public Microphone
{
public:
    QtMicrophone(const QAudioDevice &device, int index, bool enhanced, QObject *parent)
        : Microphone(device.description(), index, enhanced, parent)
        , m_device(device)
    {}

protected:
    void startCapture() override
    {
        QAudioFormat format;
        const int sampleRate = enhanced() ? EchoCanceller::SampleRate : this->sampleRate();
        format.setSampleRate(sampleRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        if (enhanced())
            m_canceller = std::make_unique<EchoCanceller>(*this);
        m_pending.clear();
        m_source = new QAudioSource(m_device, format, this);
        connect(m_source, &QAudioSource::stateChanged, this, [this](QAudio::State state) {
            if (state == QAudio::StoppedState && m_source->error() != QAudio::NoError)
                fail(errorText(m_source->error()));
        });
        m_io = m_source->start();
        if (!m_io || m_source->error() != QAudio::NoError) {
            // Reported after start returns, as a source that stops later would be.
            const QString error = errorText(m_source->error());
            QMetaObject::invokeMethod(
                this, [this, error] { fail(error); }, Qt::QueuedConnection);
            return;
        }
        connect(m_io, &QIODevice::readyRead, this, [this, sampleRate] {
            const QByteArray data = m_io->readAll();
            const qint64 now = captureClockUs();
            if (!m_canceller) {
                const qint64 count = data.size() / 2;
                deliver(data, now - count * 1000000 / sampleRate, sampleRate);
                return;
            }
            m_pending += data;
            const qsizetype frameBytes = EchoCanceller::FrameSamples * 2;
            const qsizetype whole = m_pending.size() / frameBytes * frameBytes;
            if (whole == 0)
                return;
            QByteArray out = m_pending.left(whole);
            m_pending.remove(0, whole);
            for (qsizetype at = 0; at < whole; at += frameBytes)
                m_canceller->process(reinterpret_cast<qint16 *>(out.data() + at));
            const qint64 behind = (whole + m_pending.size()) / 2;
            deliver(out, now - behind * 1000000 / sampleRate, sampleRate);
        });
    }

    void stopCapture() override
    {
        if (m_source)
            m_source->stop();
        delete m_source;
        m_source = nullptr;
        m_io = nullptr;
        m_canceller.reset();
    }

private:
    static QString errorText(QAudio::Error error)
    {
        switch (error) {
        case QAudio::NoError:
            return QStringLiteral("QAudio::NoError (no input device opened)");
        case QAudio::OpenError:
            return QStringLiteral("QAudio::OpenError (the device cannot be opened)");
        case QAudio::IOError:
            return QStringLiteral("QAudio::IOError (reading from the device failed)");
        case QAudio::UnderrunError:
            return QStringLiteral("QAudio::UnderrunError");
        case QAudio::FatalError:
            return QStringLiteral("QAudio::FatalError (the device is not usable)");
        }
        return QStringLiteral("QAudio error %1").arg(int(error));
    }

    QAudioDevice m_device;
    QAudioSource *m_source = nullptr;
    QPointer<QIODevice> m_io;
    std::unique_ptr<EchoCanceller> m_canceller;
    QByteArray m_pending;
};

// A screen of the machine, grabbed at the source's rate. A platform that does not let the
// client grab the screen gives empty or black pictures, which fail the source.
class ScreenSource : public Camera
{
public:
    ScreenSource(QScreen *screen, int index, QObject *parent)
        : Camera(screen->name(), index, parent)
        , m_screen(screen)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (m_screen)
                deliver(m_screen->grabWindow(0).toImage(), captureClockUs());
        });
        connect(this, &Camera::settingsChanged, this, [this] {
            if (m_timer.isActive())
                m_timer.setInterval(interval());
        });
    }

    bool isScreen() const override { return true; }

protected:
    void startCapture() override { m_timer.start(interval()); }
    void stopCapture() override { m_timer.stop(); }

private:
    int interval() const { return int(1000 / qMax<qreal>(0.1, fps())); }
    QPointer<QScreen> m_screen;
    QTimer m_timer;
};

} // namespace

SystemDevices::SystemDevices(QObject *parent)
    : Devices(parent)
{}

SystemDevices::~SystemDevices() = default;

bool SystemDevices::cameraSupported() const { return !QMediaDevices::videoInputs().isEmpty(); }

bool SystemDevices::microphoneSupported() const { return !QMediaDevices::audioInputs().isEmpty(); }

Permission SystemDevices::permission(Kind kind) const
{
    Q_UNUSED(kind);
    // The desktop platforms this runs on ask no permission for cameras and microphones.
    return Permission::Granted;
}

QStringList SystemDevices::cameraNames() const
{
    QStringList names;
    for (const QCameraDevice &d : QMediaDevices::videoInputs())
        names << d.description();
    return names;
}

QStringList SystemDevices::microphoneNames() const
{
    QStringList names;
    for (const QAudioDevice &d : QMediaDevices::audioInputs())
        names << d.description();
    return names;
}

Camera *SystemDevices::camera(int index)
{
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    if (index < 0 || index >= inputs.size())
        return nullptr;
    const QCameraDevice &device = inputs.at(index);
    Camera *&cam = m_cameras[device.id()];
    if (!cam)
        cam = new QtCamera(device, index, this);
    return cam;
}

Camera *SystemDevices::screenSource(const QString &name)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return nullptr;
    const QList<QScreen *> screens = QGuiApplication::screens();
    QScreen *screen = name.isEmpty() ? QGuiApplication::primaryScreen() : nullptr;
    for (QScreen *s : screens)
        if (!screen && s->name() == name)
            screen = s;
    if (!screen)
        return nullptr;
    Camera *&source = m_screens[screen->name()];
    if (!source)
        source = new ScreenSource(screen, int(screens.indexOf(screen)), this);
    return source;
}

Microphone *SystemDevices::microphone(int index) { return microphoneAt(index, false); }

Microphone *SystemDevices::enhancedMicrophone(int index) { return microphoneAt(index, true); }

Microphone *SystemDevices::microphoneAt(int index, bool enhanced)
{
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    QAudioDevice device;
    if (index < 0) {
        device = QMediaDevices::defaultAudioInput();
        index = int(inputs.indexOf(device));
    } else if (index < inputs.size()) {
        device = inputs.at(index);
    }
    if (device.isNull())
        return nullptr;
    Microphone *&mic = m_microphones[device.id() + (enhanced ? "#enhanced" : "")];
    if (!mic)
        mic = new QtMicrophone(device, index, enhanced, this);
    return mic;
}

} // namespace capture
