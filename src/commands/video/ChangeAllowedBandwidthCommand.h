#pragma once

#include "framework/Command.h"
#include "events/media/MediaEvent.h"

// "ChangeBandwidth" (MediaEvent): keeps the media bandwidth the server last granted.
class ChangeAllowedBandwidthCommand : public TypedCommand<MediaEvent>
{
public:
    void execute(MediaEvent &event) override;
};
