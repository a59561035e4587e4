#pragma once

#include "framework/Command.h"
#include "events/chat/ManageChatEvent.h"

// The three chat-management requests to the portal. Each command stays alive until its
// answer or fault has arrived; a fault becomes the status text, a refusal changes nothing.

// "manageChatGetMessages": the room's messages for moderation into chatMessagesAdminList,
// each marked `online` when users_so has a slot for its user_id.
class GetChatMessagesCommand : public Command
{
public:
    void execute(Event &event) override;
};

// "updateChatMessageInfo": stores one message's flags and comment.
class UpdateChatMessageCommand : public TypedCommand<ManageChatEvent>
{
public:
    void execute(ManageChatEvent &event) override;
};

// "downloadChatMessagesReport": asks for an export and opens the report address it names.
class DownloadChatMessagesReportCommand : public Command
{
public:
    void execute(Event &event) override;
};
