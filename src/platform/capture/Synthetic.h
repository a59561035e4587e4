#pragma once

#include "capture/Capture.h"

#include <QTimer>

#include <memory>
#include <vector>

namespace capture {

// A camera that draws a moving test picture at its mode's size and rate: colour bars that
// slide by one step per frame, a square that crosses the picture and the frame number in
// large digits at the top left.
class SyntheticCamera : public Camera
{
    Q_OBJECT
public:
    SyntheticCamera(const QString &name, int index, QObject *parent = nullptr);

    // The picture of frame number n at the given size (also what a test compares with).
    static QImage testPicture(int width, int height, qint64 n);

protected:
    void startCapture() override;
    void stopCapture() override;

private:
    void tick();
    QTimer m_timer;
    qint64 m_startUs = 0;
    qint64 m_frame = 0;
};

// A screen with moving content: a test picture of its mode's size with a window that
// moves across it.
class SyntheticScreen : public SyntheticCamera
{
    Q_OBJECT
public:
    using SyntheticCamera::SyntheticCamera;
};

// A microphone that plays a sine tone (440 Hz by default) at half of full scale.
class ToneMicrophone : public Microphone
{
    Q_OBJECT
public:
    ToneMicrophone(const QString &name, int index, bool enhanced, double frequency = 440,
                   QObject *parent = nullptr);

    double frequency() const { return m_frequency; }
    // Samples produced since capture started.
    qint64 samplesProduced() const { return m_produced; }

protected:
    void startCapture() override;
    void stopCapture() override;

private:
    void tick();
    double m_frequency;
    QTimer m_timer;
    qint64 m_startUs = 0;
    qint64 m_produced = 0;
    int m_startRate = 0;
};

// The synthetic facility: cameras "Test camera 0" and "Test camera 1" (or as many as asked),
// the tone microphone "Test microphone" (plain and echo-cancelling) and the screen
// "Test screen", which is also the primary screen (name ""). Permissions are granted.
class SyntheticDevices : public Devices
{
    Q_OBJECT
public:
    explicit SyntheticDevices(int cameras = 2, QObject *parent = nullptr);
    ~SyntheticDevices() override;

    bool cameraSupported() const override { return true; }
    bool microphoneSupported() const override { return true; }
    QStringList cameraNames() const override;
    QStringList microphoneNames() const override;
    Camera *camera(int index) override;
    Camera *cameraByName(const QString &name) override;
    Camera *screenSource(const QString &name) override;
    Microphone *microphone(int index) override;
    Microphone *enhancedMicrophone(int index = -1) override;

    static inline const QString ScreenName = QStringLiteral("Test screen");

private:
    std::vector<std::unique_ptr<SyntheticCamera>> m_cameras;
    std::unique_ptr<SyntheticScreen> m_screen;
    std::unique_ptr<ToneMicrophone> m_microphone;
    std::unique_ptr<ToneMicrophone> m_enhanced;
};

} // namespace capture
