#include "commands/admin/AdminCommands.h"

#include "adapters/CallAdapter.h"
#include "adapters/PortalService.h"
#include "events/admin/AdminEvent.h"
#include "model/DataLocator.h"
#include "vo/User.h"

#include <QList>

void GetActiveRoomsCommand::execute(Event &)
{
    auto self = shared_from_this();
    portal::post(
        METHOD, portal::userRoomFields(),
        [self](const portal::Answer &answer) {
            // A refused answer ("unauthorized" or any other error) keeps the list as it was.
            if (!answer.ok())
                return;
            const QList<portal::Element> rooms = portal::Answer::children(
                answer.element(QStringLiteral("rooms")), QStringLiteral("room"));
            DataLocator::getInstance()->setActiveRooms(QVariant::fromValue(rooms));
        },
        [self](const http::Fault &fault) {
            DataLocator::getInstance()->setStatusText(portal::faultShort(fault));
        });
}

void SwitchRoomLocalCommand::execute(AdminEvent &event)
{
    auto *admin = &event;
    CallAdapter::SwitchUsersRoom(admin->usersIds, admin->roomId);
}

void ToggleLectorsPhotoLocalCommand::execute(Event &)
{
    CallAdapter::SetShowLectorsPhoto(!DataLocator::getInstance()->showLectorsPhoto());
}

void ToggleLectorsPhotoCommand::execute(Event &event)
{
    const bool show = event.data.typeId() == QMetaType::Bool && event.data.toBool();
    DataLocator::getInstance()->setShowLectorsPhoto(show);
}
