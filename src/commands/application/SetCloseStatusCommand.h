#pragma once

#include "framework/Command.h"
#include "events/StatusEvent.h"

// "closeStatusChange": keeps the reason the server gives for the coming close.
class SetCloseStatusCommand : public TypedCommand<StatusEvent>
{
public:
    void execute(StatusEvent &event) override;
};
