#include "commands/sound/SoundCommands.h"

#include "adapters/CallAdapter.h"
#include "commands/uservideo/PlayedStreams.h"
#include "events/media/SoundEvent.h"
#include "model/DataLocator.h"
#include "vo/SoundStream.h"
#include "vo/User.h"

void PlaySoundCommand::execute(SoundEvent &event)
{
    const SoundDataPtr record = event.soundData;
    if (!record)
        return;
    DataLocator *model = DataLocator::getInstance();
    // The own microphone is never played back, and its notice changes no list.
    const UserPtr user = model->user();
    if (user && record->userId == user->ID)
        return;
    playedstreams::dropStale(model);
    const SoundStreamPtr stream = playedstreams::openSound(model, record);
    model->audioStreams()->addItem(QVariant::fromValue(stream));
    stream->play(record->streamName);
}

void StopSoundCommand::execute(SoundEvent &event)
{
    const SoundDataPtr record = event.soundData;
    if (!record)
        return;
    playedstreams::stopSoundOfUser(DataLocator::getInstance()->audioStreams(), record->userId);
}

void AllowSoundCommand::execute(SoundEvent &event)
{
    if (const SoundDataPtr record = event.soundData)
        CallAdapter::AllowSound(record);
}

void ForbidSoundCommand::execute(SoundEvent &event)
{
    if (const SoundDataPtr record = event.soundData)
        CallAdapter::DisableSound(record);
}
