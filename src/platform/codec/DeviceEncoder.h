#pragma once

#include "codec/WorkerThread.h"
#include "rtmp/MediaSource.h"

#include <QMetaObject>
#include <QPointer>

namespace capture {
class CaptureDevice;
}

namespace codec {

// The state of an encoder's worker: created on the encoder's thread, then touched only on its
// worker thread, which onWorkerThread() checks.
class EncoderWorker
{
public:
    explicit EncoderWorker(const WorkerThread &home)
        : m_home(home)
    {}
    bool onWorkerThread() const { return m_home.isCurrent(); }

private:
    const WorkerThread &m_home;
};

// What the camera's and the microphone's encoders share: the device captures, and its media
// is encoded on the encoder's worker thread, between start() and stop(), which the code that
// attaches the encoder to a published stream calls. Called on the device's thread (the GUI
// thread).
class DeviceEncoder : public rtmp::MediaSource
{
    Q_OBJECT
public:
    ~DeviceEncoder() override;

    // The device is taken, or let go, on the next turn of the event loop, so that a stop() and
    // a start() in one go (a stream replaced by the next) keep it capturing.
    void start();
    void stop();
    bool started() const { return m_started; }

protected:
    DeviceEncoder(capture::CaptureDevice *device, const QString &threadName, QObject *parent);

    bool onOwnThread() const;
    bool capturing() const { return m_capturing; }
    WorkerThread &workerThread() { return m_thread; }
    // Connects what the device captures to the encoder, as capture begins.
    virtual QMetaObject::Connection connectDevice() = 0;
    // Capture ended; the next one starts afresh.
    virtual void captureEnded() {}
    // Lets the device go and ends the worker thread after the job under way: a subclass calls
    // it first thing in its destructor, so that no job runs on its freed state.
    void finish();

private:
    void setStarted(bool on);
    void updateCapture();
    void endCapture();

    QPointer<capture::CaptureDevice> m_captureDevice;
    WorkerThread m_thread;
    bool m_started = false;
    bool m_updatePosted = false;
    bool m_capturing = false;
    QMetaObject::Connection m_link;
};

} // namespace codec
