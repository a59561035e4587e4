#pragma once

#include "capture/Capture.h"
#include "codec/DeviceEncoder.h"

#include <QPointer>

#include <memory>

namespace codec {

// Encodes a microphone's sound into FLV audio payloads in the microphone's codec: Speex wide
// band (16 kHz, mono) with its encode quality (0..10, Speex's own quality scale), or
// Nellymoser (mono) at the microphone's rate; frames per packet from its settings. Sound
// captured at another rate is resampled. The microphone captures between start() and stop();
// encoding runs on a worker thread; each payload carries the capture time of its first sample
// in ms. Called on the GUI thread.
class AudioEncoder : public DeviceEncoder
{
    Q_OBJECT
public:
    explicit AudioEncoder(capture::Microphone *device, QObject *parent = nullptr);
    ~AudioEncoder() override;

    // The encoder of the microphone: one per microphone, owned by it.
    static AudioEncoder *of(capture::Microphone *device);

    capture::Microphone *device() const { return m_device; }
    qint64 packetsEncoded() const { return m_encoded; }

protected:
    QMetaObject::Connection connectDevice() override;

private:
    struct Worker;
    void onSamples(const QByteArray &pcm, qint64 timeUs, int sampleRate);

    QPointer<capture::Microphone> m_device;
    std::shared_ptr<Worker> m_worker;
    qint64 m_encoded = 0;
};

} // namespace codec
