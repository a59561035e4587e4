#include "commands/uservideo/UserVideoCommands.h"

#include "adapters/CallAdapter.h"
#include "commands/uservideo/PlayedStreams.h"
#include "events/media/UserVideoEvent.h"
#include "model/DataLocator.h"
#include "vo/VideoStream.h"

namespace {

UserVideoDataPtr recordOf(Event &event)
{
    auto *video = dynamic_cast<UserVideoEvent *>(&event);
    return video ? video->videoData : UserVideoDataPtr();
}

} // namespace

void PlayUserVideoCommand::execute(Event &event)
{
    const UserVideoDataPtr record = recordOf(event);
    if (!record)
        return;
    DataLocator *model = DataLocator::getInstance();
    playedstreams::dropStale(model);
    const VideoStreamPtr stream = playedstreams::openVideo(model, record);
    model->videoStreams()->addItem(QVariant::fromValue(stream));
    stream->play(record->streamName);
}

void StopUserVideoCommand::execute(Event &event)
{
    const UserVideoDataPtr record = recordOf(event);
    if (!record)
        return;
    playedstreams::stopVideoOfUser(DataLocator::getInstance()->videoStreams(), record->userId);
}

void PauseUserVideoCommand::execute(Event &event)
{
    if (const VideoStreamPtr stream = playedstreams::findVideoByRecord(
            DataLocator::getInstance()->videoStreams(), recordOf(event)))
        playedstreams::pauseVideo(stream);
}

void ResumeUserVideoCommand::execute(Event &event)
{
    if (const VideoStreamPtr stream = playedstreams::findVideoByRecord(
            DataLocator::getInstance()->videoStreams(), recordOf(event)))
        playedstreams::resumeVideo(stream);
}

void AllowUserVideoCommand::execute(Event &event)
{
    if (const UserVideoDataPtr record = recordOf(event))
        CallAdapter::AllowVideo(record);
}

void ForbidUserVideoCommand::execute(Event &event)
{
    if (const UserVideoDataPtr record = recordOf(event))
        CallAdapter::DisableVideo(record);
}
