/*
 * Applies the server's shape announcements to the two places that hold the current slide's shapes,
 * and sends the local user's own actions out. The incoming commands fetch both places through
 * target(), give up if either is missing, change both and then call notifySlideUpdated(). The
 * Local commands and the video position only make a remote call, so a shape drawn here reaches the
 * model through the incoming commands.
 */
#include "commands/drawing/DrawingCommands.h"

#include "adapters/CallAdapter.h"
#include "commands/presentation/FirstById.h"
#include "events/drawing/DrawingEvent.h"
#include "events/drawing/DrawingToolEvent.h"
#include "events/drawing/VideoEvent.h"
#include "model/DataLocator.h"
#include "vo/graphics/ShapeGeometry.h"
#include "vo/graphics/ShapeVO.h"
#include "vo/graphics/VideoVO.h"
#include "vo/presentation/Slide.h"

namespace {

// The shown list and the slide it belongs to, taken together so that a command changes both or
// neither.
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
    // A slide that is not on the list gives -1, and no notice is sent.
    const int index = slides->indexOf(vo::toVariant(slide));
    if (index >= 0)
        slides->itemUpdated(index);
}

} // namespace

void DrawShapeCommand::execute(DrawingEvent &event)
{
    const ShapeVOPtr shape = event.shapeVO;
    const Target t = target();
    // The room check comes before any change, so a refused shape is neither altered nor added to
    // one side only.
    if (!shape || !t.valid() || !shapegeometry::roomForShape(t.slide->shapes, *shape))
        return;
    shapegeometry::sanitizeAndLog(*shape);
    t.shapes->addItem(vo::toVariant(shape));
    t.slide->shapes.append(shape);
    notifySlideUpdated(t.slide);
}

void UpdateShapeCommand::execute(DrawingEvent &event)
{
    const ShapeVOPtr shape = event.shapeVO;
    const Target t = target();
    if (!shape || !t.valid())
        return;
    // Done once, before storing: list and slide hold the same record, so both get the cleaned
    // geometry.
    shapegeometry::sanitizeAndLog(*shape);
    // The two indexes are searched separately because they can differ. If a, b, c are shown and a
    // is deleted, the list is b, c and the array null, b, c, so b stands at 0 in one and at 1 in
    // the other.
    const int inArray = firstIndexById(t.slide->shapes, shape->ID);
    if (inArray >= 0)
        t.slide->shapes[inArray] = shape;
    const int inList = firstIndexById<ShapeVO>(t.shapes, shape->ID);
    if (inList >= 0)
        t.shapes->setItemAt(vo::toVariant(shape), inList);
    notifySlideUpdated(t.slide);
}

void DeleteShapeCommand::execute(DrawingEvent &event)
{
    const ShapeVOPtr shape = event.shapeVO;
    const Target t = target();
    if (!shape || !t.valid())
        return;
    const int inList = firstIndexById<ShapeVO>(t.shapes, shape->ID);
    if (inList >= 0)
        t.shapes->removeItemAt(inList);
    // Only the pointer is reset, so the shapes after it keep their index in the array. A later
    // jump to the slide copies the null into `shapes` as well.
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
    // The list is emptied in place, so those who watch it keep the same object.
    t.shapes->removeAll();
    t.slide->shapes = QList<ShapeVOPtr>();
    notifySlideUpdated(t.slide);
}

void DrawShapeLocalCommand::execute(DrawingEvent &event)
{
    auto &e = event;
    CallAdapter::DrawShape(e.shapeVO, e.loadShapeData);
}

void UpdateShapeLocalCommand::execute(DrawingEvent &event) { CallAdapter::UpdateShape(event.shapeVO); }

void DeleteShapeLocalCommand::execute(DrawingEvent &event) { CallAdapter::DeleteShape(event.shapeVO); }

void DrawClearLocalCommand::execute(Event &) { CallAdapter::ClearDraw(); }

void UpdateVideoPositionCommand::execute(VideoEvent &event)
{
    CallAdapter::UpdateVideoShapePosition(event.videoData);
}

void SelectToolCommand::execute(DrawingToolEvent &event)
{
    DataLocator *model = DataLocator::getInstance();
    // The order matters: the empty value goes first and the chosen tool is what remains.
    model->setDrawingSelectedTool(QStringLiteral(""));
    model->setDrawingSelectedTool(event.selectedTool);
}
