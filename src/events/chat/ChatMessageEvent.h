#pragma once

#include "framework/Event.h"
#include "vo/Forward.h"

// A chat message sent or received, the chat cleared, or a participant typing.
class ChatMessageEvent : public Event
{
public:
    static inline const QString SEND_MESSAGE = QStringLiteral("SendMessage");
    static inline const QString RECEIVE_MESSAGE = QStringLiteral("ReceiveMessage");
    static inline const QString CLEAR_CHAT_LOCAL = QStringLiteral("ClearChatLocal");
    static inline const QString CLEAR_CHAT = QStringLiteral("ClearChat");
    static inline const QString TYPING_MESSAGE_LOCAL = QStringLiteral("TypingChatMessageLocal");
    static inline const QString TYPING_MESSAGE = QStringLiteral("TypingChatMessage");

    explicit ChatMessageEvent(const QString &type, const ChatMessagePtr &messageData = {})
        : Event(type)
        , messageData(messageData)
    {}

    ChatMessagePtr messageData;
    // The typing participant.
    SimpleUserDataPtr userData;
};
