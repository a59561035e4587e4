#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace capture {

// The clock of every capture time (microseconds, monotonic, shared by all devices), so that
// the pictures and the sound of one participant can be put in step.
qint64 captureClockUs();

// What cameras, screen sources and microphones share: the users that hold the device, and
// whether it has started. A device has started once it has given its first usable picture or
// sound; it fails when the system reports an error, or when it gives nothing usable within
// StartTimeoutMs of being taken.
class CaptureDevice : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(int index READ index CONSTANT)
public:
    enum class State { Stopped, Starting, Running, Failed };
    Q_ENUM(State)
    // Real cameras and sound sources start within a few seconds.
    static constexpr int StartTimeoutMs = 10000;

    QString name() const { return m_name; }
    int index() const { return m_index; }

    // The device captures while at least one user holds it.
    void acquire();
    void release();
    bool active() const { return m_users > 0; }

    State state() const { return m_state; }
    // Why the device failed (the system's own error text where it gave one).
    QString errorString() const { return m_error; }

signals:
    void started();
    void failed(const QString &error);

protected:
    CaptureDevice(const QString &name, int index, QObject *parent);
    // Called when the first user takes the device, and when the last one lets it go.
    virtual void startCapture() {}
    virtual void stopCapture() {}
    // Called before startCapture(), so that a new run starts from a clean state.
    virtual void resetRun() {}
    // The first usable picture or sound came.
    void markStarted();
    // The device cannot capture; nothing it gives counts any more until it is taken again.
    void fail(const QString &error);

private:
    QString m_name;
    int m_index;
    int m_users = 0;
    State m_state = State::Stopped;
    QString m_error;
    QTimer m_startTimer;
};

// A camera or another video source (a screen source has the same settings). The base
// keeps the requested settings; a real device applies them when they change.
class Camera : public CaptureDevice
{
    Q_OBJECT
public:
    // Each side of a capture mode is at most this many pixels (the largest camera modes are
    // 4096 wide); a larger request is clamped.
    static constexpr int MaxSide = 4096;
    // A device that has given this many pictures after it was taken, all of them empty or (for
    // a screen) black, fails.
    static constexpr int UnusablePicturesToFail = 4;

    // index: the zero-based position in Devices::cameraNames().
    Camera(const QString &name, int index, QObject *parent = nullptr);

    // A screen source: a picture that is entirely black does not count as a start (a screen
    // that cannot be grabbed gives black pictures).
    virtual bool isScreen() const { return false; }

    // Capture mode. With favorArea the capture size is kept when the device has no
    // exact mode (the frame rate gives way).
    virtual void setMode(int width, int height, qreal fps, bool favorArea = true);
    int width() const { return m_width; }
    int height() const { return m_height; }
    qreal fps() const { return m_fps; }
    bool favorArea() const { return m_favorArea; }

    // bandwidth in bytes per second (0: as needed); quality 0..100 (0: varies so that
    // the bandwidth is not exceeded).
    virtual void setQuality(int bandwidth, int quality);
    int bandwidth() const { return m_bandwidth; }
    int quality() const { return m_quality; }

    virtual void setKeyFrameInterval(int frames);
    int keyFrameInterval() const { return m_keyFrameInterval; }

    // Motion level 0..100 (0: every frame counts as motion) and the time in ms without
    // motion after which the camera reports inactivity.
    virtual void setMotionLevel(int level, int timeoutMs);
    int motionLevel() const { return m_motionLevel; }
    int motionTimeout() const { return m_motionTimeout; }

    // Pictures delivered since the device was created.
    qint64 framesCaptured() const { return m_framesCaptured; }

signals:
    void settingsChanged();
    // A picture and its capture time (captureClockUs()). Its size is the device's own; the
    // encoder brings it to the mode's size.
    void frameCaptured(const QImage &image, qint64 timeUs);

protected:
    void resetRun() override;
    // Hands a picture on; a device faster than fps() is thinned out to that rate.
    void deliver(const QImage &image, qint64 timeUs);
    // The rate check of deliver() alone: true when a picture taken at timeUs is to be handed
    // on, so that a device can drop a picture before it converts it.
    bool due(qint64 timeUs);
    // Hands on a picture that due() let through.
    void handOn(const QImage &image, qint64 timeUs);

private:
    qint64 m_framesCaptured = 0;
    int m_unusable = 0;
    qint64 m_nextDueUs = -1;
    int m_width = 160;
    int m_height = 120;
    qreal m_fps = 15;
    bool m_favorArea = true;
    int m_bandwidth = 16384;
    int m_quality = 0;
    int m_keyFrameInterval = 15;
    int m_motionLevel = 50;
    int m_motionTimeout = 2000;
};

// Microphone codecs and enhanced (echo-cancelling) modes, by their names.
namespace codec {
inline const QString Speex = QStringLiteral("Speex");
inline const QString Nellymoser = QStringLiteral("Nellymoser");
} // namespace codec
namespace mode {
inline const QString SpeakerMute = QStringLiteral("speakerMute");
inline const QString FullDuplex = QStringLiteral("fullDuplex");
inline const QString HalfDuplex = QStringLiteral("halfDuplex");
inline const QString Headset = QStringLiteral("headset");
inline const QString Off = QStringLiteral("off");
} // namespace mode

class Microphone : public CaptureDevice
{
    Q_OBJECT
public:
    // enhanced: the microphone runs the echo-cancelling processing.
    Microphone(const QString &name, int index, bool enhanced, QObject *parent = nullptr);

    bool enhanced() const { return m_enhanced; }

    // "Speex" or "Nellymoser"; another name is refused (false).
    virtual bool setCodec(const QString &codec);
    QString codec() const { return m_codec; }
    // Speex encode quality 0..10.
    virtual void setEncodeQuality(int quality);
    int encodeQuality() const { return m_encodeQuality; }
    // Sampling rate in kHz: 5, 8, 11, 16, 22 or 44 for Nellymoser, always 16 for Speex; another
    // value leaves the rate as it is.
    virtual void setRate(int kHz);
    int rate() const { return m_rate; }
    // The rate in samples per second (5 is 5512, 11 is 11025, 22 is 22050, 44 is 44100).
    int sampleRate() const { return sampleRateOf(m_rate); }
    static int sampleRateOf(int kHz);
    virtual void setFramesPerPacket(int frames);
    int framesPerPacket() const { return m_framesPerPacket; }
    // Gain 0..100 (50: unchanged).
    virtual void setGain(int gain);
    int gain() const { return m_gain; }
    // Level 0..100 under which the input counts as silence, and the time in ms of
    // silence after which the microphone reports inactivity.
    virtual void setSilenceLevel(int level, int timeoutMs);
    int silenceLevel() const { return m_silenceLevel; }
    int silenceTimeout() const { return m_silenceTimeout; }
    virtual void setUseEchoSuppression(bool on);
    bool useEchoSuppression() const { return m_useEchoSuppression; }
    virtual void setLoopBack(bool on);
    bool loopBack() const { return m_loopBack; }

    // Enhanced options (echo cancellation).
    // mode: capture::mode::*, e.g. "fullDuplex" or "speakerMute".
    virtual void setMode(const QString &mode);
    QString mode() const { return m_mode; }
    // Echo path in ms (128 or 256).
    virtual void setEchoPath(int ms);
    int echoPath() const { return m_echoPath; }
    virtual void setAutoGain(bool on);
    bool autoGain() const { return m_autoGain; }
    virtual void setNonLinearProcessing(bool on);
    bool nonLinearProcessing() const { return m_nonLinearProcessing; }

signals:
    void settingsChanged();
    // The input rose above the silence level (true) or stayed under it for the silence
    // timeout (false).
    void activity(bool active);
    // Mono signed 16-bit samples (native byte order), gain applied, the capture time of the
    // first one (captureClockUs()) and the samples per second they were captured at, which
    // is sampleRate() unless the device captures at a rate of its own (the echo canceller's).
    void samplesCaptured(const QByteArray &pcm, qint64 timeUs, int sampleRate);

protected:
    void resetRun() override;
    // Applies the gain, follows the activity and hands the samples on.
    void deliver(QByteArray pcm, qint64 timeUs, int sampleRate);

private:
    bool m_enhanced;
    bool m_active = false;
    qint64 m_lastLoudUs = -1;
    QString m_codec = codec::Nellymoser;
    int m_encodeQuality = 6;
    int m_rate = 8;
    int m_framesPerPacket = 2;
    int m_gain = 50;
    int m_silenceLevel = 10;
    int m_silenceTimeout = 2000;
    bool m_useEchoSuppression = false;
    bool m_loopBack = false;
    QString m_mode = mode::FullDuplex;
    int m_echoPath = 128;
    bool m_autoGain = false;
    bool m_nonLinearProcessing = true;
};

enum class Permission { Undetermined, Granted, Denied };

// The capture facility. The default one has no device; a real or synthetic one is
// installed with install().
class Devices : public QObject
{
    Q_OBJECT
public:
    explicit Devices(QObject *parent = nullptr);
    ~Devices() override;

    // The installed facility (a default one without devices when none was installed).
    static Devices *instance();
    // Installs a facility (not owned); null returns to the default one.
    static void install(Devices *devices);
    // Installs the facility of this machine for the run: the synthetic devices when the
    // environment has ZV_FAKE_DEVICES=1, the real ones otherwise.
    static void installDefault();

    virtual bool cameraSupported() const { return false; }
    virtual bool microphoneSupported() const { return false; }

    virtual QStringList cameraNames() const { return {}; }
    virtual QStringList microphoneNames() const { return {}; }
    // By index in the name lists; null when there is none. The objects stay owned by
    // the facility and live as long as it does.
    virtual Camera *camera(int index)
    {
        Q_UNUSED(index);
        return nullptr;
    }
    // A camera or screen source by name; null when there is none.
    virtual Camera *cameraByName(const QString &name);
    // A screen source by name ("" for the primary screen); null when there is none.
    virtual Camera *screenSource(const QString &name)
    {
        Q_UNUSED(name);
        return nullptr;
    }
    virtual Microphone *microphone(int index)
    {
        Q_UNUSED(index);
        return nullptr;
    }
    // The echo-cancelling microphone at index (-1: the default one); null when none.
    virtual Microphone *enhancedMicrophone(int index = -1)
    {
        Q_UNUSED(index);
        return nullptr;
    }

    enum class Kind { Camera, Microphone };
    virtual Permission permission(Kind kind) const
    {
        Q_UNUSED(kind);
        return Permission::Granted;
    }
    // Asks the user; the answer comes later through done (true: granted).
    virtual void requestPermission(Kind kind, std::function<void(bool granted)> done);
};

} // namespace capture
