#pragma once

#include "rtmp/Client.h"
#include "support/SlotMap.h"
#include "utils/Utils.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace rtmp {
class SharedObject;
}

// The one object through which the outside reaches the client: the client object of the
// media-server connection, of "users_so" and of every stream; the target of the hosting
// page's callback; the start entry. Each notification becomes exactly one application
// event, dispatched at once. It keeps no state and changes nothing in the model.
//
// Server calls arrive through invoke() by name. Calls with declared record types refuse
// an argument of another type (nothing is raised); ReceiveMessage, PublishVideo and
// PublishScreenCapture narrow theirs (another type gives a null payload). A null record is
// passed on as null. A call missing a declared argument is refused.
class CallbackAdapter : public QObject, public rtmp::Client
{
    Q_OBJECT

public:
    static inline const QString SINGLE_INSTANCE_ERROR = QStringLiteral(
        "Only one ConnectionCallbackAdapter instance should be instantiated");

    // The instance, created on first use; lives for the run.
    static CallbackAdapter *getInstance();

    // Throws std::logic_error (SINGLE_INSTANCE_ERROR) when an instance exists already.
    CallbackAdapter();
    ~CallbackAdapter() override;

    // rtmp::Client: runs the server call of that name. *handled is false for a name the
    // adapter lacks and for a refused argument; the return value goes back to the server.
    QVariant invoke(const QString &method, const QVariantList &args, bool *handled) override;

    // Start entry: raises "AppInitialized" from the start parameters (the link's keys).
    // A null or invalid parameters value raises nothing.
    void ApplicationInit(const QVariant &parameters);
    void ApplicationInit(const std::optional<Utils::Params> &parameters);

    // The sync listener of "users_so": raises "UsersSync" with the object's whole data.
    // `source`: the shared object that reported it.
    void onUsersSync(const support::SlotMap &data, const QVariantList &changeList = {},
                     const QObject *source = nullptr);
    // Makes the adapter the client and the sync listener of a shared object.
    void attachSharedObject(rtmp::SharedObject *sharedObject);

    // The hosting page's callback.
    void onScreenShareWindowStatus(bool running);

    // Calls that raise nothing.
    int onBWCheck() { return 0; }
    void onBWDone() {}
    void onMetaData() {}
    void asyncErrorHandler() {}
    void onMicrophoneActivity() {}

private:
    struct Handler
    {
        bool (*raise)(const QString &type, const QVariantList &args, QVariant *result);
        const QString *type;
    };
    void registerCalls();

    QHash<QString, Handler> m_calls;
};
