#pragma once

#include "framework/Command.h"
#include "events/media/ScreenCaptureApplicationEvent.h"
#include "events/media/ScreenCaptureEvent.h"

// Screen capture: the others' played screen, the own published screen, the rights and
// the hosting page's screen-sharing program. Routed by MainController with
// ScreenCaptureEvent's and ScreenCaptureApplicationEvent's types.

// "AllowScreenCapture": asks the server to let the event's user capture the screen.
class AllowScreenCaptureCommand : public TypedCommand<ScreenCaptureEvent>
{
public:
    void execute(ScreenCaptureEvent &event) override;
};

// "ForbidScreenCapture": asks the server to forbid the event's user the screen capture.
class ForbidScreenCaptureCommand : public TypedCommand<ScreenCaptureEvent>
{
public:
    void execute(ScreenCaptureEvent &event) override;
};

// "EnableScreenCapture": the server gave the own user the screen-capture right.
class EnableScreenCaptureCommand : public Command
{
public:
    void execute(Event &event) override;
};

// "DisableScreenCapture": the server took the right back.
class DisableScreenCaptureCommand : public Command
{
public:
    void execute(Event &event) override;
};

// "PublishScreenCaptureLocal": hands the screen sharing to the hosting page's program
// ("RunScreenShare"); nothing without a hosting page.
class PublishScreenCaptureLocalCommand : public Command
{
public:
    void execute(Event &event) override;
};

// "PublishScreenCapture": the server asks for the own screen: the capture source named
// scCamName is published under the screen stream name; capturingScreen follows the
// publish start.
class PublishScreenCaptureCommand : public TypedCommand<ScreenCaptureEvent>
{
public:
    void execute(ScreenCaptureEvent &event) override;
};

// "StopPublishScreenCapture": detaches the source and closes the own screen stream.
class StopPublishScreenCaptureCommand : public Command
{
public:
    void execute(Event &event) override;
};

// "PlayScreenCapture": plays another participant's screen capture, or marks the own one
// as running.
class PlayScreenCaptureCommand : public TypedCommand<ScreenCaptureEvent>
{
public:
    void execute(ScreenCaptureEvent &event) override;
};

// "StopScreenCapture": the room's screen capture ended.
class StopScreenCaptureCommand : public Command
{
public:
    void execute(Event &event) override;
};

// "PauseScreenCapture": pauses the played screen capture, if any.
class PauseScreenCaptureCommand : public Command
{
public:
    void execute(Event &event) override;
};

// "ResumeScreenCapture": resumes the played screen capture, if any.
class ResumeScreenCaptureCommand : public Command
{
public:
    void execute(Event &event) override;
};

// "PauseScreenCapturePublish": the own screen stream stays open and sends no pictures.
class PausePublishScreenCaptureCommand : public Command
{
public:
    void execute(Event &event) override;
};

// "ResumeScreenCapturePublish": the own screen stream sends pictures again.
class ResumePublishScreenCaptureCommand : public Command
{
public:
    void execute(Event &event) override;
};

// "UpdateScreenCaptureLocal": re-attaches the source and sends the changed record
// ("media.UpdateScreenCapture").
class UpdateScreenCaptureLocalCommand : public TypedCommand<ScreenCaptureEvent>
{
public:
    void execute(ScreenCaptureEvent &event) override;
};

// "UpdateScreenCapture": the room's screen-capture record changed.
class UpdateScreenCaptureCommand : public TypedCommand<ScreenCaptureEvent>
{
public:
    void execute(ScreenCaptureEvent &event) override;
};

// "ToggleScreenCaptureApplication": opens or closes the hosting page's screen-sharing
// program ("ToggleScreenShare"); nothing without a hosting page.
class ToggleScreenCaptureApplicationCommand : public Command
{
public:
    void execute(Event &event) override;
};

// "ScreenCaptureApplicationToggled": the hosting page reports its program open or closed.
class ScreenCaptureApplicationToggledCommand : public TypedCommand<ScreenCaptureApplicationEvent>
{
public:
    void execute(ScreenCaptureApplicationEvent &event) override;
};
