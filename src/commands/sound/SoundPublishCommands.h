#pragma once

#include "framework/Command.h"

namespace capture {
class Microphone;
}

// The own microphone's publishing and the server's sound switches. Routed by
// MainController with SoundEvent's PUBLISH, STOP_PUBLISHING, ENABLE and DISABLE.

// "PublishSound": closes a running microphone stream, takes the default echo-cancelling
// microphone (after asking permission where needed) and publishes it as Speex under its
// microphone stream name; translatingAudio follows the publish start.
class PublishSoundCommand : public Command
{
public:
    void execute(Event &event) override;

private:
    void publishSound(capture::Microphone *microphone);
};

// "StopSoundPublishing": detaches the microphone and closes the own microphone stream.
class StopPuplishSoundCommand : public Command
{
public:
    void execute(Event &event) override;
};

// "EnableSound": the server switched the microphone on; it is published at once.
class EnableSoundCommand : public Command
{
public:
    void execute(Event &event) override;
};

// "DisableSound": the server switched the microphone off; its stream stops.
class DisableSoundCommand : public Command
{
public:
    void execute(Event &event) override;
};
