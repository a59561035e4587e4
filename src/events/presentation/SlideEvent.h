#pragma once

#include "framework/Event.h"
#include "vo/Forward.h"

// Slides: jump, add, delete.
class SlideEvent : public Event
{
public:
    static inline const QString JUMP = QStringLiteral("Jump");
    static inline const QString ADD = QStringLiteral("AddSlide");
    static inline const QString DELETE = QStringLiteral("DeleteSlide");
    static inline const QString JUMP_LOCAL = QStringLiteral("JumpSlideLocal");
    static inline const QString ADD_LOCAL = QStringLiteral("AddSlideLocal");
    static inline const QString DELETE_LOCAL = QStringLiteral("DeleteSlideLocal");

    explicit SlideEvent(const QString &type, const QString &slideId = QString())
        : Event(type)
        , slideId(slideId)
    {}

    QString slideId;
    // The slide added.
    SlidePtr slideData;
};
