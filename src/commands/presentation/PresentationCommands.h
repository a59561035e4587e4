#pragma once

#include "framework/Command.h"
#include "events/presentation/SlideEvent.h"
#include "events/presentation/PresentationEvent.h"

#include <QString>

#include <functional>

class QTimer;

// The open presentation and its slides as the server announces them, and the own
// presentation requests (one remote call each; the model follows the server's notices).

// "LoadPresentation": opens the presentation, numbers its slides, forgets the pictures
// pre-loaded so far and jumps to its current slide. `slides` stays a list over the
// presentation's own slide array.
class LoadPresentationCommand : public TypedCommand<PresentationEvent>
{
public:
    void execute(PresentationEvent &event) override;
};

// "Jump": makes the slide current, refills `shapes` with its entries (nulls included) and
// restarts the pre-loading of the next slides' pictures.
//
// Pre-loading chain: each step waits a random whole number of seconds between
// slidesCacheTimeStart and slidesCacheTimeEnd, then fetches the first picture shape of the
// slide at cachingSlideNumber through the HTTP layer's cached GET (so the whiteboard's load
// of the same address is served from the cache). Its state lives in the model, so a chain
// always follows the latest jump.
class JumpToSlideCommand : public TypedCommand<SlideEvent>
{
public:
    using RandomSource = std::function<double()>; // uniform in [0, 1)

    void execute(SlideEvent &event) override;

    void PreloadNextSlide();
    void onTimerTick();
    void onImageLoaded(const QString &source);

    // The delay before a step, in ms, for r in [0, 1).
    static int delayFor(int startSeconds, int endSeconds, double r);
    // The picture address of a file id.
    static QString pictureUrl(const QString &fileId);

    // Tests: replaces the random source (an empty function restores the default).
    static void setRandomSource(RandomSource source);
};

// "AddSlide": inserts the slide at its number and renumbers; a number out of range adds
// nothing.
class AddSlideCommand : public TypedCommand<SlideEvent>
{
public:
    void execute(SlideEvent &event) override;
};

// "DeleteSlide": removes the first slide with that id and renumbers.
class DeleteSlideCommand : public TypedCommand<SlideEvent>
{
public:
    void execute(SlideEvent &event) override;
};

// "ClosePresentation": no presentation; a waiting pre-load delay is stopped.
class ClosePresentationCommand : public Command
{
public:
    void execute(Event &event) override;
};

// "AddPresentation": nothing to do on this client.
class AddPresentationCommand : public Command
{
public:
    void execute(Event &event) override;
};

class CreatePresentationCommand : public TypedCommand<PresentationEvent> // "CreatePresentation"
{
public:
    void execute(PresentationEvent &event) override;
};

class LoadPresentationLocalCommand : public TypedCommand<PresentationEvent> // "LoadPresentationLocal"
{
public:
    void execute(PresentationEvent &event) override;
};

class DeletePresentationLocalCommand : public TypedCommand<PresentationEvent> // "DeletePresentationLocal"
{
public:
    void execute(PresentationEvent &event) override;
};

class ClosePresentationLocalCommand : public Command // "ClosePresentationLocal"
{
public:
    void execute(Event &event) override;
};

class JumpToSlideLocalCommand : public TypedCommand<SlideEvent> // "JumpSlideLocal"
{
public:
    void execute(SlideEvent &event) override;
};

class AddSlideLocalCommand : public Command // "AddSlideLocal"
{
public:
    void execute(Event &event) override;
};

class DeleteSlideLocalCommand : public TypedCommand<SlideEvent> // "DeleteSlideLocal"
{
public:
    void execute(SlideEvent &event) override;
};
