#pragma once

#include <QString>

#include <functional>

class DataLocator;
namespace rtmp {
class RtmpStream;
}
namespace capture {
class CaptureDevice;
}
namespace codec {
class DeviceEncoder;
}

// The rule every own published stream follows (camera, microphone, screen capture).
namespace publishing {

// The room records while the last record status is "recording" (none yet: not recording).
bool isRecording(const DataLocator *model);
// The name with "-live" unless the room records.
QString withLiveSuffix(const DataLocator *model, const QString &name);
// "append" while the room records, "live" otherwise.
QString mode(const DataLocator *model);
// A Number as a stream name writes it: a whole value without fraction, another with it.
QString number(double value);

// Publishes the stream under the name by the rule: CallbackAdapter is its client, its
// asynchronous errors go to the adapter's handler (ignored), and onStart runs when the
// stream reports "NetStream.Publish.Start" (no other code is acted upon). onReady runs
// when the server has created the stream, just before the publish goes out.
void publish(rtmp::RtmpStream *stream, const QString &name, const QString &mode,
             std::function<void()> onStart, std::function<void()> onReady = {});

// As publish(), once the device attached to the stream has started, so that a device that
// gives nothing publishes nothing. A device that fails, before the publish or while the stream
// runs, logs a line with what it is (kind: "camera", "microphone", "screen"), its name and the
// error, and runs onFailed instead.
void publishWhenStarted(rtmp::RtmpStream *stream, capture::CaptureDevice *device, const QString &kind,
                        const QString &name, const QString &mode, std::function<void()> onStart,
                        std::function<void()> onReady, std::function<void()> onFailed);

// Attaches the encoder to the stream as its pictures, or its sound, and starts it; the encoder
// attached before stops. Null detaches. An encoder attached stops when its stream goes.
void attachVideo(rtmp::RtmpStream *stream, codec::DeviceEncoder *encoder);
void attachSound(rtmp::RtmpStream *stream, codec::DeviceEncoder *encoder);

} // namespace publishing
