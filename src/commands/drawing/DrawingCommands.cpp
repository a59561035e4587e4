#include "commands/drawing/DrawingCommands.h"

#include "adapters/CallAdapter.h"
#include "commands/presentation/FirstById.h"
#include "events/drawing/DrawingEvent.h"
#include "events/drawing/DrawingToolEvent.h"
#include "events/drawing/VideoEvent.h"
#include "model/DataLocator.h"
#include "vo/graphics/ShapeVO.h"
#include "vo/graphics/VideoVO.h"
#include "vo/presentation/Slide.h"

namespace {

struct Target
{
    BindableList *shapes = nullptr;
    SlidePtr slide;
    bool valid() const { return shapes && slide; }
};

Target target()
{
    DataLocator *model = DataLocator::getInstance();
    return {model->shapes(), model->currentSlide()};
}

// The slide's row on `slides` changed; skipped while no presentation is open.
void notifySlideUpdated(const SlidePtr &slide)
{
    BindableList *slides = DataLocator::getInstance()->slides();
    if (!slides || !slide)
        return;
    const int index = slides->indexOf(vo::toVariant(slide));
    if (index >= 0)
        slides->itemUpdated(index);
}

ShapeVOPtr shapeOf(Event &event) { return static_cast<DrawingEvent &>(event).shapeVO; }

} // namespace

void DrawShapeCommand::execute(Event &event)
{
    const ShapeVOPtr shape = shapeOf(event);
    const Target t = target();
    if (!shape || !t.valid())
        return;
    t.shapes->addItem(vo::toVariant(shape));
    t.slide->shapes.append(shape);
    notifySlideUpdated(t.slide);
}

void UpdateShapeCommand::execute(Event &event)
{
    const ShapeVOPtr shape = shapeOf(event);
    const Target t = target();
    if (!shape || !t.valid())
        return;
    const int inArray = firstIndexById(t.slide->shapes, shape->ID);
    if (inArray >= 0)
        t.slide->shapes[inArray] = shape;
    const int inList = firstIndexById<ShapeVO>(t.shapes, shape->ID);
    if (inList >= 0)
        t.shapes->setItemAt(vo::toVariant(shape), inList);
    notifySlideUpdated(t.slide);
}

void DeleteShapeCommand::execute(Event &event)
{
    const ShapeVOPtr shape = shapeOf(event);
    const Target t = target();
    if (!shape || !t.valid())
        return;
    const int inList = firstIndexById<ShapeVO>(t.shapes, shape->ID);
    if (inList >= 0)
        t.shapes->removeItemAt(inList);
    const int inArray = firstIndexById(t.slide->shapes, shape->ID);
    if (inArray >= 0)
        t.slide->shapes[inArray].reset();
    notifySlideUpdated(t.slide);
}

void DrawClearCommand::execute(Event &)
{
    const Target t = target();
    if (!t.valid())
        return;
    t.shapes->removeAll();
    t.slide->shapes = QList<ShapeVOPtr>();
    notifySlideUpdated(t.slide);
}

void DrawShapeLocalCommand::execute(Event &event)
{
    auto &e = static_cast<DrawingEvent &>(event);
    CallAdapter::DrawShape(e.shapeVO, e.loadShapeData);
}

void UpdateShapeLocalCommand::execute(Event &event) { CallAdapter::UpdateShape(shapeOf(event)); }

void DeleteShapeLocalCommand::execute(Event &event) { CallAdapter::DeleteShape(shapeOf(event)); }

void DrawClearLocalCommand::execute(Event &) { CallAdapter::ClearDraw(); }

void UpdateVideoPositionCommand::execute(Event &event)
{
    CallAdapter::UpdateVideoShapePosition(static_cast<VideoEvent &>(event).videoData);
}

void SelectToolCommand::execute(Event &event)
{
    DataLocator *model = DataLocator::getInstance();
    model->setDrawingSelectedTool(QStringLiteral(""));
    model->setDrawingSelectedTool(static_cast<DrawingToolEvent &>(event).selectedTool);
}
