#include "commands/uservideo/PublishingRule.h"

#include "adapters/CallbackAdapter.h"
#include "capture/Capture.h"
#include "codec/DeviceEncoder.h"
#include "log/LogMedia.h"
#include "model/DataLocator.h"
#include "rtmp/RtmpStream.h"
#include "vo/record/RecordInfo.h"

#include <cmath>

namespace publishing {

namespace {

// Stops what the stream published before and starts the encoder that comes instead.
void handOver(rtmp::RtmpStream *stream, rtmp::MediaSource *before, codec::DeviceEncoder *encoder)
{
    if (auto *previous = qobject_cast<codec::DeviceEncoder *>(before)) {
        QObject::disconnect(stream, &QObject::destroyed, previous, nullptr);
        previous->stop();
    }
    if (!encoder)
        return;
    QObject::connect(stream, &QObject::destroyed, encoder, &codec::DeviceEncoder::stop);
    encoder->start();
}

} // namespace

bool isRecording(const DataLocator *model)
{
    const RecordInfoPtr info = model->recordInfo();
    return info && info->status == RecordInfo::RECORDING;
}

QString withLiveSuffix(const DataLocator *model, const QString &name)
{
    return isRecording(model) ? name : name + QStringLiteral("-live");
}

QString mode(const DataLocator *model)
{
    return isRecording(model) ? QStringLiteral("append") : QStringLiteral("live");
}

QString number(double value)
{
    if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

void publish(rtmp::RtmpStream *stream, const QString &name, const QString &mode,
             std::function<void()> onStart, std::function<void()> onReady)
{
    CallbackAdapter *adapter = CallbackAdapter::getInstance();
    stream->setClient(adapter);
    QObject::connect(stream, &rtmp::RtmpStream::asyncError, adapter,
                     [](const QString &) { CallbackAdapter::getInstance()->asyncErrorHandler(); });
    QObject::connect(stream, &rtmp::RtmpStream::netStatus, stream,
                     [onStart = std::move(onStart)](const QString &code, const QVariantMap &) {
                         if (code == QLatin1String("NetStream.Publish.Start") && onStart)
                             onStart();
                     });
    if (onReady) {
        // A stream created while its device was starting has told its readiness already.
        if (stream->streamId())
            onReady();
        else
            QObject::connect(stream, &rtmp::RtmpStream::ready, stream,
                             [onReady = std::move(onReady)] { onReady(); });
    }
    stream->publish(name, mode);
}

void publishWhenStarted(rtmp::RtmpStream *stream, capture::CaptureDevice *device, const QString &kind,
                        const QString &name, const QString &mode, std::function<void()> onStart,
                        std::function<void()> onReady, std::function<void()> onFailed)
{
    using State = capture::CaptureDevice::State;
    const QString deviceName = device->name();
    auto failed = [kind, deviceName, onFailed = std::move(onFailed)](const QString &error) {
        qCWarning(zvMediaLog).noquote()
            << kind << '"' + deviceName + '"' << "failed, nothing is published:" << error;
        if (onFailed)
            onFailed();
    };
    if (device->state() == State::Failed && device->active()) {
        // Failed already and still held: it will not start again for this stream.
        const QString error = device->errorString();
        QMetaObject::invokeMethod(
            stream, [failed, error] { failed(error); }, Qt::QueuedConnection);
        return;
    }
    QObject::connect(device, &capture::CaptureDevice::failed, stream, failed, Qt::SingleShotConnection);
    auto go = [stream, name, mode, onStart = std::move(onStart), onReady = std::move(onReady)] {
        publish(stream, name, mode, onStart, onReady);
    };
    if (device->state() == State::Running)
        go();
    else
        QObject::connect(device, &capture::CaptureDevice::started, stream, go, Qt::SingleShotConnection);
}

void attachVideo(rtmp::RtmpStream *stream, codec::DeviceEncoder *encoder)
{
    rtmp::MediaSource *before = stream->camera();
    stream->attachCamera(encoder);
    handOver(stream, before, encoder);
}

void attachSound(rtmp::RtmpStream *stream, codec::DeviceEncoder *encoder)
{
    rtmp::MediaSource *before = stream->microphone();
    stream->attachAudio(encoder);
    handOver(stream, before, encoder);
}

} // namespace publishing
