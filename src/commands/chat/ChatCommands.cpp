/*
 * Moves chat lines and typing notices between the model and the server. The outgoing commands hand
 * their data to CallAdapter and leave the message list alone, while the incoming ones change the
 * model. A received message is cut to size before it joins chatMessages, and notices from other
 * users go to the shared TypingIndicator, which does the counting and the timing.
 */
#include "commands/chat/ChatCommands.h"

#include "Lang.h"
#include "adapters/CallAdapter.h"
#include "commands/chat/TypingIndicator.h"
#include "events/chat/ChatMessageEvent.h"
#include "log/LogState.h"
#include "model/DataLocator.h"
#include "utils/TextBudget.h"
#include "vo/ChatMessage.h"
#include "vo/SimpleUserData.h"

bool boundChatMessage(ChatMessage &message)
{
    QStringList cuts;
    // The old length is read first because cut() shortens the text in place; a text within its
    // limit adds nothing to the log line.
    const auto bound = [&cuts](QString &text, qsizetype limit, const QString &mark, const char *what) {
        const qsizetype was = text.size();
        if (textbudget::cut(text, limit, mark))
            cuts << QStringLiteral("%1 %2 -> %3").arg(QLatin1String(what)).arg(was).arg(text.size());
    };
    bound(message.text, textbudget::kMessageChars, textbudget::kTextCutMark, "text");
    bound(message.senderName, textbudget::kNameChars, textbudget::kNameCutMark, "sender name");
    bound(message.recipientName, textbudget::kNameChars, textbudget::kNameCutMark, "recipient name");
    bound(message.time, textbudget::kTimeChars, textbudget::kNameCutMark, "time");
    if (cuts.isEmpty())
        return false;
    // The ids stay whole in the message; they are shortened here only to keep the log line small.
    qCWarning(zvStateLog).noquote() << "chat message" << QStringView(message.ID).left(64) << "from"
                                    << QStringView(message.senderId).left(64)
                                    << "cut (characters):" << cuts.join(QStringLiteral(", "));
    return true;
}

void SendChatMessageCommand::execute(ChatMessageEvent &event)
{
    auto &e = event;
    DataLocator *model = DataLocator::getInstance();
    const ChatMessagePtr message = e.messageData;
    if (message) {
        if (const UserPtr user = model->user()) {
            // Replaces whatever sender the event carried. Without a user in the model the message
            // goes out with the sender fields it came with.
            message->senderId = user->ID;
            message->senderName = user->shortname;
        }
        CallAdapter::SendChatMessage(message);
    }
    // Runs even when the event had no message.
    model->setTyping(false);
}

void ReceiveChatMessageCommand::execute(ChatMessageEvent &event)
{
    auto &e = event;
    BindableList *messages = DataLocator::getInstance()->chatMessages();
    if (!messages || !e.messageData)
        return;
    // Must come before addItem(), so that whoever watches the list first sees the message already
    // cut.
    boundChatMessage(*e.messageData);
    messages->addItem(vo::toVariant(e.messageData));
}

void ClearChatCommand::execute(Event &)
{
    if (BindableList *messages = DataLocator::getInstance()->chatMessages())
        messages->removeAll();
}

void ClearChatLocalCommand::execute(Event &) { CallAdapter::ClearChat(); }

void SendChatTypingCommand::execute(ChatMessageEvent &event) { CallAdapter::SendChatTyping(event.userData); }

void ReceiveChatTypingCommand::execute(ChatMessageEvent &event)
{
    auto &e = event;
    if (!e.userData)
        return;
    const UserPtr user = DataLocator::getInstance()->user();
    // The user's own notice is skipped, so the count covers other people only.
    if (user && e.userData->userId == user->ID)
        return;
    TypingIndicator *typing = TypingIndicator::instance();
    typing->setWindow(TYPING_WINDOW_MS);
    typing->notice(e.userData->userId, e.userData->shortname);
}
