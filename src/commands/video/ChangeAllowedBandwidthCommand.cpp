#include "commands/video/ChangeAllowedBandwidthCommand.h"

#include "events/media/MediaEvent.h"
#include "model/DataLocator.h"
#include "vo/MediaData.h"

void ChangeAllowedBandwidthCommand::execute(MediaEvent &event)
{
    auto *media = &event;
    if (!media->mediaData)
        return;
    DataLocator::getInstance()->setAllowedMediaBandwidth(media->mediaData->allowedBandwidth);
}
