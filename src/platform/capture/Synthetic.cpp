#include "capture/Synthetic.h"

#include <QPainter>
#include <QRandomGenerator>

#include <cmath>
#include <numbers>

namespace capture {

namespace {

// Segments a..g of a seven-segment digit.
constexpr quint8 kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

void drawDigit(QPainter &p, int x, int y, int w, int h, int digit)
{
    const int t = qMax(1, w / 5);
    const int half = h / 2;
    const quint8 s = kSegments[digit];
    const QRect rects[7] = {
        {x, y, w, t},                       // a
        {x + w - t, y, t, half},            // b
        {x + w - t, y + half, t, h - half}, // c
        {x, y + h - t, w, t},               // d
        {x, y + half, t, h - half},         // e
        {x, y, t, half},                    // f
        {x, y + half - t / 2, w, t},        // g
    };
    for (int i = 0; i < 7; ++i)
        if (s & (1 << i))
            p.fillRect(rects[i], Qt::white);
}

} // namespace

SyntheticCamera::SyntheticCamera(const QString &name, int index, QObject *parent)
    : Camera(name, index, parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SyntheticCamera::tick);
}

QImage SyntheticCamera::testPicture(int width, int height, qint64 n)
{
    QImage image(qMax(2, width), qMax(2, height), QImage::Format_RGB32);
    static const QRgb bars[8] = {0xC0C0C0, 0xC0C000, 0x00C0C0, 0x00C000,
                                 0xC000C0, 0xC00000, 0x0000C0, 0x101010};
    QPainter p(&image);
    const int w = image.width();
    const int h = image.height();
    const int barWidth = qMax(1, w / 8);
    const int shift = int(n * qMax(1, w / 64)) % w;
    for (int x = -w; x < w; x += barWidth)
        p.fillRect(x + shift, 0, barWidth, h, QColor::fromRgb(bars[((x + w) / barWidth) % 8]));
    // A square that crosses the picture in about four seconds at 15 frames per second.
    const int side = qMax(2, h / 5);
    const int travel = qMax(1, w - side);
    const int pos = int(n * 4 % (2 * travel));
    p.fillRect(pos < travel ? pos : 2 * travel - pos, h - side - h / 10, side, side, Qt::black);
    // The frame number, up to six digits.
    const int dw = qMax(3, w / 20);
    const int dh = dw * 2;
    const QString digits = QString::number(n % 1000000);
    p.fillRect(0, 0, (dw + dw / 2) * int(digits.size()) + dw / 2, dh + dw, Qt::black);
    for (int i = 0; i < digits.size(); ++i)
        drawDigit(p, dw / 2 + i * (dw + dw / 2), dw / 2, dw, dh, digits.at(i).digitValue());
    return image;
}

QImage SyntheticCamera::picture(qint64 n) const
{
    switch (m_failure) {
    case SyntheticFailure::NullPictures:
        return {};
    case SyntheticFailure::BlackPictures: {
        QImage black(qMax(2, width()), qMax(2, height()), QImage::Format_RGB32);
        black.fill(Qt::black);
        return black;
    }
    default:
        break;
    }
    if (m_pattern == Pattern::Noise) {
        QImage noise(qMax(2, width()), qMax(2, height()), QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y)
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(noise.scanLine(y)),
                                                  qsizetype(noise.width()));
        return noise;
    }
    return testPicture(width(), height(), n);
}

void SyntheticCamera::startCapture()
{
    if (m_failure == SyntheticFailure::NoStart) {
        // As a system camera, the error comes after the start request returns.
        QTimer::singleShot(0, this, [this] { fail(StartError); });
        return;
    }
    m_startUs = captureClockUs();
    m_frame = 0;
    tick();
}

void SyntheticCamera::stopCapture() { m_timer.stop(); }

void SyntheticCamera::tick()
{
    if (!active())
        return;
    const qint64 now = captureClockUs();
    deliver(picture(m_frame), now);
    ++m_frame;
    // The next picture is due by the frame count, so the rate does not drift.
    const double interval = 1e6 / qMax<qreal>(0.1, fps());
    const qint64 due = m_startUs + qint64(m_frame * interval);
    if (due < now) { // fell behind (a loaded machine): go on from now
        m_startUs = now - qint64(m_frame * interval);
        m_timer.start(0);
        return;
    }
    m_timer.start(int((due - now + 999) / 1000));
}

ToneMicrophone::ToneMicrophone(const QString &name, int index, bool enhanced, double frequency,
                               QObject *parent)
    : Microphone(name, index, enhanced, parent)
    , m_frequency(frequency)
{
    m_timer.setInterval(20);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ToneMicrophone::tick);
}

void ToneMicrophone::startCapture()
{
    if (m_failure == SyntheticFailure::NoStart) {
        QTimer::singleShot(0, this, [this] { fail(SyntheticCamera::StartError); });
        return;
    }
    m_startUs = captureClockUs();
    m_produced = 0;
    m_startRate = sampleRate();
    m_timer.start();
}

void ToneMicrophone::stopCapture() { m_timer.stop(); }

void ToneMicrophone::tick()
{
    if (!active())
        return;
    const int rate = sampleRate();
    if (rate != m_startRate) { // the rate changed: a new run of samples
        m_startRate = rate;
        m_startUs = captureClockUs();
        m_produced = 0;
    }
    const qint64 now = captureClockUs();
    const qint64 due = (now - m_startUs) * rate / 1000000;
    const qint64 count = due - m_produced;
    if (count <= 0)
        return;
    QByteArray pcm(count * qsizetype(sizeof(qint16)), Qt::Uninitialized);
    auto *out = reinterpret_cast<qint16 *>(pcm.data());
    const double step = 2 * std::numbers::pi * m_frequency / rate;
    for (qint64 i = 0; i < count; ++i)
        out[i] = qint16(std::lround(16384 * std::sin(step * double(m_produced + i))));
    const qint64 firstUs = m_startUs + m_produced * 1000000 / rate;
    m_produced = due;
    deliver(pcm, firstUs, rate);
}

SyntheticDevices::SyntheticDevices(int cameras, bool microphones, QObject *parent)
    : Devices(parent)
    , m_screen(std::make_unique<SyntheticScreen>(ScreenName, 0))
{
    if (microphones) {
        m_microphone = std::make_unique<ToneMicrophone>(QStringLiteral("Test microphone"), 0, false);
        m_enhanced = std::make_unique<ToneMicrophone>(QStringLiteral("Test microphone"), 0, true);
    }
    for (int i = 0; i < cameras; ++i)
        m_cameras.push_back(std::make_unique<SyntheticCamera>(QStringLiteral("Test camera %1").arg(i), i));
}

SyntheticDevices::~SyntheticDevices() = default;

QStringList SyntheticDevices::cameraNames() const
{
    QStringList names;
    for (const auto &c : m_cameras)
        names << c->name();
    return names;
}

QStringList SyntheticDevices::microphoneNames() const
{
    return m_microphone ? QStringList{m_microphone->name()} : QStringList{};
}

Camera *SyntheticDevices::camera(int index)
{
    return index >= 0 && index < int(m_cameras.size()) ? m_cameras[size_t(index)].get() : nullptr;
}

Camera *SyntheticDevices::cameraByName(const QString &name)
{
    if (Camera *c = Devices::cameraByName(name))
        return c;
    return screenSource(name);
}

Camera *SyntheticDevices::screenSource(const QString &name)
{
    return name.isEmpty() || name == ScreenName ? m_screen.get() : nullptr;
}

Microphone *SyntheticDevices::microphone(int index) { return index == 0 ? m_microphone.get() : nullptr; }

Microphone *SyntheticDevices::enhancedMicrophone(int index)
{
    return index <= 0 ? m_enhanced.get() : nullptr;
}

void SyntheticDevices::setPermission(Kind kind, Permission permission, bool answer)
{
    m_permission[int(kind)] = permission;
    m_answer[int(kind)] = answer;
}

Permission SyntheticDevices::permission(Kind kind) const { return m_permission[int(kind)]; }

void SyntheticDevices::requestPermission(Kind kind, std::function<void(bool)> done)
{
    const int k = int(kind);
    if (m_permission[k] == Permission::Undetermined) {
        ++m_requests[k];
        m_permission[k] = m_answer[k] ? Permission::Granted : Permission::Denied;
    }
    const bool granted = m_permission[k] == Permission::Granted;
    QTimer::singleShot(0, this, [done = std::move(done), granted] {
        if (done)
            done(granted);
    });
}

} // namespace capture
