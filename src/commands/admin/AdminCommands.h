#pragma once

#include "framework/Command.h"
#include "events/admin/AdminEvent.h"

#include <QString>

// Room administration. Routed by AdminController with AdminEvent's four types.

// "getRooms": asks the portal for the active rooms and keeps them in the model's activeRooms.
class GetActiveRoomsCommand : public Command
{
public:
    static inline const QString METHOD = QStringLiteral("GetActiveRooms");
    void execute(Event &event) override;
};

// "switchRoomLocal": asks the server to move the event's participants to its room.
class SwitchRoomLocalCommand : public TypedCommand<AdminEvent>
{
public:
    void execute(AdminEvent &event) override;
};

// "toggleLectorsPhotoLocal": asks the server to flip the lecturers' photo cards; the
// model's flag follows only the server's notice.
class ToggleLectorsPhotoLocalCommand : public Command
{
public:
    void execute(Event &event) override;
};

// "toggleLectorsPhoto": the server's notice; the event's data is the flag (anything that
// is not a Boolean counts as false).
class ToggleLectorsPhotoCommand : public Command
{
public:
    void execute(Event &event) override;
};
