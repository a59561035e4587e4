#include "commands/application/BanCommand.h"

#include "adapters/CallAdapter.h"
#include "events/admin/ActionEvent.h"

void BanCommand::execute(ActionEvent &event)
{
    const auto &e = event;
    if (e.user)
        CallAdapter::Ban(e.user);
}
