#include "commands/application/ConnectCommand.h"

#include "Lang.h"
#include "adapters/CallAdapter.h"
#include "adapters/CallbackAdapter.h"
#include "adapters/PortalService.h"
#include "capture/Capture.h"
#include "commands/chat/ObjectTimer.h"
#include "commands/application/SettingsStore.h"
#include "events/StatusEvent.h"
#include "events/media/CaptureCameraEvent.h"
#include "hostpage/HostPage.h"
#include "log/LogState.h"
#include "model/DataLocator.h"
#include "vo/User.h"

#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <limits>

namespace {

// Set while the close reason is being handled: a reason that leads back into "closed" or
// "failed" (the reasons "closed" and "failed" themselves) is not dispatched again from
// there, which would never end.
bool s_applyingCloseReason = false;

bool isOpen(const ConnectionPtr &c) { return c && c->connected(); }

// The room id comes from the link: as one encoded path segment it can neither change the
// application nor add a query or a fragment to the address.
QString roomSegment(const QString &roomId) { return QString::fromLatin1(QUrl::toPercentEncoding(roomId)); }

// The wait before the next retry after a final failure: it doubles from the first to the
// last, and a success starts it over.
constexpr int kFirstRetryDelayMs = 1000;
constexpr int kLastRetryDelayMs = 30000;
int s_retryDelayMs = kFirstRetryDelayMs;
QPointer<ObjectTimer> s_retryTimer;

void cancelRetry()
{
    if (s_retryTimer) {
        s_retryTimer->stop();
        s_retryTimer->deleteLater();
    }
    s_retryTimer.clear();
}

// Held at the ends of int rather than wrapped, as every number the portal sends.
int secondsToMs(int seconds)
{
    return int(std::clamp<qint64>(qint64(seconds) * 1000, std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()));
}

} // namespace

QString ConnectCommand::messageForCode(const QString &code)
{
    if (code == QLatin1String("NetConnection.Connect.Success"))
        return StatusEvent::SUCCESS;
    if (code == QLatin1String("NetConnection.Connect.Rejected"))
        return StatusEvent::REJECTED;
    if (code == QLatin1String("NetConnection.Connect.Closed"))
        return StatusEvent::CLOSED;
    if (code == QLatin1String("NetConnection.Connect.Failed"))
        return StatusEvent::ATTEMPT_FAILED;
    return StatusEvent::NONE;
}

void ConnectCommand::execute(StatusEvent &event)
{
    auto *status = &event;
    DataLocator *model = DataLocator::getInstance();
    const QString &m = status->message;
    qCDebug(zvStateLog) << "message" << m << status->connType;

    if (m == StatusEvent::INIT) {
        cancelRetry();
        requestServerData();
    } else if (m == StatusEvent::CONNECT || m == StatusEvent::ATTEMPT_FAILED) {
        nextAttempt(*status);
    } else if (m == StatusEvent::SUCCESS) {
        onSuccess();
    } else if (m == StatusEvent::RECONNECT_REQUIRED) {
        model->setCloseStatus(QStringLiteral(""));
        model->setReconnectServer(true);
        setText("app_l__status_connecting");
        model->setCurrentState(QStringLiteral("ConnectingState"));
        cancelRetry();
        requestServerData();
    } else if (m == StatusEvent::CLOSED) {
        onClosed();
    } else if (m == StatusEvent::FAILED) {
        onFailed();
    } else if (m == StatusEvent::ANOTHER_USER_CONNECTED) {
        stopTimer(false);
        model->setCurrentState(QStringLiteral(""));
        setText("app_l__status_another_user_connected");
        hostCall(QStringLiteral("onWebinarDisconnected"));
    } else if (m == StatusEvent::BANNED) {
        model->setCurrentState(QStringLiteral(""));
        if (!status->messageText.isEmpty())
            model->setStatusText(status->messageText);
        else
            setText("app_l__status_banned");
        hostCall(QStringLiteral("onWebinarDisconnected"));
    } else if (m == StatusEvent::ROOM_NOT_FOUND || m == StatusEvent::LOGIN_FAILED) {
        model->setCurrentState(QStringLiteral(""));
        setText("app_l__status_not_found");
    } else if (m == StatusEvent::MAX_PARTICIPANTS_EXCEEDED) {
        model->setCurrentState(QStringLiteral(""));
        setText("app_l__status_max_participants_exceed");
    } else if (m == StatusEvent::ERROR) {
        setText("app_l__status_error");
    }
    // Every other message ("rejected", "", "statusNotStarted", ...) does nothing.
}

// ---- GetServerData

void ConnectCommand::requestServerData()
{
    const UserPtr user = DataLocator::getInstance()->user();
    http::FormFields fields = portal::userRoomFields();
    fields.append({QStringLiteral("is_guest"), http::formBool(user && user->isGuest)});
    auto self = std::static_pointer_cast<ConnectCommand>(shared_from_this());
    portal::post(
        portal::GET_SERVER_DATA, fields, [self](const portal::Answer &answer) { self->onServerData(answer); },
        [self](const http::Fault &fault) {
            DataLocator::getInstance()->setStatusText(portal::faultWithDetails(fault));
            stopTimer(false);
        });
}

void ConnectCommand::onServerData(const portal::Answer &answer)
{
    DataLocator *model = DataLocator::getInstance();
    const ConnectionPtr connection = model->connection();
    if (isOpen(connection)) {
        if (model->location()->rtmpUrl != answer.text(QStringLiteral("rtmp_host"))) {
            // The room moved to another media server while we are connected.
            model->setReconnectServer(true);
            connection->close();
            CallAdapter::ReloadPage();
        }
        return; // same host: nothing of the answer is applied
    }

    const QString error = answer.text(QStringLiteral("error"));
    if (error == QLatin1String("unauthorized")) {
        setText("app_l__status_user_not_found");
        return;
    }
    if (error != QLatin1String("none")) {
        setText("app_l__status_not_found");
        return;
    }
    applyServerData(answer);
    actOnStatus(answer.text(QStringLiteral("status")));
}

void ConnectCommand::applyServerData(const portal::Answer &a)
{
    DataLocator *model = DataLocator::getInstance();
    const LocationPtr location = model->location();
    const UserPtr user = model->user();

    location->rtmpUrl = a.text(QStringLiteral("rtmp_host"));
    location->rtmpPort = a.text(QStringLiteral("rtmp_port"));
    location->rtmptPort = a.text(QStringLiteral("rtmpt_port"));

    model->setCaptureCameraImages(a.flag(QStringLiteral("use_camera_capture")));
    model->setLoginWithCameraOnly(model->captureCameraImages()
                                  && a.flag(QStringLiteral("login_with_camera_only")));
    model->setCaptureCameraInterval(secondsToMs(a.number(QStringLiteral("capture_rate"))));

    const bool isManager = a.flag(QStringLiteral("is_manager"));
    user->roles = a.text(QStringLiteral("roles")).split(QLatin1Char(','));
    const QString id = a.text(QStringLiteral("id"));
    if (user->ID != id && isManager) {
        user->lectorID = user->ID;
        user->ID = id;
    }

    model->setAllowSwitchToReserveServer(a.flag(QStringLiteral("allow_reserve_server")));

    model->setSlidesCacheTimeStart(a.number(QStringLiteral("cache_time_start")));
    model->setSlidesCacheTimeEnd(a.number(QStringLiteral("cache_time_end")));
    model->setSlidesToCache(a.number(QStringLiteral("cache_depth")));
    if (model->slidesCacheTimeEnd() == 0)
        model->setCachePresentationImages(false);

    model->setMaxBandwidth(a.number(QStringLiteral("max_bandwidth")));

    if (isManager) {
        const portal::Element config = a.element(QStringLiteral("config"));
        const portal::Element links = config.firstChildElement(QStringLiteral("windows_links"));
        if (!config.isNull() && !links.isNull()) {
            QVariantMap menus = model->windowsMenus();
            for (const portal::Element &link :
                 portal::Answer::children(links, QStringLiteral("windows_link"))) {
                const QString window = link.attribute(QStringLiteral("window"));
                QVariantList entries = menus.value(window).toList();
                entries.append(QVariantMap{{QStringLiteral("label"), link.attribute(QStringLiteral("name"))},
                                           {QStringLiteral("event"), QStringLiteral("openUrl")},
                                           {QStringLiteral("url"), link.attribute(QStringLiteral("link"))}});
                menus.insert(window, entries);
            }
            model->setWindowsMenus(menus);
        }
    }

    // Camera choices the bandwidth limit allows; the two lists stay entry for entry.
    QStringList modes = DataLocator::ALL_CAM_MODES;
    QStringList bws = DataLocator::ALL_CAM_BW;
    const int drop = model->maxBandwidth() < 1000 ? 2 : model->maxBandwidth() < 2000 ? 1 : 0;
    for (int i = 0; i < drop; ++i) {
        modes.removeLast();
        bws.removeLast();
    }
    model->setCamModes(modes);
    model->setCamBWArray(bws);

    SettingsStore::loadBandwidthSettings(model, model->userSettings_so());

    user->setIsManager(isManager);
}

void ConnectCommand::actOnStatus(const QString &status)
{
    DataLocator *model = DataLocator::getInstance();
    const UserPtr user = model->user();
    if (status == StatusEvent::SUCCESS) {
        if (user->isGuest && !model->extConnect()) {
            model->setCurrentState(QStringLiteral("LoginState"));
        } else if (model->loginWithCameraOnly() && participantHasNoCamera()) {
            dispatchStatus(StatusEvent::BANNED,
                           Lang::getConstant(QStringLiteral("app_l__status_disallow_without_camera")));
        } else {
            dispatchStatus(StatusEvent::CONNECT);
        }
    } else if (status == StatusEvent::NOT_STARTED) {
        setText("app_l__status_not_started");
        model->setCurrentState(user->isManager() ? QStringLiteral("activationState") : QStringLiteral(""));
    } else if (status == StatusEvent::FINISHED) {
        model->setCurrentState(QStringLiteral(""));
        setText("app_l__status_finished");
    } else if (status == StatusEvent::CANCELLED) {
        model->setCurrentState(QStringLiteral(""));
        setText("app_l__status_cancelled");
    } else if (status == StatusEvent::NOT_FOUND) {
        model->setCurrentState(QStringLiteral(""));
        setText("app_l__status_user_not_found");
    } else if (status == StatusEvent::BANNED) {
        model->setCurrentState(QStringLiteral(""));
        setText("app_l__status_banned");
    } else {
        if (status == StatusEvent::ROOM_NOT_FOUND || status == StatusEvent::LOGIN_FAILED) {
            model->setCurrentState(QStringLiteral(""));
            setText("app_l__status_not_found");
        }
        dispatchStatus(status);
    }
}

// The model's cam is opened only when publishing, so it says nothing on a first entry:
// the participant has no camera when no camera is open and the device offers none.
bool ConnectCommand::participantHasNoCamera()
{
    if (DataLocator::getInstance()->cam())
        return false;
    capture::Devices *devices = capture::Devices::instance();
    return !devices || !devices->cameraSupported() || devices->cameraNames().isEmpty();
}

// ---- The transport ladder

void ConnectCommand::nextAttempt(const StatusEvent &event)
{
    DataLocator *model = DataLocator::getInstance();
    setText("app_l__status_connecting");
    if (event.connType == QLatin1String("rtmpt")) {
        dispatchStatus(StatusEvent::FAILED);
        return;
    }

    // The previous connection is dropped, not closed; its later reports are ignored.
    ConnectionPtr connection(new Connection, &QObject::deleteLater);
    const ConnectionPtr previous = model->connection();
    if (previous)
        QObject::disconnect(previous.data(), nullptr, CallbackAdapter::getInstance(), nullptr);
    model->setConnection(connection);

    Connection *raw = connection.data();
    QObject::connect(raw, &rtmp::RtmpConnection::netStatus, CallbackAdapter::getInstance(),
                     [raw](const QString &code, const QVariantMap &) {
                         DataLocator *m = DataLocator::getInstance();
                         const ConnectionPtr current = m->connection();
                         if (current.data() != raw)
                             return;
                         StatusEvent status(StatusEvent::STATUS, messageForCode(code));
                         status.connType = current->connType;
                         status.proxyType = current->proxyType();
                         qCDebug(zvStateLog) << "connection" << code << current->connType;
                         status.dispatch();
                     });
    QObject::connect(raw, &rtmp::RtmpConnection::securityError, CallbackAdapter::getInstance(),
                     [raw](const QString &) {
                         if (DataLocator::getInstance()->connection().data() == raw)
                             DataLocator::getInstance()->setStatusText(
                                 Lang::getConstant(QStringLiteral("Security error")));
                     });

    const LocationPtr location = model->location();
    const UserPtr user = model->user();
    QString url;
    if (event.connType == QLatin1String("rtmpViaProxy")) {
        connection->connType = QStringLiteral("rtmpt");
        connection->setProxyType(QStringLiteral("HTTP"));
        url = QStringLiteral("rtmpt://") + location->rtmpUrl + QLatin1Char(':') + location->rtmptPort
            + QStringLiteral("/zelvane/") + roomSegment(user->roomID);
    } else {
        connection->connType = QStringLiteral("rtmpViaProxy");
        connection->setProxyType(QStringLiteral("CONNECT"));
        url = QStringLiteral("rtmp://") + location->rtmpUrl + QLatin1Char(':') + location->rtmpPort
            + QStringLiteral("/zelvane/") + roomSegment(user->roomID);
    }
    connection->setClient(CallbackAdapter::getInstance());
    connection->connect(url, {vo::toVariant(user), location->httpUrl});
}

// ---- Connected, closed, failed

void ConnectCommand::onSuccess()
{
    DataLocator *model = DataLocator::getInstance();
    setText("app_l__status_connected");
    model->setWasConnected(true);
    cancelRetry();
    s_retryDelayMs = kFirstRetryDelayMs;

    stopTimer(true);
    auto *timer = new QTimer;
    timer->setInterval(DataLocator::TIMER_INTERVAL);
    timer->setSingleShot(false);
    QObject::connect(timer, &QTimer::timeout, timer, &ConnectCommand::pollServerInfo);
    model->setConnectionTimer(timer);
    timer->start();

    StatusEvent(StatusEvent::SUCCESS).dispatch();
    if (model->captureCameraImages())
        CaptureCameraEvent(CaptureCameraEvent::CAPTURE_CAMERA).dispatch();
    hostCall(QStringLiteral("onWebinarConnected"));
}

void ConnectCommand::onClosed()
{
    DataLocator *model = DataLocator::getInstance();
    setText("app_l__status_disconnected");
    model->setCurrentState(QStringLiteral(""));
    stopTimer(true);
    if (model->wasConnected())
        hostCall(QStringLiteral("onWebinarDropped"));
    hostCall(QStringLiteral("onWebinarDisconnected"));
    applyCloseReason();
}

void ConnectCommand::onFailed()
{
    DataLocator *model = DataLocator::getInstance();
    stopTimer(false);
    if (model->reconnectServer() || model->wasConnected()) {
        retryLater();
    } else {
        model->setCurrentState(QStringLiteral("InaccessibleState"));
        setText("app_l__status_inaccessible");
        hostCall(QStringLiteral("onWebinarDisconnected"));
        if (model->user()->isManager())
            switchToReserveServer();
    }
    model->setWasConnected(false);
    applyCloseReason();
}

// A server that stays unreachable is asked again after a growing wait, not at once: the
// literal machine would cycle through the portal and both transports as fast as they fail.
void ConnectCommand::retryLater()
{
    if (s_retryTimer)
        return; // one retry waits already
    const int delay = s_retryDelayMs;
    s_retryDelayMs = std::min(s_retryDelayMs * 2, kLastRetryDelayMs);
    qCDebug(zvStateLog) << "retry in" << delay << "ms";
    auto *timer = new ObjectTimer(delay, 1, CallbackAdapter::getInstance());
    QObject::connect(timer, &ObjectTimer::timerComplete, timer, [timer] {
        if (s_retryTimer != timer)
            return;
        s_retryTimer.clear();
        timer->deleteLater();
        std::make_shared<ConnectCommand>()->requestServerData();
    });
    s_retryTimer = timer;
    timer->start();
}

int ConnectCommand::nextRetryDelay() { return s_retryDelayMs; }

bool ConnectCommand::retryPending() { return !s_retryTimer.isNull(); }

void ConnectCommand::applyCloseReason()
{
    const QString reason = DataLocator::getInstance()->closeStatus();
    if (reason.isEmpty() || s_applyingCloseReason)
        return;
    s_applyingCloseReason = true;
    dispatchStatus(reason);
    s_applyingCloseReason = false;
}

void ConnectCommand::switchToReserveServer()
{
    DataLocator *model = DataLocator::getInstance();
    if (!model->allowSwitchToReserveServer())
        return;
    setText("app_msg__server_swithing");
    const UserPtr user = model->user();
    const http::FormFields fields{
        {QStringLiteral("user_id"), user->ID},
        {QStringLiteral("room_id"), user->roomID},
    };
    auto self = std::static_pointer_cast<ConnectCommand>(shared_from_this());
    portal::post(
        portal::SWITCH_SERVER, fields,
        [self](const portal::Answer &answer) {
            if (answer.ok())
                self->requestServerData();
            else
                DataLocator::getInstance()->setStatusText(answer.text(QStringLiteral("error_string")));
        },
        [self](const http::Fault &fault) {
            DataLocator::getInstance()->setStatusText(portal::faultWithDetails(fault));
            stopTimer(false);
        });
}

// ---- The server-info poll

void ConnectCommand::pollServerInfo()
{
    auto self = std::make_shared<ConnectCommand>();
    const UserPtr user = DataLocator::getInstance()->user();
    portal::post(
        portal::GET_SERVER_INFO, {{QStringLiteral("room_id"), user ? user->roomID : QString()}},
        [self](const portal::Answer &answer) { self->onServerInfo(answer); },
        [self](const http::Fault &fault) {
            DataLocator::getInstance()->setStatusText(portal::faultWithDetails(fault));
            stopTimer(false);
        });
}

void ConnectCommand::onServerInfo(const portal::Answer &answer)
{
    DataLocator *model = DataLocator::getInstance();
    const ConnectionPtr connection = model->connection();
    const bool otherHost = isOpen(connection)
        && model->location()->rtmpUrl != answer.text(QStringLiteral("rtmp_host"));
    if (answer.text(QStringLiteral("status")) != StatusEvent::SUCCESS || otherHost) {
        model->setReconnectServer(true);
        if (isOpen(connection))
            connection->close();
        CallAdapter::ReloadPage();
    }
}

// ---- Helpers

void ConnectCommand::stopTimer(bool detach)
{
    DataLocator *model = DataLocator::getInstance();
    QTimer *timer = model->connectionTimer();
    if (!timer)
        return;
    if (detach)
        QObject::disconnect(timer, &QTimer::timeout, nullptr, nullptr);
    timer->stop();
    model->setConnectionTimer(nullptr);
}

void ConnectCommand::hostCall(const QString &function)
{
    if (DataLocator::getInstance()->extConnect())
        hostpage::HostPage::callIfAvailable(function);
}

void ConnectCommand::setText(const char *key)
{
    DataLocator::getInstance()->setStatusText(Lang::getConstant(QString::fromLatin1(key)));
}

void ConnectCommand::dispatchStatus(const QString &message, const QString &messageText)
{
    StatusEvent status(StatusEvent::STATUS, message);
    if (!messageText.isNull())
        status.messageText = messageText;
    status.dispatch();
}
