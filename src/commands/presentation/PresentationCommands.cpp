/*
 * Opens presentations, moves between their slides and loads pictures of coming slides ahead of
 * time. Loading puts a new slide list in the model, tied to the presentation's own array, and then
 * dispatches a jump. The jump fills `shapes` and, if caching is on, starts a chain:
 * PreloadNextSlide() sets a timer, onTimerTick() requests the picture, and onImageLoaded()
 * advances cachingSlideNumber and calls PreloadNextSlide() again. The chain's state lives in the
 * model, so each step reads it afresh and stops when the slides are gone. The Local commands only
 * make remote calls.
 */
#include "commands/presentation/PresentationCommands.h"

#include "adapters/CallAdapter.h"
#include "commands/presentation/FirstById.h"
#include "commands/presentation/PresentationUtils.h"
#include "events/presentation/PresentationEvent.h"
#include "events/presentation/SlideEvent.h"
#include "http/HttpService.h"
#include "http/PictureFormat.h"
#include "model/DataLocator.h"
#include "vo/graphics/ImageVO.h"
#include "vo/graphics/ShapeGeometry.h"
#include "vo/presentation/Presentation.h"
#include "vo/presentation/Slide.h"

#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// One source shared by all jump commands; while it is empty, nextRandom() uses Qt's global
// generator.
JumpToSlideCommand::RandomSource &randomSource()
{
    static JumpToSlideCommand::RandomSource source;
    return source;
}

double nextRandom()
{
    double r = randomSource() ? randomSource()() : QRandomGenerator::global()->generateDouble();
    // Keeps the result in 0 to just below 1 whatever the source returns. The negated test also
    // catches NaN, for which every comparison is false.
    if (!(r >= 0.0) || r >= 1.0)
        r = 0.0;
    return r;
}

QVariantList variantsOf(const QList<SlidePtr> &slides)
{
    QVariantList items;
    items.reserve(slides.size());
    for (const SlidePtr &slide : slides)
        items.append(vo::toVariant(slide));
    return items;
}

// Needs a list that is not null. An item that is no slide becomes a null entry, so the positions
// still match the list.
QList<SlidePtr> slidesOf(const BindableList *list)
{
    QList<SlidePtr> slides;
    slides.reserve(list->length());
    for (const QVariant &item : list->toList())
        slides.append(vo::cast<Slide>(item));
    return slides;
}

// Where the slide with this id stands in the model's slides: the list (null while no
// presentation is open) and its index, -1 when it is not there.
struct SlidePlace
{
    BindableList *slides = nullptr;
    int index = -1;
};

SlidePlace placeOfSlide(const QString &slideId)
{
    SlidePlace place;
    place.slides = DataLocator::getInstance()->slides();
    if (place.slides)
        place.index = firstIndexById<Slide>(place.slides, slideId);
    return place;
}

// `slides` is a list over the presentation's own array: every insertion or removal made
// on the list is made on the array as well.
BindableList *listOverSlides(const PresentationPtr &presentation)
{
    auto *list = new BindableList(variantsOf(presentation->slides));
    // The list holds the presentation weakly, so it does not keep a closed one alive; once the
    // record is gone, changes to the list are no longer copied. With the list as context object,
    // the connection ends when the list is destroyed.
    const QWeakPointer<Presentation> owner = presentation;
    QObject::connect(list, &BindableList::collectionChanged, list,
                     [owner, list](const CollectionChange &change) {
                         if (change.kind == CollectionChange::Update)
                             return;
                         // The array is rebuilt whole from the list instead of repeating the
                         // single change, so the two cannot drift apart.
                         if (const PresentationPtr p = owner.toStrongRef())
                             p->slides = slidesOf(list);
                     });
    return list;
}

// The slide's shapes, drawable and bounded in number as they arrive, so that every later
// visit shows them so.
void keepDrawable(const SlidePtr &slide)
{
    if (slide)
        shapegeometry::keepSlideShapes(slide->ID, slide->shapes);
}

// Needs a slide that is not null. The nulls left by deleted shapes fail the cast and are passed
// over.
ImageVOPtr firstPicture(const SlidePtr &slide)
{
    for (const ShapeVOPtr &shape : std::as_const(slide->shapes)) {
        if (const ImageVOPtr image = qSharedPointerObjectCast<ImageVO>(shape))
            return image;
    }
    return {};
}

} // namespace

void LoadPresentationCommand::execute(PresentationEvent &event)
{
    const PresentationPtr presentation = event.presentationData;
    if (!presentation)
        return;
    DataLocator *model = DataLocator::getInstance();
    // Taken before the old list is emptied: the same record loaded again keeps its slides.
    const QList<SlidePtr> incoming = presentation->slides;
    for (const SlidePtr &slide : incoming)
        keepDrawable(slide);

    model->setCurrentPresentation(presentation);
    model->setCurrentPresentationName(presentation->name);
    if (BindableList *shapes = model->shapes())
        shapes->removeAll();
    // Emptying the old list also empties the array of the presentation it is tied to. When the
    // same record is loaded again that is the new presentation's array, which is why it is filled
    // from `incoming` below.
    if (BindableList *slides = model->slides())
        slides->removeAll();

    presentation->slides = incoming;
    BindableList *slides = listOverSlides(presentation);
    model->setSlides(slides);
    PresentationUtils::UpdateSlidesIndexes(slides);
    // A new presentation starts with no picture counted as loaded.
    model->setCachedImages(new BindableList());

    // Comes last, because the jump looks the slide up in the model's slides, and the preloading
    // that may follow checks cachedImages.
    SlideEvent jump(SlideEvent::JUMP, presentation->currentSlideId);
    jump.dispatch();
}

void JumpToSlideCommand::execute(SlideEvent &event)
{
    const QString slideId = event.slideId;
    DataLocator *model = DataLocator::getInstance();
    const auto [slides, index] = placeOfSlide(slideId);
    if (!slides)
        return;

    if (index >= 0) {
        // The search passes over nulls and other kinds, so a found index surely holds a slide.
        const SlidePtr slide = vo::cast<Slide>(slides->itemAt(index));
        model->setCurrentSlide(slide);
        if (!model->shapes())
            model->setShapes(new BindableList());
        BindableList *shapes = model->shapes();
        shapes->removeAll();
        // The very records, in order; a deleted shape's null keeps its place.
        for (const ShapeVOPtr &shape : std::as_const(slide->shapes))
            shapes->addItem(vo::toVariant(shape));
        model->setCurrentSlideNumber(index);
    }
    // The id is recorded even when no slide has it; the current slide, its number and the shapes
    // then stay as they were.
    model->setCurrentSlideId(slideId);

    if (model->cachePresentationImages()) {
        // Every jump restarts the chain at the slide after the current one.
        model->setCachingSlideNumber(model->currentSlideNumber() + 1);
        PreloadNextSlide();
    }
}

// Picks a whole number of seconds between start and end, both included, and returns milliseconds.
// From 5 to 10 with r = 0.5 the spread is 2.5, which rounds to 3, giving 8 seconds or 8000. The
// sums are made in double so that they cannot overflow, and the clamp turns a negative result into
// 0 and one too long for an int into the largest int.
int JumpToSlideCommand::delayFor(int startSeconds, int endSeconds, double r)
{
    const double spread = (double(endSeconds) - double(startSeconds)) * r;
    const double seconds = double(startSeconds) + std::floor(spread + 0.5);
    const double ms = std::clamp(seconds * 1000.0, 0.0, double(std::numeric_limits<int>::max()));
    return int(ms);
}

// The address also serves as the key in cachedImages, so the same file id must give the same text
// each time. An id such as "a&b" becomes "a%26b". Without a location the result is only the path
// and query.
QString JumpToSlideCommand::pictureUrl(const QString &fileId)
{
    const LocationPtr location = DataLocator::getInstance()->location();
    // The id comes from the server: encoded, it cannot add query fields or a fragment.
    return (location ? location->httpUrl : QString()) + QStringLiteral("/download_file.html?file_id=")
        + QString::fromLatin1(QUrl::toPercentEncoding(fileId));
}

// Takes effect for all jump commands at once; an empty source brings back Qt's generator.
void JumpToSlideCommand::setRandomSource(RandomSource source) { randomSource() = std::move(source); }

void JumpToSlideCommand::PreloadNextSlide()
{
    DataLocator *model = DataLocator::getInstance();
    const BindableList *slides = model->slides();
    const int next = model->cachingSlideNumber();
    if (!slides || next < 0)
        return;
    // The depth counts from the current slide, itself included: on slide 4 with slidesToCache 3,
    // slides 5 and 6 pass and 7 ends the chain. The sum is made in 64 bits so that a large setting
    // cannot overflow.
    if (!(qint64(next) < qint64(model->currentSlideNumber()) + model->slidesToCache()))
        return;
    // The bounds test must stand first, since itemAt() is then called with a valid index only.
    if (next >= slides->length() || !vo::cast<Slide>(slides->itemAt(next)))
        return;

    const int delay = delayFor(model->slidesCacheTimeStart(), model->slidesCacheTimeEnd(), nextRandom());
    // At most one timer may be pending; otherwise an earlier jump's timer would advance the chain
    // as well.
    if (QTimer *running = model->cachingTimer())
        running->stop();
    auto *timer = new QTimer();
    timer->setSingleShot(true);
    // A coarse timer may fire up to 5 % early, before the least delay the portal set.
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(delay);
    // The command must outlive execute(): the pointer held by the connection keeps it alive while
    // it waits. The cast is needed because shared_from_this() gives the base type.
    auto self = std::static_pointer_cast<JumpToSlideCommand>(shared_from_this());
    QObject::connect(timer, &QTimer::timeout, timer, [self] { self->onTimerTick(); });
    model->setCachingTimer(timer);
    timer->start();
}

void JumpToSlideCommand::onTimerTick()
{
    DataLocator *model = DataLocator::getInstance();
    for (;;) {
        // Read again on each pass, because the slides may have changed or been closed during the
        // delay.
        const BindableList *slides = model->slides();
        const int index = model->cachingSlideNumber();
        if (!slides || index < 0 || index >= slides->length())
            return;
        const SlidePtr slide = vo::cast<Slide>(slides->itemAt(index));
        if (!slide)
            return;
        const ImageVOPtr picture = firstPicture(slide);
        // A slide without a picture ends the chain here; it is not skipped in favour of the one
        // after it.
        if (!picture)
            return;
        const QString address = pictureUrl(picture->fileID);
        const BindableList *cached = model->cachedImages();
        if (!cached || !cached->contains(address)) {
            auto self = std::static_pointer_cast<JumpToSlideCommand>(shared_from_this());
            // The picture itself is not kept: the HTTP layer's cache serves the whiteboard.
            // A failed load, or an answer that is no picture, ends the chain; the next jump
            // starts anew.
            http::HttpService::instance()->getPicture(
                QUrl(address),
                [self, address](const http::Picture &loaded) {
                    if (http::isPictureData(loaded.data))
                        self->onImageLoaded(address);
                },
                [self](const http::Fault &) {});
            return;
        }
        // Already loaded in this presentation: straight on, no delay, no depth test.
        model->setCachingSlideNumber(index + 1);
    }
}

// Records the address so that later passes skip it, then advances the number before calling
// PreloadNextSlide(), which tests the new number and sets the next delay.
void JumpToSlideCommand::onImageLoaded(const QString &source)
{
    DataLocator *model = DataLocator::getInstance();
    if (!model->cachedImages())
        model->setCachedImages(new BindableList());
    model->cachedImages()->addItem(source);
    model->setCachingSlideNumber(model->cachingSlideNumber() + 1);
    PreloadNextSlide();
}

void AddSlideCommand::execute(SlideEvent &event)
{
    const SlidePtr slide = event.slideData;
    BindableList *slides = DataLocator::getInstance()->slides();
    if (!slide || !slides)
        return;
    // The number is the insertion index, and the length itself is allowed: with 3 slides, 0 to 3
    // are accepted and 3 appends. Anything else is ignored.
    if (slide->number < 0 || slide->number > slides->length())
        return;
    keepDrawable(slide);
    // The list's change handler copies the insertion into the presentation's array, so it is not
    // repeated here.
    slides->addItemAt(vo::toVariant(slide), slide->number);
    PresentationUtils::UpdateSlidesIndexes(slides);
}

void DeleteSlideCommand::execute(SlideEvent &event)
{
    DataLocator *model = DataLocator::getInstance();
    const auto [slides, index] = placeOfSlide(event.slideId);
    if (!slides)
        return;
    if (index >= 0)
        slides->removeItemAt(index);
    PresentationUtils::UpdateSlidesIndexes(slides);
    // Read only after the indexes are updated, since removing an earlier slide moves the current
    // one. The current slide stays set even if it is the one removed.
    if (const SlidePtr current = model->currentSlide())
        model->setCurrentSlideNumber(current->number);
}

void ClosePresentationCommand::execute(Event &)
{
    DataLocator *model = DataLocator::getInstance();
    model->setCurrentPresentation({});
    // With no slide list, later slide commands and preloading steps return early.
    model->setSlides(nullptr);
    // Only a waiting timer can be stopped. A picture already requested still reaches
    // onImageLoaded(), and the chain ends in PreloadNextSlide() at the missing list.
    if (QTimer *timer = model->cachingTimer())
        timer->stop();
}

void AddPresentationCommand::execute(Event &) {}

// From here on the commands only pass the event's data to the server and leave the model as it is.
void CreatePresentationCommand::execute(PresentationEvent &event)
{
    CallAdapter::CreatePresentation(event.presentationData);
}

void LoadPresentationLocalCommand::execute(PresentationEvent &event)
{
    CallAdapter::LoadPresentation(event.fileId);
}

void DeletePresentationLocalCommand::execute(PresentationEvent &event)
{
    CallAdapter::DeletePresentation(event.fileId);
}

void ClosePresentationLocalCommand::execute(Event &) { CallAdapter::ClosePresentation(); }

void JumpToSlideLocalCommand::execute(SlideEvent &event) { CallAdapter::JumpToSlide(event.slideId); }

void AddSlideLocalCommand::execute(Event &) { CallAdapter::AddSlide(); }

void DeleteSlideLocalCommand::execute(SlideEvent &event) { CallAdapter::DeleteSlide(event.slideId); }
