#pragma once

#include "framework/Event.h"
#include "vo/Forward.h"

// Playing position of a whiteboard online video.
class VideoEvent : public Event
{
public:
    static inline const QString TIME_CHANGED = QStringLiteral("VideoTimeChanged");

    explicit VideoEvent(const QString &type, const VideoVOPtr &videoData = {})
        : Event(type)
        , videoData(videoData)
    {}

    VideoVOPtr videoData;
};
