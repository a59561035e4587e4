/*
 * Changes drawing rights from both sides: allow and forbid ask the server through CallAdapter
 * about the event's participant, while enable and disable set the flag on the local user's record
 * and do nothing when there is none.
 */
#include "commands/drawing/DrawingRightsCommands.h"

#include "adapters/CallAdapter.h"
#include "events/drawing/DrawingEvent.h"
#include "model/DataLocator.h"

void AllowDrawingCommand::execute(DrawingEvent &event) { CallAdapter::AllowDrawing(event.userData); }

void ForbidDrawingCommand::execute(DrawingEvent &event) { CallAdapter::ForbidDrawing(event.userData); }

void EnableDrawingCommand::execute(Event &)
{
    if (const UserPtr user = DataLocator::getInstance()->user())
        user->setDrawingEnabled(true);
}

void DisableDrawingCommand::execute(Event &)
{
    if (const UserPtr user = DataLocator::getInstance()->user())
        user->setDrawingEnabled(false);
}
