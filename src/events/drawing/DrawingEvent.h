#pragma once

#include "framework/Event.h"
#include "vo/Forward.h"

// Whiteboard shapes and drawing rights.
class DrawingEvent : public Event
{
public:
    static inline const QString DRAW = QStringLiteral("DrawShape");
    static inline const QString UPDATE = QStringLiteral("UpdateShape");
    static inline const QString DELETE = QStringLiteral("DeleteShape");
    static inline const QString CLEAR = QStringLiteral("ClearShape");
    static inline const QString DRAW_LOCAL = QStringLiteral("DrawLocal");
    static inline const QString UPDATE_LOCAL = QStringLiteral("UpdateLocal");
    static inline const QString DELETE_LOCAL = QStringLiteral("DeleteLocal");
    static inline const QString CLEAR_LOCAL = QStringLiteral("ClearLocal");
    static inline const QString ENABLE_DRAWING = QStringLiteral("EnableDrawing");
    static inline const QString DISABLE_DRAWING = QStringLiteral("DisableDrawing");
    static inline const QString ALLOW_DRAWING = QStringLiteral("AllowDrawing");
    static inline const QString FORBID_DRAWING = QStringLiteral("ForbidDrawing");

    explicit DrawingEvent(const QString &type, const ShapeVOPtr &shapeVO = {},
                          const SimpleUserDataPtr &userData = {})
        : Event(type)
        , shapeVO(shapeVO)
        , userData(userData)
    {}

    // The shape concerned (any ShapeVO subtype).
    ShapeVOPtr shapeVO;
    // The participant whose drawing right changes.
    SimpleUserDataPtr userData;
    // Second argument of "draw.DrawShape".
    bool loadShapeData = false;
};
