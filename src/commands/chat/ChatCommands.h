#pragma once

#include "framework/Command.h"
#include "events/chat/ChatMessageEvent.h"

#include <QString>

class ObjectTimer;
class ChatMessage;

// Cuts a message from the server to what the chat shows (its text to 64 KiB, names and time
// to a line), logging what was cut; true when something was.
bool boundChatMessage(ChatMessage &message);

// "SendMessage": stamps the sender on the message and sends it; the list changes only
// when the server sends it back.
class SendChatMessageCommand : public TypedCommand<ChatMessageEvent>
{
public:
    void execute(ChatMessageEvent &event) override;
};

// "ReceiveMessage": appends the message to chatMessages (ignored before room entry has
// made the list).
class ReceiveChatMessageCommand : public TypedCommand<ChatMessageEvent>
{
public:
    void execute(ChatMessageEvent &event) override;
};

// "ClearChat": empties chatMessages in place (one reset).
class ClearChatCommand : public Command
{
public:
    void execute(Event &event) override;
};

// "ClearChatLocal": asks the server to clear the chat.
class ClearChatLocalCommand : public Command
{
public:
    void execute(Event &event) override;
};

// "TypingChatMessageLocal": tells the others that this user is typing.
class SendChatTypingCommand : public TypedCommand<ChatMessageEvent>
{
public:
    void execute(ChatMessageEvent &event) override;
};

// "TypingChatMessage": counts the sender as typing for TYPING_WINDOW_MS after this
// notice (TypingIndicator).
class ReceiveChatTypingCommand : public TypedCommand<ChatMessageEvent>
{
public:
    static constexpr int TYPING_WINDOW_MS = 10000;

    void execute(ChatMessageEvent &event) override;
};
