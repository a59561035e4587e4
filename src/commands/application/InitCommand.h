#pragma once

#include "framework/Command.h"
#include "events/ApplicationEvent.h"

// "AppInitialized": ids, branding and portal address from the start link, the stored
// device settings, then the start of the connection state machine.
class InitCommand : public TypedCommand<ApplicationEvent>
{
public:
    void execute(ApplicationEvent &event) override;
};
