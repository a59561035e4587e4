#pragma once

#include "framework/Event.h"

#include <QVariantMap>

// A manager's work on the stored chat transcript.
class ManageChatEvent : public Event
{
public:
    static inline const QString GET_MESSAGES = QStringLiteral("manageChatGetMessages");
    static inline const QString DOWNLOAD_MESSAGES_REPORT = QStringLiteral("downloadChatMessagesReport");
    static inline const QString UPDATE_MESSAGE_INFO = QStringLiteral("updateChatMessageInfo");

    explicit ManageChatEvent(const QString &type)
        : Event(type)
    {}

    // Flags of one message: id, marked, important, answered, comment.
    QVariantMap message;
};
