#pragma once

#include "capture/Capture.h"

#include <QTimer>

#include <memory>
#include <vector>

namespace capture {

// How a synthetic device fails, for the tests of what the client does with a broken device.
enum class SyntheticFailure {
    None,
    NoStart,       // the device reports an error as soon as it is taken
    BlackPictures, // every picture is black
    NullPictures,  // every picture is empty
};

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

    // What the camera shows: the test picture, or new random noise in every picture (which no
    // encoder can make small).
    enum class Pattern { TestPicture, Noise };
    void setPattern(Pattern pattern) { m_pattern = pattern; }
    void setFailure(SyntheticFailure failure) { m_failure = failure; }
    // The error text a NoStart device reports.
    static inline const QString StartError = QStringLiteral("the test device is set not to start");

protected:
    void startCapture() override;
    void stopCapture() override;

private:
    void tick();
    QImage picture(qint64 n) const;
    QTimer m_timer;
    qint64 m_startUs = 0;
    qint64 m_frame = 0;
    Pattern m_pattern = Pattern::TestPicture;
    SyntheticFailure m_failure = SyntheticFailure::None;
};

// A screen with moving content: a test picture of its mode's size with a window that
// moves across it.
class SyntheticScreen : public SyntheticCamera
{
    Q_OBJECT
public:
    using SyntheticCamera::SyntheticCamera;
    bool isScreen() const override { return true; }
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
    // NoStart is the one failure of a microphone: its source does not start.
    void setFailure(SyntheticFailure failure) { m_failure = failure; }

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
    SyntheticFailure m_failure = SyntheticFailure::None;
};

// The synthetic facility: cameras "Test camera 0" and "Test camera 1" (or as many as asked),
// the tone microphone "Test microphone" (plain and echo-cancelling) and the screen
// "Test screen", which is also the primary screen (name ""). Permissions are granted unless
// a test sets another answer.
class SyntheticDevices : public Devices
{
    Q_OBJECT
public:
    // cameras: how many; microphones: with none, the facility has no microphone at all.
    explicit SyntheticDevices(int cameras = 2, bool microphones = true, QObject *parent = nullptr);
    ~SyntheticDevices() override;

    bool cameraSupported() const override { return !m_cameras.empty(); }
    bool microphoneSupported() const override { return m_microphone != nullptr; }
    QStringList cameraNames() const override;
    QStringList microphoneNames() const override;
    Camera *camera(int index) override;
    Camera *cameraByName(const QString &name) override;
    Camera *screenSource(const QString &name) override;
    Microphone *microphone(int index) override;
    Microphone *enhancedMicrophone(int index = -1) override;

    // The permission as the system reports it, and the user's answer when asked while it is
    // Undetermined (the answer then becomes the permission). The answer comes later, as a
    // dialog's would.
    void setPermission(Kind kind, Permission permission, bool answer = true);
    Permission permission(Kind kind) const override;
    void requestPermission(Kind kind, std::function<void(bool granted)> done) override;
    // How many times the user was asked.
    int permissionRequests(Kind kind) const { return m_requests[int(kind)]; }

    static inline const QString ScreenName = QStringLiteral("Test screen");

private:
    Permission m_permission[2] = {Permission::Granted, Permission::Granted};
    bool m_answer[2] = {true, true};
    int m_requests[2] = {0, 0};
    std::vector<std::unique_ptr<SyntheticCamera>> m_cameras;
    std::unique_ptr<SyntheticScreen> m_screen;
    std::unique_ptr<ToneMicrophone> m_microphone;
    std::unique_ptr<ToneMicrophone> m_enhanced;
};

} // namespace capture
