#pragma once

#include "framework/Command.h"
#include "events/media/RecordEvent.h"

#include <QStringList>

namespace store {
class LocalStore;
}

// Recording: the room's record status, the own requests to change it, recorded items and
// the publication of a finished record. Routed by RecordController with RecordEvent's types.

// "ChangeRecordStatus": the server's record status. Opens the room's record store when
// this participant records, keeps the status and restarts the own streams on "recording"
// and "stopped" (microphone, then camera; a running screen share is asked to stop).
class SetRecordStatusCommand : public TypedCommand<RecordEvent>
{
public:
    void execute(RecordEvent &event) override;
};

// "ChangeRecordStatusLocal": sends a record status with the recording layout's size
// ("record.SetRecordStatus"); "deleted" first clears the local record stores.
class SetRecordStatusLocalCommand : public TypedCommand<RecordEvent>
{
public:
    void execute(RecordEvent &event) override;
};

// "RecordRecordItem": sends one recorded item ("record.RecordItem").
class RecordRecordItemCommand : public TypedCommand<RecordEvent>
{
public:
    void execute(RecordEvent &event) override;
};

// "PublishRecord": sends the record's pictures to the portal one at a time (SaveImage),
// following the progress, then asks the server to publish ("record.PublishMediaFiles").
class PublishRecordCommand : public Command
{
public:
    void execute(Event &event) override;

    // The name of the room's main record store and of one of its picture stores.
    static QString mainStoreName(const QString &roomId);
    static QString pictureStoreName(const QString &roomId, const QString &picture);

private:
    void SaveImageToServer(int index);
    void onImageSent();
    void onImageSentFault();

    QStringList m_names;
    QString m_roomId;
    int m_sent = 0;
};
