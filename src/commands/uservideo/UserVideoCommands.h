#pragma once

#include "framework/Command.h"
#include "events/media/UserVideoEvent.h"

#include "vo/Forward.h"

namespace capture {
class Camera;
}

// Played camera streams of the lecturers and the managers' video rights, and the own
// camera's publishing. Routed by MainController with UserVideoEvent's types.

// "PlayUserVideo": plays the event's stream and appends it to the model's videoStreams
// (the own camera too, when the server announces it).
class PlayUserVideoCommand : public TypedCommand<UserVideoEvent>
{
public:
    void execute(UserVideoEvent &event) override;
};

// "StopUserVideo": removes and closes every video entry of the event record's user.
class StopUserVideoCommand : public TypedCommand<UserVideoEvent>
{
public:
    void execute(UserVideoEvent &event) override;
};

// "PauseUserVideo": pauses the first entry that carries the event's very record.
class PauseUserVideoCommand : public TypedCommand<UserVideoEvent>
{
public:
    void execute(UserVideoEvent &event) override;
};

// "ResumeUserVideo": resumes the first entry that carries the event's very record.
class ResumeUserVideoCommand : public TypedCommand<UserVideoEvent>
{
public:
    void execute(UserVideoEvent &event) override;
};

// "AllowUserVideo": asks the server to let the record's user show video ("media.AllowVideo").
class AllowUserVideoCommand : public TypedCommand<UserVideoEvent>
{
public:
    void execute(UserVideoEvent &event) override;
};

// "ForbidUserVideo": asks the server to stop the record's user's video ("media.ForbidVideo").
class ForbidUserVideoCommand : public TypedCommand<UserVideoEvent>
{
public:
    void execute(UserVideoEvent &event) override;
};

// "PublishUserVideoLocal": asks the server for camera bandwidth with the capture size and
// the wanted bandwidth ("media.RequestStreamBandwidth"); the answer is "PublishUserVideo".
class PublishUserVideoLocalCommand : public Command
{
public:
    void execute(Event &event) override;
};

// "PublishUserVideo": the server's answer to the bandwidth request. Closes a running
// camera stream, takes camera "1" (after asking permission where needed) and publishes it
// under its camera stream name; translatingVideo follows the publish start.
class PublishUserVideoCommand : public TypedCommand<UserVideoEvent>
{
public:
    void execute(UserVideoEvent &event) override;

private:
    void publishVideo(capture::Camera *camera, const UserVideoDataPtr &record);
};

// "StopPublishUserVideo": detaches the camera and closes the own camera stream.
class StopPublishUserVideoCommand : public Command
{
public:
    void execute(Event &event) override;
};

// "EnableUserVideo": the server switched the camera on; publishing starts by the
// bandwidth request.
class EnableUserVideoCommand : public Command
{
public:
    void execute(Event &event) override;
};

// "DisableUserVideo": the server switched the camera off; a publishing camera stops.
class DisableUserVideoCommand : public Command
{
public:
    void execute(Event &event) override;
};
