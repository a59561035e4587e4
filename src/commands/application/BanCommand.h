#pragma once

#include "framework/Command.h"
#include "events/admin/ActionEvent.h"

// "banUser": asks the media server to ban a participant.
class BanCommand : public TypedCommand<ActionEvent>
{
public:
    void execute(ActionEvent &event) override;
};
