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

#include <functional>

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
    const bool ran = it->raise(*it->type, args, &result);
    if (!ran)
        qCDebug(zvRtmpLog) << "server call refused, argument of another type:" << method;
    if (handled)
        *handled = ran;
    return result;
}

namespace {

// How a server call becomes its event. Each reads the call's first argument as its kind of
// value and dispatches the event of the given type; false refuses the call.
using Raise = bool (*)(const QString &type, const QVariantList &args, QVariant *result);

template <class>
struct MemberOf;
template <class T, class E>
struct MemberOf<T E::*>
{
    using Event = E;
    using Value = T;
};

template <class E>
bool plainEvent(const QString &type, const QVariantList &, QVariant *)
{
    E(type).dispatch();
    return true;
}

// A declared record into the event's field.
template <auto Field>
bool recordEvent(const QString &type, const QVariantList &args, QVariant *)
{
    typename MemberOf<decltype(Field)>::Value record;
    if (!recordArg(args, 0, &record))
        return false;
    typename MemberOf<decltype(Field)>::Event event(type);
    event.*Field = record;
    event.dispatch();
    return true;
}

// As recordEvent, for events that take their record in the constructor.
template <class E, class T>
bool recordArgEvent(const QString &type, const QVariantList &args, QVariant *)
{
    QSharedPointer<T> record;
    if (!recordArg(args, 0, &record))
        return false;
    E(type, record).dispatch();
    return true;
}

// A narrowed record: another type, or none, gives null.
template <auto Field>
bool narrowedEvent(const QString &type, const QVariantList &args, QVariant *)
{
    typename MemberOf<decltype(Field)>::Value record;
    narrowArg(args, 0, &record);
    typename MemberOf<decltype(Field)>::Event event(type);
    event.*Field = record;
    event.dispatch();
    return true;
}

template <auto Field>
bool stringEvent(const QString &type, const QVariantList &args, QVariant *)
{
    QString text;
    if (!stringArg(args, 0, &text))
        return false;
    typename MemberOf<decltype(Field)>::Event event(type);
    event.*Field = text;
    event.dispatch();
    return true;
}

template <auto Field>
bool intEvent(const QString &type, const QVariantList &args, QVariant *)
{
    int value = 0;
    if (!intArg(args, 0, &value))
        return false;
    typename MemberOf<decltype(Field)>::Event event(type);
    event.*Field = value;
    event.dispatch();
    return true;
}

// The flag travels in the base event's data.
bool lectorsPhotoEvent(const QString &type, const QVariantList &args, QVariant *)
{
    bool show = false;
    if (!boolArg(args, 0, &show))
        return false;
    AdminEvent event(type);
    event.data = show;
    event.dispatch();
    return true;
}

template <auto Field>
bool listEvent(const QString &type, const QVariantList &args, QVariant *)
{
    QVariantList list;
    if (!listArg(args, 0, &list))
        return false;
    typename MemberOf<decltype(Field)>::Event event(type);
    event.*Field = list;
    event.dispatch();
    return true;
}

// The status event's first text is its message, the second the room to move to.
template <bool RoomId>
bool statusEvent(const QString &type, const QVariantList &args, QVariant *)
{
    QString text;
    if (!stringArg(args, 0, &text))
        return false;
    if (RoomId)
        StatusEvent(type, QStringLiteral(""), text).dispatch();
    else
        StatusEvent(type, text).dispatch();
    return true;
}

bool raisesNothing(const QString &, const QVariantList &, QVariant *) { return true; }

bool answersZero(const QString &, const QVariantList &, QVariant *result)
{
    *result = 0;
    return true;
}

// The hosting page's callback, when the page reaches the client over a connection.
bool screenShareWindowStatus(const QString &, const QVariantList &args, QVariant *)
{
    bool running = false;
    if (!boolArg(args, 0, &running))
        return false;
    CallbackAdapter::getInstance()->onScreenShareWindowStatus(running);
    return true;
}

struct ServerCall
{
    const char *method;
    const QString &type;
    Raise raise;
};

// Every call the server makes on the client: its name, the event it raises and how its
// argument is read.
void forEachServerCall(const std::function<void(const ServerCall &)> &take)
{
    static const QString none;
    const ServerCall calls[] = {
        // Start, end and chat
        {"SetCloseStatus", StatusEvent::CLOSE_STATUS_CHANGE, statusEvent<false>},
        {"SwitchToAnotherRoom", StatusEvent::CONNECT_ANOTHER_ROOM, statusEvent<true>},
        {"onApplicationExit", ApplicationEvent::EXIT, plainEvent<ApplicationEvent>},
        {"ReceiveMessage", ChatMessageEvent::RECEIVE_MESSAGE, narrowedEvent<&ChatMessageEvent::messageData>},
        {"onClearChat", ChatMessageEvent::CLEAR_CHAT, plainEvent<ChatMessageEvent>},
        {"onUserTyping", ChatMessageEvent::TYPING_MESSAGE, recordEvent<&ChatMessageEvent::userData>},

        // Audio, video and screen capture
        {"EnableSound", SoundEvent::ENABLE, plainEvent<SoundEvent>},
        {"DisableSound", SoundEvent::DISABLE, plainEvent<SoundEvent>},
        {"PlaySound", SoundEvent::PLAY, recordEvent<&SoundEvent::soundData>},
        {"StopSound", SoundEvent::STOP, recordEvent<&SoundEvent::soundData>},
        {"EnableVideo", UserVideoEvent::ENABLE, plainEvent<UserVideoEvent>},
        {"DisableVideo", UserVideoEvent::DISABLE, plainEvent<UserVideoEvent>},
        {"PlayVideo", UserVideoEvent::PLAY, recordEvent<&UserVideoEvent::videoData>},
        {"StopVideo", UserVideoEvent::STOP, recordEvent<&UserVideoEvent::videoData>},
        {"PublishVideo", UserVideoEvent::PUBLISH, narrowedEvent<&UserVideoEvent::videoData>},
        {"AllowScreenCapture", ScreenCaptureEvent::ENABLE, plainEvent<ScreenCaptureEvent>},
        {"ForbidScreenCapture", ScreenCaptureEvent::DISABLE, plainEvent<ScreenCaptureEvent>},
        {"PublishScreenCapture", ScreenCaptureEvent::PUBLISH,
         narrowedEvent<&ScreenCaptureEvent::screenCaptureData>},
        {"PlayScreenCapture", ScreenCaptureEvent::PLAY, recordEvent<&ScreenCaptureEvent::screenCaptureData>},
        {"onScreenCaptureUpdate", ScreenCaptureEvent::UPDATE,
         recordEvent<&ScreenCaptureEvent::screenCaptureData>},
        {"StopScreenCapture", ScreenCaptureEvent::STOP, plainEvent<ScreenCaptureEvent>},

        // Whiteboard
        {"EnableDrawing", DrawingEvent::ENABLE_DRAWING, recordEvent<&DrawingEvent::userData>},
        {"DisableDrawing", DrawingEvent::DISABLE_DRAWING, recordEvent<&DrawingEvent::userData>},
        {"DrawShape", DrawingEvent::DRAW, recordEvent<&DrawingEvent::shapeVO>},
        {"UpdateShape", DrawingEvent::UPDATE, recordEvent<&DrawingEvent::shapeVO>},
        {"DeleteShape", DrawingEvent::DELETE, recordEvent<&DrawingEvent::shapeVO>},
        {"ClearDraw", DrawingEvent::CLEAR, plainEvent<DrawingEvent>},

        // Files, presentations and slides
        {"onFileAdded", ResourceEvent::ADD, recordEvent<&ResourceEvent::fileData>},
        {"onFileUpdated", ResourceEvent::UPDATE, recordEvent<&ResourceEvent::fileData>},
        {"onFileDeleted", ResourceEvent::DELETE, stringEvent<&ResourceEvent::resourceId>},
        {"onPresentationStatusChange", ResourceEvent::STATUS_CHANGE,
         intEvent<&ResourceEvent::resourceStatus>},
        {"onPresentationLoad", PresentationEvent::LOAD, recordEvent<&PresentationEvent::presentationData>},
        {"onPresentationAdd", PresentationEvent::ADD, recordEvent<&PresentationEvent::presentationData>},
        {"onPresentationClose", PresentationEvent::CLOSE, plainEvent<PresentationEvent>},
        {"onSlideJump", SlideEvent::JUMP, stringEvent<&SlideEvent::slideId>},
        {"onSlideAdd", SlideEvent::ADD, recordEvent<&SlideEvent::slideData>},
        {"onSlideDelete", SlideEvent::DELETE, stringEvent<&SlideEvent::slideId>},

        // Recording and administration
        {"onRecordStatusChange", RecordEvent::CHANGE_STATUS, recordEvent<&RecordEvent::recordInfo>},
        {"onChangeShowLectorsPhoto", AdminEvent::TOGGLE_LECTORS_PHOTO, lectorsPhotoEvent},

        // Pointer, window layout, polls and tests
        {"onTogglePointer", PointerEvent::TOGGLE, recordArgEvent<PointerEvent, PointerData>},
        {"onMovePointer", PointerEvent::MOVE, recordArgEvent<PointerEvent, PointerData>},
        {"onWindowsStateChange", WindowEvent::CHANGE_STATE, recordArgEvent<WindowEvent, WindowsStatesData>},
        {"onQuestionsLoad", PollEvent::LOAD_QUESTIONS, listEvent<&PollEvent::questions>},
        {"onQuestionOpen", PollEvent::OPEN, recordEvent<&PollEvent::question>},
        {"onQuestionClose", PollEvent::CLOSE, plainEvent<PollEvent>},
        {"onQuestionResultsShow", PollEvent::SHOW_RESULTS, listEvent<&PollEvent::questionResults>},
        {"onAnsweredUpdate", PollEvent::UPDATE_ANSWERED, stringEvent<&PollEvent::answered>},
        {"onTestChanged", TestEvent::TEST_CHANGED, recordEvent<&TestEvent::testData>},

        // Calls that raise nothing
        {"onBWCheck", none, answersZero},
        {"onBWDone", none, raisesNothing},
        {"onMetaData", none, raisesNothing},
        {"asyncErrorHandler", none, raisesNothing},
        {"onMicrophoneActivity", none, raisesNothing},
        {"onScreenShareWindowStatus", none, screenShareWindowStatus},
    };
    for (const ServerCall &call : calls)
        take(call);
}

} // namespace

void CallbackAdapter::registerCalls()
{
    forEachServerCall([this](const ServerCall &call) {
        m_calls.insert(QString::fromLatin1(call.method), Handler{call.raise, &call.type});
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

void CallbackAdapter::onUsersSync(const support::SlotMap &data, const QVariantList &changeList,
                                  const QObject *source)
{
    UsersSyncEvent(UsersSyncEvent::USERS_SYNC, data, changeList, source).dispatch();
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
            onUsersSync(so->data(), changeList, so.data());
    });
}

void CallbackAdapter::onScreenShareWindowStatus(bool running)
{
    ScreenCaptureApplicationEvent event(ScreenCaptureApplicationEvent::APPLICATION_TOGGLED);
    event.enableScreenCapture = running;
    event.dispatch();
}
