#pragma once

#include "capture/Capture.h"
#include "codec/DeviceEncoder.h"

#include <QPointer>
#include <QString>

#include <memory>

namespace codec {

enum class VideoCodec {
    SorensonH263, // FLV codec 2, cameras
    ScreenVideo1, // FLV codec 3
    ScreenVideo2, // FLV codec 6
};

// "flashsv1" names Screen Video 1; "flashsv2" and anything else Screen Video 2.
VideoCodec screenCodecByName(const QString &name);

// Encodes the pictures of a camera or a screen source into FLV video payloads for a
// published stream. The device captures between start() and stop(); pictures are brought to the device's mode size and encoded on a worker
// thread, at most a few waiting (a late worker drops the oldest), and come back on the
// encoder's thread with their capture time in ms.
//
// The device's settings count: mode (size, frame rate), bandwidth in bytes per second with
// quality 0 (the quality varies to hold the bandwidth) or quality 1..100 (fixed quality,
// the bandwidth is not held), key-frame interval, at most two seconds apart. The camera holds
// its bandwidth by the quantiser, then (where the coarsest one is not enough) by coarser
// detail and skipped pictures, so that no two seconds carry much more than two seconds of it;
// a key frame then waits for a picture the bandwidth lets through. Screen Video,
// which is lossless and sends only the blocks that changed, holds its bandwidth by skipping
// pictures while the bandwidth is spent, spacing its key frames further when they are large
// and giving its pictures fewer bits of colour.
//
// Nothing is emitted until the first requestKeyFrame(), so that a stream starts with a
// key frame; call it when a stream starts publishing. Called on the GUI thread.
class VideoEncoder : public DeviceEncoder
{
    Q_OBJECT
public:
    VideoEncoder(capture::Camera *device, VideoCodec codec, QObject *parent = nullptr);
    ~VideoEncoder() override;

    // The encoder of the device for that codec: one per device and codec, owned by the device.
    static VideoEncoder *of(capture::Camera *device, VideoCodec codec);

    capture::Camera *device() const { return m_device; }
    VideoCodec codec() const { return m_codec; }

    // The next picture is encoded as a key frame; output starts with it.
    void requestKeyFrame();

    // Payloads emitted, and pictures dropped because the worker fell behind.
    qint64 framesEncoded() const { return m_encoded; }
    qint64 framesDropped() const { return m_dropped; }

protected:
    QMetaObject::Connection connectDevice() override;
    void captureEnded() override;

private:
    struct Worker;
    void onPicture(const QImage &image, qint64 timeUs);
    void onEncoded(quint32 timestampMs, const QByteArray &payload, bool key, int generation);

    QPointer<capture::Camera> m_device;
    VideoCodec m_codec;
    std::shared_ptr<Worker> m_worker;
    int m_keyGeneration = 0;     // requests made
    int m_syncedGeneration = 0;  // request handed to the worker as a forced key frame
    int m_emittedGeneration = 0; // request whose key frame has gone out
    qint64 m_encoded = 0;
    qint64 m_dropped = 0;
};

} // namespace codec
