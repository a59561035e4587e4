#include "commands/uservideo/PublishingRule.h"

#include "adapters/CallbackAdapter.h"
#include "model/DataLocator.h"
#include "rtmp/RtmpStream.h"
#include "vo/record/RecordInfo.h"

#include <cmath>

namespace publishing {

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
    if (onReady)
        QObject::connect(stream, &rtmp::RtmpStream::ready, stream,
                         [onReady = std::move(onReady)] { onReady(); });
    stream->publish(name, mode);
}

} // namespace publishing
