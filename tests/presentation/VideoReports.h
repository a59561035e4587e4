/*
 * Registers a command factory with the shared dispatcher for two event types; each command it
 * makes appends the event's video to one of two lists, in dispatch order.
 */
#pragma once

// The online video shape's reports to the room: the shape updates and position reports
// dispatched while a VideoReports lives.
#include "events/drawing/DrawingEvent.h"
#include "events/drawing/VideoEvent.h"
#include "framework/Command.h"
#include "framework/Dispatcher.h"
#include "vo/graphics/VideoVO.h"

#include <QList>

#include <memory>

struct VideoReports
{
    QList<VideoVOPtr> updates;
    QList<VideoVOPtr> times;

    struct Probe : Command
    {
        VideoReports *reports;
        explicit Probe(VideoReports *r)
            : reports(r)
        {}
        void execute(Event &e) override
        {
            // An updated shape that is not a video casts to null and is still appended, so it
            // counts in the list's size.
            if (auto *d = dynamic_cast<DrawingEvent *>(&e))
                reports->updates << qSharedPointerObjectCast<VideoVO>(d->shapeVO);
            else if (auto *t = dynamic_cast<VideoEvent *>(&e))
                reports->times << t->videoData;
        }
    };

    VideoReports()
    {
        // The factories capture this object's address, so it must not be moved or copied while
        // registered.
        for (const QString &type : {DrawingEvent::UPDATE_LOCAL, VideoEvent::TIME_CHANGED})
            Dispatcher::instance().addCommand(type, [this] { return std::make_shared<Probe>(this); });
    }
    ~VideoReports()
    {
        // Without removal, a later event would write through a dangling pointer.
        Dispatcher::instance().removeCommand(DrawingEvent::UPDATE_LOCAL);
        Dispatcher::instance().removeCommand(VideoEvent::TIME_CHANGED);
    }
};
