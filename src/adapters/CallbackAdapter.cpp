#include "adapters/CallbackAdapter.h"

#include "amf/Amf.h"

#include "events/ApplicationEvent.h"
#include "events/StatusEvent.h"
#include "events/UsersSyncEvent.h"
#include "events/admin/AdminEvent.h"
#include "events/chat/ChatMessageEvent.h"
#include "events/custom/PointerEvent.h"
#include "events/custom/PollEvent.h"
#include "events/custom/TestEvent.h"
#include "events/custom/WindowEvent.h"
#include "events/drawing/DrawingEvent.h"
#include "events/media/RecordEvent.h"
#include "events/media/ScreenCaptureApplicationEvent.h"
#include "events/media/ScreenCaptureEvent.h"
#include "events/media/SoundEvent.h"
#include "events/media/UserVideoEvent.h"
#include "events/presentation/PresentationEvent.h"
#include "events/presentation/ResourceEvent.h"
#include "events/presentation/SlideEvent.h"
#include "log/LogRtmp.h"
#include "rtmp/SharedObject.h"
#include "vo/Records.h"
#include "vo/poll/Question.h"
#include "vo/test/Test.h"

#include <QPointer>

#include <stdexcept>

namespace {

CallbackAdapter *s_instance = nullptr;

bool isNullValue(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return true;
    if (v.metaType().flags() & QMetaType::SharedPointerToQObject)
        return !vo::cast<VO>(v);
    return false;
}

bool isRecord(const QVariant &v)
{
    return (v.metaType().flags() & QMetaType::SharedPointerToQObject) && vo::cast<VO>(v);
}

// A declared record argument: null passes as null, another type refuses.
template <class T>
bool recordArg(const QVariantList &args, int i, QSharedPointer<T> *out)
{
    if (i >= args.size())
        return false;
    const QVariant &v = args.at(i);
    if (isNullValue(v)) {
        out->reset();
        return true;
    }
    *out = vo::cast<T>(v);
    return !out->isNull();
}

// A narrowed argument: anything not of type T gives null.
template <class T>
bool narrowArg(const QVariantList &args, int i, QSharedPointer<T> *out)
{
    if (i >= args.size())
        return false;
    *out = vo::cast<T>(args.at(i));
    return true;
}

// Declared scalars take what converts (as the server's loosely typed values do); a record,
// a list or a map is refused.
bool stringArg(const QVariantList &args, int i, QString *out)
{
    if (i >= args.size())
        return false;
    const QVariant &v = args.at(i);
    if (isNullValue(v)) {
        *out = QString();
        return true;
    }
    if (isRecord(v) || v.metaType().id() == QMetaType::QVariantList
        || v.metaType().id() == QMetaType::QVariantMap)
        return false;
    if (!v.canConvert<QString>())
        return false;
    *out = v.toString();
    return true;
}

bool intArg(const QVariantList &args, int i, int *out)
{
    if (i >= args.size())
        return false;
    const QVariant &v = args.at(i);
    if (isNullValue(v)) {
        *out = 0;
        return true;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || isRecord(v))
        return false;
    *out = std::isfinite(d) ? int(qBound(-2147483648.0, std::trunc(d), 2147483647.0)) : 0;
    return true;
}

bool boolArg(const QVariantList &args, int i, bool *out)
{
    if (i >= args.size())
        return false;
    const QVariant &v = args.at(i);
    if (v.metaType().id() != QMetaType::Bool && !isNullValue(v))
        return false;
    *out = v.toBool();
    return true;
}

// A list takes every array form that a record's list field takes.
bool listArg(const QVariantList &args, int i, QVariantList *out)
{
    if (i >= args.size())
        return false;
    const QVariant &v = args.at(i);
    if (isNullValue(v)) {
        out->clear();
        return true;
    }
    return amf::arrayItems(v, *out);
}

} // namespace

CallbackAdapter *CallbackAdapter::getInstance()
{
    if (!s_instance)
        new CallbackAdapter; // lives for the run
    return s_instance;
}

CallbackAdapter::CallbackAdapter()
{
    if (s_instance)
        throw std::logic_error(SINGLE_INSTANCE_ERROR.toStdString());
    s_instance = this;
    registerCalls();
}

CallbackAdapter::~CallbackAdapter()
{
    if (s_instance == this)
        s_instance = nullptr;
}

QVariant CallbackAdapter::invoke(const QString &method, const QVariantList &args, bool *handled)
{
    const auto it = m_calls.constFind(method);
    if (it == m_calls.constEnd()) {
        if (handled)
            *handled = false;
        qCDebug(zvRtmpLog) << "server call without a method:" << method;
        return {};
    }
    QVariant result;
    const bool ran = (*it)(args, &result);
    if (!ran)
        qCDebug(zvRtmpLog) << "server call refused, argument of another type:" << method;
    if (handled)
        *handled = ran;
    return result;
}

void CallbackAdapter::registerCalls()
{
    auto plain = [this](const QString &name, std::function<void()> raise) {
        m_calls.insert(name, [raise](const QVariantList &, QVariant *) {
            raise();
            return true;
        });
    };
    auto withRecord = [this]<class T, class E>(const QString &name, const QString &type,
                                               QSharedPointer<T> E::*field) {
        m_calls.insert(name, [type, field](const QVariantList &args, QVariant *) {
            QSharedPointer<T> record;
            if (!recordArg(args, 0, &record))
                return false;
            E event(type);
            event.*field = record;
            event.dispatch();
            return true;
        });
    };
    // As withRecord, for events that take their record in the constructor.
    auto withRecordArg = [this]<class T, class E>(const QString &name, const QString &type) {
        m_calls.insert(name, [type](const QVariantList &args, QVariant *) {
            QSharedPointer<T> record;
            if (!recordArg(args, 0, &record))
                return false;
            E(type, record).dispatch();
            return true;
        });
    };
    auto narrowed = [this]<class T, class E>(const QString &name, const QString &type,
                                             QSharedPointer<T> E::*field) {
        m_calls.insert(name, [type, field](const QVariantList &args, QVariant *) {
            QSharedPointer<T> record;
            narrowArg(args, 0, &record); // a missing argument narrows to null as well
            E event(type);
            event.*field = record;
            event.dispatch();
            return true;
        });
    };
    auto withString = [this]<class E>(const QString &name, const QString &type, QString E::*field) {
        m_calls.insert(name, [type, field](const QVariantList &args, QVariant *) {
            QString text;
            if (!stringArg(args, 0, &text))
                return false;
            E event(type);
            event.*field = text;
            event.dispatch();
            return true;
        });
    };
    auto withList = [this]<class E>(const QString &name, const QString &type, QVariantList E::*field) {
        m_calls.insert(name, [type, field](const QVariantList &args, QVariant *) {
            QVariantList list;
            if (!listArg(args, 0, &list))
                return false;
            E event(type);
            event.*field = list;
            event.dispatch();
            return true;
        });
    };
    auto none = [this](const QString &name, QVariant value = {}) {
        m_calls.insert(name, [value](const QVariantList &, QVariant *result) {
            *result = value;
            return true;
        });
    };

    // Start, end and chat
    m_calls.insert(QStringLiteral("SetCloseStatus"), [](const QVariantList &args, QVariant *) {
        QString reason;
        if (!stringArg(args, 0, &reason))
            return false;
        StatusEvent(StatusEvent::CLOSE_STATUS_CHANGE, reason).dispatch();
        return true;
    });
    m_calls.insert(QStringLiteral("SwitchToAnotherRoom"), [](const QVariantList &args, QVariant *) {
        QString roomId;
        if (!stringArg(args, 0, &roomId))
            return false;
        StatusEvent(StatusEvent::CONNECT_ANOTHER_ROOM, QStringLiteral(""), roomId).dispatch();
        return true;
    });
    plain(QStringLiteral("onApplicationExit"), [] { ApplicationEvent(ApplicationEvent::EXIT).dispatch(); });
    narrowed.operator()<ChatMessage, ChatMessageEvent>(
        QStringLiteral("ReceiveMessage"), ChatMessageEvent::RECEIVE_MESSAGE, &ChatMessageEvent::messageData);
    plain(QStringLiteral("onClearChat"), [] { ChatMessageEvent(ChatMessageEvent::CLEAR_CHAT).dispatch(); });
    withRecord.operator()<SimpleUserData, ChatMessageEvent>(
        QStringLiteral("onUserTyping"), ChatMessageEvent::TYPING_MESSAGE, &ChatMessageEvent::userData);

    // Audio, video and screen capture
    plain(QStringLiteral("EnableSound"), [] { SoundEvent(SoundEvent::ENABLE).dispatch(); });
    plain(QStringLiteral("DisableSound"), [] { SoundEvent(SoundEvent::DISABLE).dispatch(); });
    withRecord.operator()<SoundData, SoundEvent>(QStringLiteral("PlaySound"), SoundEvent::PLAY,
                                                 &SoundEvent::soundData);
    withRecord.operator()<SoundData, SoundEvent>(QStringLiteral("StopSound"), SoundEvent::STOP,
                                                 &SoundEvent::soundData);
    plain(QStringLiteral("EnableVideo"), [] { UserVideoEvent(UserVideoEvent::ENABLE).dispatch(); });
    plain(QStringLiteral("DisableVideo"), [] { UserVideoEvent(UserVideoEvent::DISABLE).dispatch(); });
    withRecord.operator()<UserVideoData, UserVideoEvent>(QStringLiteral("PlayVideo"), UserVideoEvent::PLAY,
                                                         &UserVideoEvent::videoData);
    withRecord.operator()<UserVideoData, UserVideoEvent>(QStringLiteral("StopVideo"), UserVideoEvent::STOP,
                                                         &UserVideoEvent::videoData);
    narrowed.operator()<UserVideoData, UserVideoEvent>(QStringLiteral("PublishVideo"),
                                                       UserVideoEvent::PUBLISH, &UserVideoEvent::videoData);
    plain(QStringLiteral("AllowScreenCapture"),
          [] { ScreenCaptureEvent(ScreenCaptureEvent::ENABLE).dispatch(); });
    plain(QStringLiteral("ForbidScreenCapture"),
          [] { ScreenCaptureEvent(ScreenCaptureEvent::DISABLE).dispatch(); });
    narrowed.operator()<ScreenCaptureData, ScreenCaptureEvent>(QStringLiteral("PublishScreenCapture"),
                                                               ScreenCaptureEvent::PUBLISH,
                                                               &ScreenCaptureEvent::screenCaptureData);
    withRecord.operator()<ScreenCaptureData, ScreenCaptureEvent>(QStringLiteral("PlayScreenCapture"),
                                                                 ScreenCaptureEvent::PLAY,
                                                                 &ScreenCaptureEvent::screenCaptureData);
    withRecord.operator()<ScreenCaptureData, ScreenCaptureEvent>(QStringLiteral("onScreenCaptureUpdate"),
                                                                 ScreenCaptureEvent::UPDATE,
                                                                 &ScreenCaptureEvent::screenCaptureData);
    plain(QStringLiteral("StopScreenCapture"),
          [] { ScreenCaptureEvent(ScreenCaptureEvent::STOP).dispatch(); });

    // Whiteboard
    withRecord.operator()<SimpleUserData, DrawingEvent>(
        QStringLiteral("EnableDrawing"), DrawingEvent::ENABLE_DRAWING, &DrawingEvent::userData);
    withRecord.operator()<SimpleUserData, DrawingEvent>(
        QStringLiteral("DisableDrawing"), DrawingEvent::DISABLE_DRAWING, &DrawingEvent::userData);
    withRecord.operator()<ShapeVO, DrawingEvent>(QStringLiteral("DrawShape"), DrawingEvent::DRAW,
                                                 &DrawingEvent::shapeVO);
    withRecord.operator()<ShapeVO, DrawingEvent>(QStringLiteral("UpdateShape"), DrawingEvent::UPDATE,
                                                 &DrawingEvent::shapeVO);
    withRecord.operator()<ShapeVO, DrawingEvent>(QStringLiteral("DeleteShape"), DrawingEvent::DELETE,
                                                 &DrawingEvent::shapeVO);
    plain(QStringLiteral("ClearDraw"), [] { DrawingEvent(DrawingEvent::CLEAR).dispatch(); });

    // Files, presentations and slides
    withRecord.operator()<FileData, ResourceEvent>(QStringLiteral("onFileAdded"), ResourceEvent::ADD,
                                                   &ResourceEvent::fileData);
    withRecord.operator()<FileData, ResourceEvent>(QStringLiteral("onFileUpdated"), ResourceEvent::UPDATE,
                                                   &ResourceEvent::fileData);
    withString.operator()<ResourceEvent>(QStringLiteral("onFileDeleted"), ResourceEvent::DELETE,
                                         &ResourceEvent::resourceId);
    m_calls.insert(QStringLiteral("onPresentationStatusChange"), [](const QVariantList &args, QVariant *) {
        int status = 0;
        if (!intArg(args, 0, &status))
            return false;
        ResourceEvent event(ResourceEvent::STATUS_CHANGE);
        event.resourceStatus = status;
        event.dispatch();
        return true;
    });
    withRecord.operator()<Presentation, PresentationEvent>(
        QStringLiteral("onPresentationLoad"), PresentationEvent::LOAD, &PresentationEvent::presentationData);
    withRecord.operator()<Presentation, PresentationEvent>(
        QStringLiteral("onPresentationAdd"), PresentationEvent::ADD, &PresentationEvent::presentationData);
    plain(QStringLiteral("onPresentationClose"),
          [] { PresentationEvent(PresentationEvent::CLOSE).dispatch(); });
    withString.operator()<SlideEvent>(QStringLiteral("onSlideJump"), SlideEvent::JUMP, &SlideEvent::slideId);
    withRecord.operator()<Slide, SlideEvent>(QStringLiteral("onSlideAdd"), SlideEvent::ADD,
                                             &SlideEvent::slideData);
    withString.operator()<SlideEvent>(QStringLiteral("onSlideDelete"), SlideEvent::DELETE,
                                      &SlideEvent::slideId);

    // Recording and administration
    withRecord.operator()<RecordInfo, RecordEvent>(QStringLiteral("onRecordStatusChange"),
                                                   RecordEvent::CHANGE_STATUS, &RecordEvent::recordInfo);
    m_calls.insert(QStringLiteral("onChangeShowLectorsPhoto"), [](const QVariantList &args, QVariant *) {
        bool show = false;
        if (!boolArg(args, 0, &show))
            return false;
        AdminEvent event(AdminEvent::TOGGLE_LECTORS_PHOTO);
        event.data = show;
        event.dispatch();
        return true;
    });

    // Pointer, window layout, polls and tests
    withRecordArg.operator()<PointerData, PointerEvent>(QStringLiteral("onTogglePointer"),
                                                        PointerEvent::TOGGLE);
    withRecordArg.operator()<PointerData, PointerEvent>(QStringLiteral("onMovePointer"), PointerEvent::MOVE);
    withRecordArg.operator()<WindowsStatesData, WindowEvent>(QStringLiteral("onWindowsStateChange"),
                                                             WindowEvent::CHANGE_STATE);
    withList.operator()<PollEvent>(QStringLiteral("onQuestionsLoad"), PollEvent::LOAD_QUESTIONS,
                                   &PollEvent::questions);
    withRecord.operator()<Question, PollEvent>(QStringLiteral("onQuestionOpen"), PollEvent::OPEN,
                                               &PollEvent::question);
    plain(QStringLiteral("onQuestionClose"), [] { PollEvent(PollEvent::CLOSE).dispatch(); });
    withList.operator()<PollEvent>(QStringLiteral("onQuestionResultsShow"), PollEvent::SHOW_RESULTS,
                                   &PollEvent::questionResults);
    withString.operator()<PollEvent>(QStringLiteral("onAnsweredUpdate"), PollEvent::UPDATE_ANSWERED,
                                     &PollEvent::answered);
    withRecord.operator()<Test, TestEvent>(QStringLiteral("onTestChanged"), TestEvent::TEST_CHANGED,
                                           &TestEvent::testData);

    // Calls that raise nothing
    none(QStringLiteral("onBWCheck"), 0);
    none(QStringLiteral("onBWDone"));
    none(QStringLiteral("onMetaData"));
    none(QStringLiteral("asyncErrorHandler"));
    none(QStringLiteral("onMicrophoneActivity"));

    // The hosting page's callback, when the page reaches the client over a connection.
    m_calls.insert(QStringLiteral("onScreenShareWindowStatus"), [this](const QVariantList &args, QVariant *) {
        bool running = false;
        if (!boolArg(args, 0, &running))
            return false;
        onScreenShareWindowStatus(running);
        return true;
    });
}

void CallbackAdapter::ApplicationInit(const QVariant &parameters)
{
    if (isNullValue(parameters) || !parameters.canConvert<QVariantMap>())
        return;
    const QVariantMap p = parameters.toMap();
    auto value = [&p](const char *key) -> QString {
        const QVariant v = p.value(QString::fromLatin1(key));
        return isNullValue(v) ? QString() : v.toString();
    };

    ApplicationEvent event(ApplicationEvent::INITIALIZED);
    event.url = value("url");
    event.roomId = value("roomId");
    const QString userId = value("userId");
    event.userId = userId.isNull() ? QStringLiteral("") : userId;
    const QString guest = value("isGuest");
    event.isGuest = guest == QLatin1String("1") || guest == QLatin1String("true");
    event.splashImageSource = value("splash_url");
    event.logoImageSource = value("logo_url");
    event.themeFillColorDefault = value("theme_fill_color_default");
    event.themeTextColorDefault = value("theme_text_color_default");
    event.themeControlsPanelBgColorDefault = value("theme_panel_bg_color_default");
    event.themeControlsPanelButtonsColorDefault = value("theme_panel_buttons_color_default");
    event.dispatch();
}

void CallbackAdapter::ApplicationInit(const std::optional<Utils::Params> &parameters)
{
    if (!parameters)
        return;
    QVariantMap map;
    for (auto it = parameters->constBegin(); it != parameters->constEnd(); ++it)
        map.insert(it.key(), it.value().isNull() ? QVariant() : QVariant(it.value()));
    ApplicationInit(QVariant(map));
}

void CallbackAdapter::onUsersSync(const QVariantMap &data, const QVariantList &changeList)
{
    UsersSyncEvent(UsersSyncEvent::USERS_SYNC, data, changeList).dispatch();
}

void CallbackAdapter::attachSharedObject(rtmp::SharedObject *sharedObject)
{
    if (!sharedObject)
        return;
    sharedObject->setClient(this);
    // Joined again after a reconnection: one listener only.
    disconnect(sharedObject, &rtmp::SharedObject::sync, this, nullptr);
    QPointer<rtmp::SharedObject> so(sharedObject);
    connect(sharedObject, &rtmp::SharedObject::sync, this, [this, so](const QVariantList &changeList) {
        if (so)
            onUsersSync(so->data(), changeList);
    });
}

void CallbackAdapter::onScreenShareWindowStatus(bool running)
{
    ScreenCaptureApplicationEvent event(ScreenCaptureApplicationEvent::APPLICATION_TOGGLED);
    event.enableScreenCapture = running;
    event.dispatch();
}
