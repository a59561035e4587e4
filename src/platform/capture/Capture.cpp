#include "capture/Capture.h"

#include "capture/Synthetic.h"
#include "capture/SystemDevices.h"

#include <QElapsedTimer>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace capture {

qint64 captureClockUs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.nsecsElapsed() / 1000;
}

CaptureDevice::CaptureDevice(const QString &name, int index, QObject *parent)
    : QObject(parent)
    , m_name(name)
    , m_index(index)
{
    m_startTimer.setSingleShot(true);
    m_startTimer.setInterval(StartTimeoutMs);
    connect(&m_startTimer, &QTimer::timeout, this,
            [this] { fail(QStringLiteral("gave nothing within %1 s").arg(StartTimeoutMs / 1000)); });
}

void CaptureDevice::acquire()
{
    if (m_users++ == 0) {
        m_state = State::Starting;
        m_error.clear();
        m_startTimer.start();
        resetRun();
        startCapture();
    }
}

void CaptureDevice::release()
{
    if (m_users == 0)
        return;
    if (--m_users == 0) {
        m_startTimer.stop();
        m_state = State::Stopped;
        stopCapture();
    }
}

void CaptureDevice::markStarted()
{
    if (m_state != State::Starting)
        return;
    m_startTimer.stop();
    m_state = State::Running;
    emit started();
}

void CaptureDevice::fail(const QString &error)
{
    if (m_state != State::Starting && m_state != State::Running)
        return;
    m_startTimer.stop();
    m_state = State::Failed;
    m_error = error;
    emit failed(error);
}

Camera::Camera(const QString &name, int index, QObject *parent)
    : CaptureDevice(name, index, parent)
{}

void Camera::setMode(int width, int height, qreal fps, bool favorArea)
{
    m_width = qBound(0, width, MaxSide);
    m_height = qBound(0, height, MaxSide);
    m_fps = qMax<qreal>(0, fps);
    m_favorArea = favorArea;
    emit settingsChanged();
}

void Camera::setQuality(int bandwidth, int quality)
{
    m_bandwidth = qMax(0, bandwidth);
    m_quality = qBound(0, quality, 100);
    emit settingsChanged();
}

void Camera::setKeyFrameInterval(int frames)
{
    m_keyFrameInterval = qBound(1, frames, 300);
    emit settingsChanged();
}

void Camera::setMotionLevel(int level, int timeoutMs)
{
    m_motionLevel = qBound(0, level, 100);
    m_motionTimeout = qMax(0, timeoutMs);
    emit settingsChanged();
}

void Camera::resetRun()
{
    m_nextDueUs = -1;
    m_unusable = 0;
}

namespace {

bool allBlack(const QImage &image)
{
    const QImage rgb = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
        ? image
        : image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if (row[x] & 0xFFFFFF)
                return false;
    }
    return true;
}

} // namespace

bool Camera::due(qint64 timeUs)
{
    if (!active() || (state() != State::Starting && state() != State::Running))
        return false;
    if (m_fps > 0) {
        const qint64 interval = qint64(1e6 / m_fps);
        // A quarter interval early still counts, so that jitter does not drop frames.
        if (m_nextDueUs >= 0 && timeUs < m_nextDueUs - interval / 4)
            return false;
        m_nextDueUs = (m_nextDueUs < 0 || timeUs - m_nextDueUs > interval) ? timeUs + interval
                                                                           : m_nextDueUs + interval;
    }
    return true;
}

void Camera::handOn(const QImage &image, qint64 timeUs)
{
    if (!active())
        return;
    if (state() == State::Starting) {
        // Until the device has given one real picture, nothing goes out.
        if (image.isNull() || (isScreen() && allBlack(image))) {
            if (++m_unusable >= UnusablePicturesToFail)
                fail(isScreen() ? QStringLiteral("gave only black or empty pictures")
                                : QStringLiteral("gave only empty pictures"));
            return;
        }
        markStarted();
    }
    if (state() != State::Running || image.isNull())
        return;
    ++m_framesCaptured;
    emit frameCaptured(image, timeUs);
}

void Camera::deliver(const QImage &image, qint64 timeUs)
{
    if (due(timeUs))
        handOn(image, timeUs);
}

Microphone::Microphone(const QString &name, int index, bool enhanced, QObject *parent)
    : CaptureDevice(name, index, parent)
    , m_enhanced(enhanced)
{}

bool Microphone::setCodec(const QString &c)
{
    if (c != codec::Speex && c != codec::Nellymoser)
        return false;
    m_codec = c;
    if (c == codec::Speex)
        m_rate = 16;
    emit settingsChanged();
    return true;
}

void Microphone::setEncodeQuality(int quality)
{
    m_encodeQuality = qBound(0, quality, 10);
    emit settingsChanged();
}

void Microphone::setRate(int kHz)
{
    if (m_codec == codec::Speex || sampleRateOf(kHz) == 0)
        return;
    m_rate = kHz;
    emit settingsChanged();
}

int Microphone::sampleRateOf(int kHz)
{
    switch (kHz) {
    case 5:
        return 5512;
    case 8:
        return 8000;
    case 11:
        return 11025;
    case 16:
        return 16000;
    case 22:
        return 22050;
    case 44:
        return 44100;
    }
    return 0;
}

void Microphone::setFramesPerPacket(int frames)
{
    m_framesPerPacket = qBound(1, frames, 8);
    emit settingsChanged();
}

void Microphone::setGain(int gain)
{
    m_gain = qBound(0, gain, 100);
    emit settingsChanged();
}

void Microphone::setSilenceLevel(int level, int timeoutMs)
{
    m_silenceLevel = qBound(0, level, 100);
    m_silenceTimeout = qMax(0, timeoutMs);
    emit settingsChanged();
}

void Microphone::setUseEchoSuppression(bool on)
{
    m_useEchoSuppression = on;
    emit settingsChanged();
}

void Microphone::setLoopBack(bool on)
{
    m_loopBack = on;
    emit settingsChanged();
}

void Microphone::setMode(const QString &mode)
{
    m_mode = mode;
    emit settingsChanged();
}

void Microphone::setEchoPath(int ms)
{
    m_echoPath = ms;
    emit settingsChanged();
}

void Microphone::setAutoGain(bool on)
{
    m_autoGain = on;
    emit settingsChanged();
}

void Microphone::setNonLinearProcessing(bool on)
{
    m_nonLinearProcessing = on;
    emit settingsChanged();
}

void Microphone::resetRun()
{
    m_active = false;
    m_lastLoudUs = -1;
}

void Microphone::deliver(QByteArray pcm, qint64 timeUs, int sampleRate)
{
    if (!active() || pcm.isEmpty())
        return;
    markStarted();
    if (state() != State::Running)
        return;
    const qsizetype count = pcm.size() / qsizetype(sizeof(qint16));
    auto *samples = reinterpret_cast<qint16 *>(pcm.data());
    // 50 leaves the signal as it is, 0 mutes, 100 doubles it.
    if (m_gain != 50) {
        const float factor = float(m_gain) / 50.0f;
        for (qsizetype i = 0; i < count; ++i)
            samples[i] = qint16(std::clamp(std::lround(samples[i] * factor), -32768L, 32767L));
    }
    int peak = 0;
    for (qsizetype i = 0; i < count; ++i)
        peak = std::max(peak, std::abs(int(samples[i])));
    const int level = peak * 100 / 32768;
    if (level > m_silenceLevel || m_silenceLevel == 0) {
        m_lastLoudUs = timeUs;
        if (!m_active) {
            m_active = true;
            emit activity(true);
        }
    } else if (m_active && m_lastLoudUs >= 0 && timeUs - m_lastLoudUs >= qint64(m_silenceTimeout) * 1000) {
        m_active = false;
        emit activity(false);
    }
    emit samplesCaptured(pcm, timeUs, sampleRate);
}

namespace {
Devices *g_installed = nullptr;
}

Devices::Devices(QObject *parent)
    : QObject(parent)
{}

Devices::~Devices()
{
    if (g_installed == this)
        g_installed = nullptr;
}

Devices *Devices::instance()
{
    if (g_installed)
        return g_installed;
    static Devices none;
    return &none;
}

void Devices::install(Devices *devices) { g_installed = devices; }

void Devices::installDefault()
{
    // Lives for the run, like the devices the model points at.
    static Devices *facility = nullptr;
    if (!facility) {
        if (qEnvironmentVariable("ZV_FAKE_DEVICES") == QLatin1String("1"))
            facility = new SyntheticDevices;
        else
            facility = new SystemDevices;
    }
    install(facility);
}

Camera *Devices::cameraByName(const QString &name)
{
    const QStringList names = cameraNames();
    for (int i = 0; i < names.size(); ++i) {
        if (names.at(i) == name)
            return camera(i);
    }
    return nullptr;
}

void Devices::requestPermission(Kind kind, std::function<void(bool)> done)
{
    if (done)
        done(permission(kind) == Permission::Granted);
}

} // namespace capture
