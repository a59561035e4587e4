#pragma once

#include "framework/Command.h"
#include "events/media/SoundEvent.h"

// Played audio streams of the other participants and the managers' sound rights.
// Routed by MainController with SoundEvent's PLAY, STOP, ALLOW and FORBID.

// "PlaySound": plays the event's stream and appends it to the model's audioStreams;
// the own microphone is never played back.
class PlaySoundCommand : public TypedCommand<SoundEvent>
{
public:
    void execute(SoundEvent &event) override;
};

// "StopSound": removes and closes every audio entry of the event record's user.
class StopSoundCommand : public TypedCommand<SoundEvent>
{
public:
    void execute(SoundEvent &event) override;
};

// "AllowSound": asks the server to let the record's user speak ("media.AllowSound").
class AllowSoundCommand : public TypedCommand<SoundEvent>
{
public:
    void execute(SoundEvent &event) override;
};

// "ForbidSound": asks the server to mute the record's user ("media.ForbidSound").
class ForbidSoundCommand : public TypedCommand<SoundEvent>
{
public:
    void execute(SoundEvent &event) override;
};
