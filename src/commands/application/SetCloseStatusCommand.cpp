#include "commands/application/SetCloseStatusCommand.h"

#include "events/StatusEvent.h"
#include "model/DataLocator.h"

void SetCloseStatusCommand::execute(StatusEvent &event)
{
    // Replaces an earlier reason; applied when the connection closes or finally fails.
    DataLocator::getInstance()->setCloseStatus(event.message);
}
