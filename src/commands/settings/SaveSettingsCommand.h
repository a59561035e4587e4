#pragma once

#include "framework/Command.h"
#include "events/local/SettingsEvent.h"
#include "vo/Forward.h"

class DataLocator;

// "SaveSettings" (SettingsEvent, routed by MainController): makes the snapshot the
// model's device settings, picks the camera and microphone it names, writes it into the
// local settings store "zvSettings_so" and restarts the own published streams so they
// take the new settings.
class SaveSettingsCommand : public TypedCommand<SettingsEvent>
{
public:
    void execute(SettingsEvent &event) override;

private:
    static void applyToModel(DataLocator *model, const Settings &settings);
    static void pickDevices(DataLocator *model);
    static void writeStore(DataLocator *model, const Settings &settings);
    static void restartOwnStreams(DataLocator *model);
};
