#include "commands/chat/ChatCommands.h"

#include "Lang.h"
#include "adapters/CallAdapter.h"
#include "commands/chat/ObjectTimer.h"
#include "events/chat/ChatMessageEvent.h"
#include "model/DataLocator.h"
#include "vo/ChatMessage.h"
#include "vo/SimpleUserData.h"

namespace {

// The timer of a live typing entry; null for an entry that ran out (or none).
ObjectTimer *entryTimer(const QVariant &entry)
{
    if (entry.metaType().id() != QMetaType::QVariantMap)
        return nullptr;
    return qobject_cast<ObjectTimer *>(entry.toMap().value(QStringLiteral("timer")).value<QObject *>());
}

bool isLiveEntry(const QVariant &entry) { return entry.metaType().id() == QMetaType::QVariantMap; }

} // namespace

void SendChatMessageCommand::execute(Event &event)
{
    auto &e = static_cast<ChatMessageEvent &>(event);
    DataLocator *model = DataLocator::getInstance();
    const ChatMessagePtr message = e.messageData;
    if (message) {
        if (const UserPtr user = model->user()) {
            message->senderId = user->ID;
            message->senderName = user->shortname;
        }
        CallAdapter::SendChatMessage(message);
    }
    model->setTyping(false);
}

void ReceiveChatMessageCommand::execute(Event &event)
{
    auto &e = static_cast<ChatMessageEvent &>(event);
    BindableList *messages = DataLocator::getInstance()->chatMessages();
    if (!messages || !e.messageData)
        return;
    messages->addItem(vo::toVariant(e.messageData));
}

void ClearChatCommand::execute(Event &)
{
    if (BindableList *messages = DataLocator::getInstance()->chatMessages())
        messages->removeAll();
}

void ClearChatLocalCommand::execute(Event &) { CallAdapter::ClearChat(); }

void SendChatTypingCommand::execute(Event &event)
{
    CallAdapter::SendChatTyping(static_cast<ChatMessageEvent &>(event).userData);
}

void ReceiveChatTypingCommand::execute(Event &event)
{
    auto &e = static_cast<ChatMessageEvent &>(event);
    DataLocator *model = DataLocator::getInstance();
    if (!e.userData)
        return;
    const QString userId = e.userData->userId;
    const UserPtr user = model->user();
    if (user && userId == user->ID)
        return;

    QVariantMap typingUsers = model->typingUsers();
    if (ObjectTimer *old = entryTimer(typingUsers.value(userId))) {
        // Never completes now; dropping it also drops the command that listened to it.
        old->stop();
        old->deleteLater();
    }

    auto *timer = new ObjectTimer(TYPING_WINDOW_MS, 1);
    timer->object = userId;
    auto self = std::static_pointer_cast<ReceiveChatTypingCommand>(shared_from_this());
    QObject::connect(timer, &ObjectTimer::timerComplete, timer,
                     [self, timer] { self->onTimerComplete(timer); });

    QVariantMap entry;
    entry.insert(QStringLiteral("name"), e.userData->shortname);
    entry.insert(QStringLiteral("timer"), QVariant::fromValue<QObject *>(timer));
    typingUsers.insert(userId, entry);
    model->setTypingUsers(typingUsers);

    timer->start();
    recount();
}

void ReceiveChatTypingCommand::onTimerComplete(ObjectTimer *timer)
{
    DataLocator *model = DataLocator::getInstance();
    const QString userId = timer->object.toString();
    QVariantMap typingUsers = model->typingUsers();
    // Only the entry this timer belongs to runs out.
    if (entryTimer(typingUsers.value(userId)) == timer) {
        typingUsers.insert(userId, QVariant::fromValue(nullptr));
        model->setTypingUsers(typingUsers);
    }
    timer->deleteLater();
    recount();
}

void ReceiveChatTypingCommand::recount()
{
    DataLocator *model = DataLocator::getInstance();
    const QVariantMap typingUsers = model->typingUsers();
    int count = 0;
    for (auto it = typingUsers.cbegin(); it != typingUsers.cend(); ++it)
        count += isLiveEntry(it.value());
    if (count == 0) {
        model->setTypingText(QStringLiteral(""));
        return;
    }
    QString text = Lang::getConstant(QStringLiteral("chat_l__typing_number"));
    const QString placeholder = QStringLiteral("{value1}");
    const qsizetype at = text.indexOf(placeholder);
    if (at >= 0)
        text.replace(at, placeholder.size(), QString::number(count));
    model->setTypingText(text);
}
