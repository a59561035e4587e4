/*
 * Fetches, edits and exports a room's chat messages through form posts to the portal. Each request
 * starts from the fields of portal::userRoomFields() and adds its own; listing and export use the
 * same portal method and differ by the export field. Answers come back asynchronously in lambdas,
 * which look the model up again, and faults of all three requests end in showFault().
 */
#include "commands/chat/ChatManagementCommands.h"

#include "adapters/PortalService.h"
#include "events/chat/ManageChatEvent.h"
#include "model/DataLocator.h"
#include "rtmp/SharedObject.h"
#include "runtime/Runtime.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

const QString GET_CHAT_MESSAGES = QStringLiteral("GetChatMessages");
const QString UPDATE_CHAT_MESSAGE = QStringLiteral("UpdateChatMessage");

void showFault(const http::Fault &fault)
{
    DataLocator::getInstance()->setStatusText(portal::faultShort(fault));
}

// Booleans go through formBool(), as the export flag does, instead of QVariant's own "true" and
// "false". Other values use their plain text, and a key missing from the message gives an empty
// field.
QString formText(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::Bool)
        return http::formBool(value.toBool());
    return value.toString();
}

} // namespace

void GetChatMessagesCommand::execute(Event &)
{
    // The callbacks hold this pointer, which is what keeps the command alive. It requires that a
    // shared_ptr already owns the command.
    auto self = shared_from_this();
    portal::post(
        GET_CHAT_MESSAGES, portal::userRoomFields(),
        [self](const portal::Answer &answer) {
            if (!answer.ok())
                return;
            QJsonParseError error;
            // The list is JSON text inside the answer's "data" field, so it needs a parse of its
            // own. Text that does not parse, or is not an array, leaves the previous admin list in
            // place.
            const QJsonDocument doc = QJsonDocument::fromJson(answer.text(QStringLiteral("data")).toUtf8(),
                                                              &error);
            if (error.error != QJsonParseError::NoError || !doc.isArray())
                return;
            DataLocator *model = DataLocator::getInstance();
            const QSharedPointer<rtmp::SharedObject> usersSo = model->users_so();
            // Presence is a snapshot taken when the answer arrives, and the `online` marks are not
            // refreshed here later. Without users_so the map is empty and everybody is marked
            // offline.
            const support::SlotMap slotMap = usersSo ? usersSo->data() : support::SlotMap();
            QVariantList items;
            const QJsonArray array = doc.array();
            items.reserve(array.size());
            for (const QJsonValue &value : array) {
                // An entry that is no object is passed on unmarked, so the list keeps the length
                // and order of the array.
                if (!value.isObject()) {
                    items.append(value.toVariant());
                    continue;
                }
                QVariantMap element = value.toObject().toVariantMap();
                // Slots are looked up by text, so a numeric id such as 17 is searched as "17".
                const QString userId = element.value(QStringLiteral("user_id")).toString();
                element.insert(QStringLiteral("online"), slotMap.contains(userId));
                items.append(element);
            }
            model->setChatMessagesAdminList(new BindableList(items));
        },
        [self](const http::Fault &fault) { showFault(fault); });
}

void UpdateChatMessageCommand::execute(ManageChatEvent &event)
{
    const QVariantMap message = event.message;
    http::FormFields fields = portal::userRoomFields();
    fields.append({QStringLiteral("message_id"), formText(message.value(QStringLiteral("id")))});
    // Each name is both the key in the event's message and the name of the form field.
    for (const char *name : {"marked", "important", "answered", "comment"})
        fields.append({QLatin1String(name), formText(message.value(QLatin1String(name)))});
    auto self = shared_from_this();
    portal::post(
        UPDATE_CHAT_MESSAGE, fields, [self](const portal::Answer &) {},
        [self](const http::Fault &fault) { showFault(fault); });
}

void DownloadChatMessagesReportCommand::execute(Event &)
{
    http::FormFields fields = portal::userRoomFields();
    fields.append({QStringLiteral("export"), http::formBool(true)});
    auto self = shared_from_this();
    portal::post(
        GET_CHAT_MESSAGES, fields,
        [self](const portal::Answer &answer) {
            if (!answer.ok())
                return;
            // For example, "out/a.csv" replaces the last path segment of the method's address,
            // while a full address stays as it is.
            const QString address = answer.text(QStringLiteral("report_url"));
            // A relative address is read against the address that gave the answer; the
            // runtime still opens web pages only.
            if (!address.isEmpty())
                runtime::Runtime::instance()->openUrl(
                    portal::methodUrl(GET_CHAT_MESSAGES).resolved(QUrl(address)));
        },
        [self](const http::Fault &fault) { showFault(fault); });
}
