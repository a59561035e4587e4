#pragma once

#include "framework/Command.h"
#include "events/drawing/DrawingEvent.h"

// Drawing rights. Routed by MainController with DrawingEvent's four rights types.

// "AllowDrawing": asks the server to let the event's participant draw.
class AllowDrawingCommand : public TypedCommand<DrawingEvent>
{
public:
    void execute(DrawingEvent &event) override;
};

// "ForbidDrawing": asks the server to stop the event's participant drawing.
class ForbidDrawingCommand : public TypedCommand<DrawingEvent>
{
public:
    void execute(DrawingEvent &event) override;
};

// "EnableDrawing": the local user may draw (the event's record is not read).
class EnableDrawingCommand : public Command
{
public:
    void execute(Event &event) override;
};

// "DisableDrawing": the local user may no longer draw.
class DisableDrawingCommand : public Command
{
public:
    void execute(Event &event) override;
};
