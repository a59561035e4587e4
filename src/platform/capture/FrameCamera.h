#pragma once

#include "capture/Capture.h"

#include <QVideoFrame>

#include <atomic>
#include <memory>

class QThread;

namespace capture {

// A camera fed with the system's video frames. A frame that the rate lets through is turned
// into a picture (by the processor for the raw formats cameras give) on a thread of the
// camera's own, one at a time (a frame that comes while
// one is being turned is dropped), and the picture is handed on, on the camera's thread.
class FrameCamera : public Camera
{
    Q_OBJECT
public:
    FrameCamera(const QString &name, int index, QObject *parent = nullptr);
    ~FrameCamera() override;

    // Takes one frame of the system, captured at timeUs (captureClockUs()).
    void present(const QVideoFrame &frame, qint64 timeUs);

    // Frames turned into pictures, and frames the rate let through that were dropped because
    // the previous one was still being turned.
    qint64 framesConverted() const { return m_converted.load(); }
    qint64 framesBusyDropped() const { return m_busyDropped; }

private:
    QThread *m_thread = nullptr;
    QObject *m_worker = nullptr; // lives on m_thread
    bool m_converting = false;
    std::atomic<qint64> m_converted{0};
    qint64 m_busyDropped = 0;
};

} // namespace capture
