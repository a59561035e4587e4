/*
 * Takes the capture device and lets it go as start() and stop() ask: both record the wanted state
 * and post one update, which compares it with the actual state and acts on a difference.
 */
#include "codec/DeviceEncoder.h"

#include "capture/Capture.h"

#include <QThread>

namespace codec {

DeviceEncoder::DeviceEncoder(capture::CaptureDevice *device, const QString &threadName, QObject *parent)
    : rtmp::MediaSource(parent)
    , m_captureDevice(device)
    , m_thread(threadName)
{}

DeviceEncoder::~DeviceEncoder() { finish(); }

bool DeviceEncoder::onOwnThread() const { return QThread::currentThread() == thread(); }

void DeviceEncoder::start() { setStarted(true); }

void DeviceEncoder::stop() { setStarted(false); }

void DeviceEncoder::setStarted(bool on)
{
    Q_ASSERT(onOwnThread());
    m_started = on;
    if (m_updatePosted)
        return;
    m_updatePosted = true;
    QMetaObject::invokeMethod(this, &DeviceEncoder::updateCapture, Qt::QueuedConnection);
}

void DeviceEncoder::updateCapture()
{
    m_updatePosted = false;
    // A device already destroyed leaves the QPointer null, which ends capture as a stop() would.
    const bool wanted = m_started && m_captureDevice;
    if (wanted == m_capturing)
        return;
    if (!wanted) {
        endCapture();
        captureEnded();
        return;
    }
    m_capturing = true;
    m_link = connectDevice();
    m_captureDevice->acquire();
}

// Does nothing the second time, so finish() may run in a subclass's destructor and again in this
// one.
void DeviceEncoder::endCapture()
{
    if (!m_capturing)
        return;
    m_capturing = false;
    QObject::disconnect(m_link);
    if (m_captureDevice)
        m_captureDevice->release();
}

void DeviceEncoder::finish()
{
    Q_ASSERT(onOwnThread());
    endCapture();
    m_thread.stop();
}

} // namespace codec
