#include "RecordController.h"

// Recording's routes (RecordEvent's status changes, recorded items and publication)
// arrive with the recording commands; until then this controller routes nothing.
RecordController::RecordController() {}
