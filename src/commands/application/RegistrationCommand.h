#pragma once

#include "framework/Command.h"
#include "events/ApplicationEvent.h"

// "RegisterUser": registers a guest with the portal, then connects.
class RegistrationCommand : public TypedCommand<ApplicationEvent>
{
public:
    void execute(ApplicationEvent &event) override;
};
