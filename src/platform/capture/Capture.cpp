#include "capture/Capture.h"

#include <QtGlobal>

namespace capture {

Camera::Camera(const QString &name, int index, QObject *parent)
    : QObject(parent)
    , m_name(name)
    , m_index(index)
{}

void Camera::setMode(int width, int height, qreal fps, bool favorArea)
{
    m_width = qMax(0, width);
    m_height = qMax(0, height);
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

Microphone::Microphone(const QString &name, int index, bool enhanced, QObject *parent)
    : QObject(parent)
    , m_name(name)
    , m_index(index)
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
    m_rate = kHz;
    emit settingsChanged();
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
