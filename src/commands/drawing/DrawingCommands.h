#pragma once

#include "framework/Command.h"
#include "events/drawing/DrawingEvent.h"
#include "events/drawing/DrawingToolEvent.h"
#include "events/drawing/VideoEvent.h"

// Shape announcements of the server, applied to the model's `shapes` (what the whiteboard
// shows) and to the current slide's own array (kept for a later return to the slide).
// Shapes match by ID, first match only; a deleted shape leaves null in the slide's array.
// Each ends with an item-updated notice for the current slide on `slides`.
// Without `shapes` or a current slide (before the first jump) an announcement is ignored.

// "DrawShape": appends the shape to both.
class DrawShapeCommand : public TypedCommand<DrawingEvent>
{
public:
    void execute(DrawingEvent &event) override;
};

// "UpdateShape": the new record takes the place of the first match in both (one replace
// change on `shapes`); an unknown id adds nothing.
class UpdateShapeCommand : public TypedCommand<DrawingEvent>
{
public:
    void execute(DrawingEvent &event) override;
};

// "DeleteShape": removes the first match from `shapes`, nulls it in the slide's array.
class DeleteShapeCommand : public TypedCommand<DrawingEvent>
{
public:
    void execute(DrawingEvent &event) override;
};

// "ClearShape": empties `shapes` (one reset) and gives the slide a new empty array.
class DrawClearCommand : public Command
{
public:
    void execute(Event &event) override;
};

// Own shape actions, one remote call each; the model follows the server's announcements.
class DrawShapeLocalCommand : public TypedCommand<DrawingEvent> // "DrawLocal"
{
public:
    void execute(DrawingEvent &event) override;
};

class UpdateShapeLocalCommand : public TypedCommand<DrawingEvent> // "UpdateLocal"
{
public:
    void execute(DrawingEvent &event) override;
};

class DeleteShapeLocalCommand : public TypedCommand<DrawingEvent> // "DeleteLocal"
{
public:
    void execute(DrawingEvent &event) override;
};

class DrawClearLocalCommand : public Command // "ClearLocal"
{
public:
    void execute(Event &event) override;
};

// "VideoTimeChanged": the playing position of an online video the local user owns.
class UpdateVideoPositionCommand : public TypedCommand<VideoEvent>
{
public:
    void execute(VideoEvent &event) override;
};

// "SelectTool": drawingSelectedTool goes through "" so that watchers see a re-selection.
class SelectToolCommand : public TypedCommand<DrawingToolEvent>
{
public:
    void execute(DrawingToolEvent &event) override;
};
