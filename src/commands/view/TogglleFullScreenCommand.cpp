#include "commands/view/TogglleFullScreenCommand.h"

void TogglleFullScreenCommand::execute(Event &) {}
