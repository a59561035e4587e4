#include "commands/uservideo/UserVideoCommands.h"

#include "adapters/CallAdapter.h"
#include "capture/Capture.h"
#include "codec/VideoEncoder.h"
#include "commands/uservideo/PlayedStreams.h"
#include "commands/uservideo/PublishingRule.h"
#include "events/media/UserVideoEvent.h"
#include "log/LogMedia.h"
#include "model/DataLocator.h"
#include "utils/Utils.h"
#include "vo/User.h"
#include "vo/VideoStream.h"

void PlayUserVideoCommand::execute(UserVideoEvent &event)
{
    const UserVideoDataPtr record = event.videoData;
    if (!record)
        return;
    DataLocator *model = DataLocator::getInstance();
    playedstreams::dropStale(model);
    const VideoStreamPtr stream = playedstreams::openVideo(model, record);
    model->videoStreams()->addItem(QVariant::fromValue(stream));
    stream->play(record->streamName);
}

void StopUserVideoCommand::execute(UserVideoEvent &event)
{
    const UserVideoDataPtr record = event.videoData;
    if (!record)
        return;
    playedstreams::stopVideoOfUser(DataLocator::getInstance()->videoStreams(), record->userId);
}

void PauseUserVideoCommand::execute(UserVideoEvent &event)
{
    if (const VideoStreamPtr stream = playedstreams::findVideoByRecord(
            DataLocator::getInstance()->videoStreams(), event.videoData))
        playedstreams::pauseVideo(stream);
}

void ResumeUserVideoCommand::execute(UserVideoEvent &event)
{
    if (const VideoStreamPtr stream = playedstreams::findVideoByRecord(
            DataLocator::getInstance()->videoStreams(), event.videoData))
        playedstreams::resumeVideo(stream);
}

void AllowUserVideoCommand::execute(UserVideoEvent &event)
{
    if (const UserVideoDataPtr record = event.videoData)
        CallAdapter::AllowVideo(record);
}

void ForbidUserVideoCommand::execute(UserVideoEvent &event)
{
    if (const UserVideoDataPtr record = event.videoData)
        CallAdapter::DisableVideo(record);
}

void PublishUserVideoLocalCommand::execute(Event &)
{
    DataLocator *model = DataLocator::getInstance();
    auto request = UserVideoDataPtr::create();
    request->userId = model->user()->ID;
    request->userName = model->user()->username;
    request->width = model->camWidth();
    request->height = model->camHeight();
    request->requestedBandwidth = model->cameraBW();
    CallAdapter::RequestStreamBandwidth(request);
}

void PublishUserVideoCommand::execute(UserVideoEvent &event)
{
    const UserVideoDataPtr record = event.videoData;
    DataLocator *model = DataLocator::getInstance();
    if (model->user()->translatingVideo() || model->videoStream())
        UserVideoEvent(UserVideoEvent::STOP_PUBLISHING).dispatch();
    capture::Devices *devices = capture::Devices::instance();
    if (!record || !devices->cameraSupported())
        return;
    // Cameras are named by their zero-based index written as text.
    capture::Camera *camera = devices->camera(QStringLiteral("1").toInt());
    if (!camera)
        return;
    if (devices->permission(capture::Devices::Kind::Camera) == capture::Permission::Granted) {
        publishVideo(camera, record);
        return;
    }
    // A refusal ends here, shown to nobody; the command lives until the answer.
    auto self = std::static_pointer_cast<PublishUserVideoCommand>(shared_from_this());
    const QPointer<capture::Camera> guard(camera);
    devices->requestPermission(capture::Devices::Kind::Camera, [self, guard, record](bool granted) {
        if (!granted)
            qCInfo(zvMediaLog) << "camera permission refused, nothing is published";
        else if (guard)
            self->publishVideo(guard, record);
    });
}

void PublishUserVideoCommand::publishVideo(capture::Camera *camera, const UserVideoDataPtr &record)
{
    DataLocator *model = DataLocator::getInstance();
    const ConnectionPtr connection = model->connection();
    if (!connection)
        return;
    const UserPtr user = model->user();
    model->setCam(camera);
    model->setCamName(camera->name());
    record->streamName = publishing::withLiveSuffix(
        model,
        QStringLiteral("v") + user->ID + '-' + QString::number(model->camWidth()) + '-'
            + QString::number(model->camHeight()) + '-' + QString::number(record->allowedBandwidth) + '-'
            + publishing::number(model->cameraFPS()) + '-' + QString::number(model->cameraBW()) + '-'
            + Utils::GetShortTimestamp());

    camera->setQuality(model->cameraBW(), 0);
    camera->setMode(model->camWidth(), model->camHeight(), model->cameraFPS(), true);
    if (publishing::isRecording(model))
        camera->setMotionLevel(0, 1000000);

    VideoStreamPtr stream(new VideoStream(connection.data()), &QObject::deleteLater);
    stream->videoData = record;
    codec::VideoEncoder *encoder = codec::VideoEncoder::of(camera, codec::VideoCodec::SorensonH263);
    publishing::attachVideo(stream.data(), encoder);
    model->setVideoStream(stream);
    VideoStream *raw = stream.data();
    const QPointer<codec::VideoEncoder> source(encoder);
    publishing::publishWhenStarted(
        raw, camera, QStringLiteral("camera"), record->streamName, publishing::mode(model),
        [raw] {
            DataLocator *m = DataLocator::getInstance();
            // A stream already replaced or stopped no longer speaks for the camera.
            if (m->videoStream().data() == raw)
                m->user()->setTranslatingVideo(true);
        },
        [source] {
            if (source)
                source->requestKeyFrame();
        },
        [raw] {
            if (DataLocator::getInstance()->videoStream().data() == raw)
                UserVideoEvent(UserVideoEvent::STOP_PUBLISHING).dispatch();
        });
}

void StopPublishUserVideoCommand::execute(Event &)
{
    DataLocator *model = DataLocator::getInstance();
    if (const VideoStreamPtr stream = model->videoStream()) {
        publishing::attachVideo(stream.data(), nullptr);
        stream->close();
        model->setVideoStream({});
    }
    model->user()->setTranslatingVideo(false);
}

void EnableUserVideoCommand::execute(Event &)
{
    DataLocator::getInstance()->user()->setVideoEnabled(true);
    UserVideoEvent(UserVideoEvent::PUBLISH_LOCAL).dispatch();
}

void DisableUserVideoCommand::execute(Event &)
{
    const UserPtr user = DataLocator::getInstance()->user();
    user->setVideoEnabled(false);
    if (user->translatingVideo())
        UserVideoEvent(UserVideoEvent::STOP_PUBLISHING).dispatch();
}
