/*
 * Moves chat traffic between the server and the model's chat list. Outgoing messages, clear
 * requests and typing notices go to CallAdapter; incoming ones change chatMessages or the shared
 * TypingIndicator. An incoming message or typing notice without its payload is dropped.
 */
#include "commands/chat/ChatCommands.h"

#include "Lang.h"
#include "adapters/CallAdapter.h"
#include "commands/chat/TypingIndicator.h"
#include "events/chat/ChatMessageEvent.h"
#include "model/DataLocator.h"
#include "vo/ChatMessage.h"
#include "vo/SimpleUserData.h"

void SendChatMessageCommand::execute(ChatMessageEvent &event)
{
    auto &e = event;
    DataLocator *model = DataLocator::getInstance();
    const ChatMessagePtr message = e.messageData;
    if (message) {
        // Without a local user the message still goes out, with whatever sender fields it already
        // carries.
        if (const UserPtr user = model->user()) {
            message->senderId = user->ID;
            message->senderName = user->shortname;
        }
        CallAdapter::SendChatMessage(message);
    }
    // Sending ends the local typing state, even when the event had no message.
    model->setTyping(false);
}

void ReceiveChatMessageCommand::execute(ChatMessageEvent &event)
{
    auto &e = event;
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

void SendChatTypingCommand::execute(ChatMessageEvent &event) { CallAdapter::SendChatTyping(event.userData); }

void ReceiveChatTypingCommand::execute(ChatMessageEvent &event)
{
    auto &e = event;
    if (!e.userData)
        return;
    const UserPtr user = DataLocator::getInstance()->user();
    if (user && e.userData->userId == user->ID)
        return;
    TypingIndicator *typing = TypingIndicator::instance();
    // Set before notice(), which works out the sender's expiry from the window.
    typing->setWindow(TYPING_WINDOW_MS);
    typing->notice(e.userData->userId, e.userData->shortname);
}
