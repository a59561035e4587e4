#include "commands/application/RegistrationCommand.h"

#include "Lang.h"
#include "adapters/PortalService.h"
#include "events/ApplicationEvent.h"
#include "events/StatusEvent.h"
#include "model/DataLocator.h"
#include "vo/RegistrationInfo.h"

void RegistrationCommand::execute(ApplicationEvent &event)
{
    auto &e = event;
    DataLocator *model = DataLocator::getInstance();
    // Without details the guest registers with empty fields; the portal decides.
    const RegistrationInfo empty;
    const RegistrationInfo &info = e.registrationInfo ? *e.registrationInfo : empty;

    const http::FormFields fields{
        {QStringLiteral("room_id"), model->user()->roomID},
        {QStringLiteral("last_name"), info.lastName},
        {QStringLiteral("first_name"), info.firstName},
        {QStringLiteral("middle_name"), info.middleName},
        {QStringLiteral("company"), info.companyName},
        {QStringLiteral("position"), info.positionName},
        {QStringLiteral("email"), info.email},
    };
    auto self = shared_from_this();
    portal::post(
        portal::REGISTER, fields,
        [self](const portal::Answer &answer) {
            DataLocator *m = DataLocator::getInstance();
            const QString error = answer.text(QStringLiteral("error"));
            if (error == QLatin1String("none")) {
                m->user()->ID = answer.text(QStringLiteral("user_id"));
                StatusEvent status(StatusEvent::STATUS, StatusEvent::CONNECT);
                status.dispatch();
            } else {
                m->setStatusText(Lang::getConstant(QStringLiteral("global_t_error")) + QStringLiteral(": ")
                                 + error);
            }
        },
        [self](const http::Fault &fault) {
            DataLocator::getInstance()->setStatusText(portal::faultRegister(fault));
        });
}
