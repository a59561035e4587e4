#include "RecordController.h"

#include "commands/record/RecordCommands.h"
#include "events/media/RecordEvent.h"

RecordController::RecordController()
{
    addCommand<SetRecordStatusLocalCommand>(RecordEvent::CHANGE_STATUS_LOCAL);
    addCommand<SetRecordStatusCommand>(RecordEvent::CHANGE_STATUS);
    addCommand<RecordRecordItemCommand>(RecordEvent::RECORD_ITEM);
    addCommand<PublishRecordCommand>(RecordEvent::PUBLISH_RECORD);
}
