#pragma once

#include "framework/Command.h"
#include "events/StatusEvent.h"

#include <QString>

class StatusEvent;
namespace portal {
class Answer;
}

// The connection state machine: one object per "status" event. It asks the portal where
// the media server is (GetServerData), connects over RTMP and falls back to RTMPT,
// announces success, polls GetServerInfo while connected, and turns every outcome into
// the model's status text and application state.
class ConnectCommand : public TypedCommand<StatusEvent>
{
public:
    void execute(StatusEvent &event) override;

    // One server-info poll (what each tick of the model's connectionTimer runs).
    static void pollServerInfo();

    // Status code of the connection -> message of the "status" event it becomes.
    static QString messageForCode(const QString &code);

    // The wait before the next retry after a final failure, in ms, and whether one waits.
    static int nextRetryDelay();
    static bool retryPending();

private:
    void requestServerData();
    void onServerData(const portal::Answer &answer);
    void applyServerData(const portal::Answer &answer);
    void actOnStatus(const QString &status);
    void nextAttempt(const StatusEvent &event);
    void onSuccess();
    void onClosed();
    void onFailed();
    static void retryLater();
    void switchToReserveServer();
    void onServerInfo(const portal::Answer &answer);

    // Dispatches the server's close reason as the last step of "closed" and "failed".
    void applyCloseReason();
    static void stopTimer(bool detach);
    static void hostCall(const QString &function);
    static void setText(const char *key);
    static void dispatchStatus(const QString &message, const QString &messageText = QString());
    static bool participantHasNoCamera();
};
