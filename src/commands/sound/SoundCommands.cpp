#include "commands/sound/SoundCommands.h"

#include "adapters/CallAdapter.h"
#include "commands/uservideo/PlayedStreams.h"
#include "events/media/SoundEvent.h"
#include "model/DataLocator.h"
#include "vo/SoundStream.h"
#include "vo/User.h"

namespace {

SoundDataPtr recordOf(Event &event)
{
    auto *sound = dynamic_cast<SoundEvent *>(&event);
    return sound ? sound->soundData : SoundDataPtr();
}

} // namespace

void PlaySoundCommand::execute(Event &event)
{
    const SoundDataPtr record = recordOf(event);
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

void StopSoundCommand::execute(Event &event)
{
    const SoundDataPtr record = recordOf(event);
    if (!record)
        return;
    playedstreams::stopSoundOfUser(DataLocator::getInstance()->audioStreams(), record->userId);
}

void AllowSoundCommand::execute(Event &event)
{
    if (const SoundDataPtr record = recordOf(event))
        CallAdapter::AllowSound(record);
}

void ForbidSoundCommand::execute(Event &event)
{
    if (const SoundDataPtr record = recordOf(event))
        CallAdapter::DisableSound(record);
}
