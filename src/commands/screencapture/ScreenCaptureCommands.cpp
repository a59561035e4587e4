#include "commands/screencapture/ScreenCaptureCommands.h"

#include "adapters/CallAdapter.h"
#include "capture/Capture.h"
#include "codec/VideoEncoder.h"
#include "commands/uservideo/PlayedStreams.h"
#include "commands/uservideo/PublishingRule.h"
#include "hostpage/HostPage.h"
#include "log/LogMedia.h"
#include "model/DataLocator.h"
#include "rtmp/RtmpStream.h"
#include "vo/RoomData.h"
#include "vo/ScreenCaptureData.h"
#include "vo/User.h"

#include <cmath>

namespace {

// A stream held by the model's shared pointer, not by the connection.
QSharedPointer<rtmp::RtmpStream> newStream(const ConnectionPtr &connection)
{
    QSharedPointer<rtmp::RtmpStream> stream(new rtmp::RtmpStream(connection.data()), &QObject::deleteLater);
    stream->setParent(nullptr);
    return stream;
}

// The own screen source's encoder, in the codec the settings name.
codec::VideoEncoder *screenEncoder(DataLocator *model)
{
    return codec::VideoEncoder::of(model->scCam(), codec::screenCodecByName(model->screenCodec()));
}

// The largest side of a screen-capture picture: Screen Video writes each side in 12 bits.
constexpr double kMaxScreenSide = 4095;

// A side the server asked for, in whole pixels; 0 when it is not a size at all.
int screenSide(double v)
{
    if (!std::isfinite(v) || v < 1)
        return 0;
    return int(std::min(v, kMaxScreenSide));
}

} // namespace

void AllowScreenCaptureCommand::execute(ScreenCaptureEvent &event)
{
    CallAdapter::AllowScreenCapture(event.userId);
}

void ForbidScreenCaptureCommand::execute(ScreenCaptureEvent &event)
{
    CallAdapter::ForbidScreenCapture(event.userId);
}

void EnableScreenCaptureCommand::execute(Event &) { DataLocator::getInstance()->user()->setScEnabled(true); }

void DisableScreenCaptureCommand::execute(Event &)
{
    DataLocator::getInstance()->user()->setScEnabled(false);
}

void PublishScreenCaptureLocalCommand::execute(Event &)
{
    if (!hostpage::HostPage::available())
        return;
    DataLocator *model = DataLocator::getInstance();
    const LocationPtr location = model->location();
    const RoomDataPtr room = model->roomData();
    hostpage::HostPage::callIfAvailable(QStringLiteral("RunScreenShare"),
                                        {location ? location->rtmpUrl : QString(),
                                         location ? location->rtmpPort : QString(), model->user()->ID,
                                         room ? room->ID : QString(), model->scFPS()});
}

void PublishScreenCaptureCommand::execute(ScreenCaptureEvent &event)
{
    const ScreenCaptureDataPtr record = event.screenCaptureData;
    if (!record)
        return;
    const int width = screenSide(record->width);
    const int height = screenSide(record->height);
    if (width == 0 || height == 0) {
        qCWarning(zvMediaLog).noquote()
            << "screen capture of" << record->width << "x" << record->height << "refused: not a picture size";
        return;
    }
    if (width != record->width || height != record->height) {
        qCWarning(zvMediaLog).noquote() << "screen capture of" << record->width << "x" << record->height
                                        << "taken as" << width << "x" << height;
        record->width = width;
        record->height = height;
    }
    DataLocator *model = DataLocator::getInstance();
    // A capture published before is closed on the server first, as the camera's is.
    if (model->screenCapturePublishStream())
        ScreenCaptureEvent(ScreenCaptureEvent::STOP_PUBLISHING).dispatch();
    const UserPtr user = model->user();
    record->userId = user->ID;
    record->userName = user->username;
    record->streamName = publishing::withLiveSuffix(
        model,
        QStringLiteral("c") + user->ID + '-' + publishing::number(record->width) + '-'
            + publishing::number(record->height) + '-' + QString::number(model->scBW()) + '-'
            + publishing::number(model->scFPS()));

    capture::Devices *devices = capture::Devices::instance();
    capture::Camera *source = devices->screenSource(model->scCamName());
    if (!source)
        source = devices->cameraByName(model->scCamName());
    model->setScCam(source);
    if (!source) {
        qCInfo(zvMediaLog).noquote() << "no capture source" << model->scCamName();
        return;
    }
    source->setQuality(model->scBW(), 0);
    source->setMode(width, height, model->scFPS(), true);
    // The motion level follows the room's own flag; name and mode follow the record status.
    const RoomDataPtr room = model->roomData();
    if (room && room->isRecording)
        source->setMotionLevel(0, 1000000);

    const ConnectionPtr connection = model->connection();
    if (!connection)
        return;
    const QSharedPointer<rtmp::RtmpStream> stream = newStream(connection);
    codec::VideoEncoder *encoder = screenEncoder(model);
    publishing::attachVideo(stream.data(), encoder);
    model->setScreenCapturePublishStream(stream);
    rtmp::RtmpStream *raw = stream.data();
    const QPointer<codec::VideoEncoder> guard(encoder);
    publishing::publishWhenStarted(
        raw, source, QStringLiteral("screen"), record->streamName, publishing::mode(model),
        [raw] {
            DataLocator *m = DataLocator::getInstance();
            if (m->screenCapturePublishStream().data() == raw)
                m->user()->setCapturingScreen(true);
        },
        [guard] {
            if (guard)
                guard->requestKeyFrame();
        },
        [raw] {
            if (DataLocator::getInstance()->screenCapturePublishStream().data() == raw)
                ScreenCaptureEvent(ScreenCaptureEvent::STOP_PUBLISHING).dispatch();
        });
}

void StopPublishScreenCaptureCommand::execute(Event &)
{
    DataLocator *model = DataLocator::getInstance();
    if (const QSharedPointer<rtmp::RtmpStream> stream = model->screenCapturePublishStream()) {
        publishing::attachVideo(stream.data(), nullptr);
        stream->close();
        model->setScreenCapturePublishStream({});
    }
    model->user()->setCapturingScreen(false);
}

void PlayScreenCaptureCommand::execute(ScreenCaptureEvent &event)
{
    const ScreenCaptureDataPtr record = event.screenCaptureData;
    if (!record)
        return;
    DataLocator *model = DataLocator::getInstance();
    if (record->userId == model->user()->ID) {
        model->user()->setCapturingScreen(true);
        model->setScreenCaptureData(record);
        return;
    }
    const ConnectionPtr connection = model->connection();
    if (connection) {
        // A stream played before gives way, rather than playing on unseen.
        if (const QSharedPointer<rtmp::RtmpStream> previous = model->screenCaptureShowStream())
            playedstreams::closeStream(previous.data());
        const QSharedPointer<rtmp::RtmpStream> stream = newStream(connection);
        model->setScreenCaptureShowStream(stream);
        playedstreams::playScreen(stream.data(), record->streamName);
    }
    model->setScreenCaptureData(record);
}

void StopScreenCaptureCommand::execute(Event &)
{
    DataLocator *model = DataLocator::getInstance();
    // While the own capture runs, a held play stream stays open.
    if (const QSharedPointer<rtmp::RtmpStream> stream = model->screenCaptureShowStream();
        stream && !model->user()->capturingScreen()) {
        playedstreams::closeStream(stream.data());
        model->setScreenCaptureShowStream({});
    }
    model->setScreenCaptureData({});
}

void PauseScreenCaptureCommand::execute(Event &)
{
    if (const QSharedPointer<rtmp::RtmpStream> stream = DataLocator::getInstance()->screenCaptureShowStream())
        playedstreams::pauseStream(stream.data());
}

void ResumeScreenCaptureCommand::execute(Event &)
{
    if (const QSharedPointer<rtmp::RtmpStream> stream = DataLocator::getInstance()->screenCaptureShowStream())
        playedstreams::resumeStream(stream.data());
}

void PausePublishScreenCaptureCommand::execute(Event &)
{
    if (const QSharedPointer<rtmp::RtmpStream> stream =
            DataLocator::getInstance()->screenCapturePublishStream())
        publishing::attachVideo(stream.data(), nullptr);
}

namespace {

void attachScreenSource(DataLocator *model)
{
    const QSharedPointer<rtmp::RtmpStream> stream = model->screenCapturePublishStream();
    if (!stream)
        return;
    codec::VideoEncoder *encoder = screenEncoder(model);
    publishing::attachVideo(stream.data(), encoder);
    // The pictures start again with a key frame.
    if (encoder)
        encoder->requestKeyFrame();
}

} // namespace

void ResumePublishScreenCaptureCommand::execute(Event &) { attachScreenSource(DataLocator::getInstance()); }

void UpdateScreenCaptureLocalCommand::execute(ScreenCaptureEvent &event)
{
    attachScreenSource(DataLocator::getInstance());
    CallAdapter::UpdateScreenCapture(event.screenCaptureData);
}

void UpdateScreenCaptureCommand::execute(ScreenCaptureEvent &event)
{
    DataLocator::getInstance()->setScreenCaptureData(event.screenCaptureData);
}

void ToggleScreenCaptureApplicationCommand::execute(Event &)
{
    DataLocator *model = DataLocator::getInstance();
    const UserPtr user = model->user();
    const LocationPtr location = model->location();
    const RoomDataPtr room = model->roomData();
    // Anything but "rtmp" (a missing value too) goes through the HTTP tunnel.
    const bool useRtmpt = user->connType != QLatin1String("rtmp");
    const QString port = location ? (useRtmpt ? location->rtmptPort : location->rtmpPort) : QString();
    CallAdapter::ToggleScreenShare(location ? location->rtmpUrl : QString(), port.toInt(), useRtmpt, user->ID,
                                   room ? room->ID : QString(), int(model->scFPS()), model->screenCodec(),
                                   model->scMaxPublishWidth(), publishing::isRecording(model));
}

void ScreenCaptureApplicationToggledCommand::execute(ScreenCaptureApplicationEvent &event)
{
    DataLocator::getInstance()->setScreenCaptureProgramRunning(event.enableScreenCapture);
}
