#pragma once

#include "framework/Event.h"
#include "vo/Forward.h"

// Recording status and recorded items.
class RecordEvent : public Event
{
public:
    static inline const QString CHANGE_STATUS = QStringLiteral("ChangeRecordStatus");
    static inline const QString CHANGE_STATUS_LOCAL = QStringLiteral("ChangeRecordStatusLocal");
    static inline const QString RECORD_ITEM = QStringLiteral("RecordRecordItem");
    static inline const QString PUBLISH_RECORD = QStringLiteral("PublishRecord");

    explicit RecordEvent(const QString &type, const RecordInfoPtr &recordInfo = {})
        : Event(type)
        , recordInfo(recordInfo)
    {}

    RecordInfoPtr recordInfo;
    RecordItemPtr recordItem;
};
