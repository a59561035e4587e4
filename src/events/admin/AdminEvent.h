#pragma once

#include "framework/Event.h"

#include <QStringList>

// Room administration. "toggleLectorsPhoto" carries its Boolean flag in `data`.
class AdminEvent : public Event
{
public:
    static inline const QString TOGGLE_LECTORS_PHOTO = QStringLiteral("toggleLectorsPhoto");
    static inline const QString TOGGLE_LECTORS_PHOTO_LOCAL = QStringLiteral("toggleLectorsPhotoLocal");
    static inline const QString SWITCH_ROOM_LOCAL = QStringLiteral("switchRoomLocal");
    static inline const QString GET_ROOMS = QStringLiteral("getRooms");

    explicit AdminEvent(const QString &type)
        : Event(type)
    {}

    // Ids of the participants to move.
    QStringList usersIds;
    // The room to move them to.
    QString roomId;
};
