#include "commands/application/InitRoomCommand.h"

#include "Lang.h"
#include "adapters/CallAdapter.h"
#include "adapters/CallbackAdapter.h"
#include "commands/chat/ChatCommands.h"
#include "events/ApplicationEvent.h"
#include "events/custom/PointerEvent.h"
#include "events/custom/PollEvent.h"
#include "events/custom/WindowEvent.h"
#include "events/media/RecordEvent.h"
#include "events/media/ScreenCaptureEvent.h"
#include "events/media/SoundEvent.h"
#include "events/media/UserVideoEvent.h"
#include "events/presentation/PresentationEvent.h"
#include "events/presentation/ResourceEvent.h"
#include "hostpage/HostPage.h"
#include "log/LogState.h"
#include "model/DataLocator.h"
#include "rtmp/SharedObject.h"
#include "vo/Records.h"
#include "vo/poll/Question.h"
#include "vo/test/Test.h"

#include <cmath>

namespace {

bool present(const QVariantMap &answer, const char *member)
{
    const QVariant v = answer.value(QString::fromLatin1(member));
    if (!v.isValid() || v.isNull())
        return false;
    if (v.metaType().flags() & QMetaType::SharedPointerToQObject)
        return !vo::cast<VO>(v).isNull();
    return true;
}

QVariantList listOf(const QVariantMap &answer, const char *member)
{
    const QVariant v = answer.value(QString::fromLatin1(member));
    return v.metaType().id() == QMetaType::QVariantList ? v.toList() : QVariantList();
}

// A number from the server cut toward zero; one beyond int's range stops at its edge
// (a plain cast of such a double is undefined).
int wholeOf(const QVariant &v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && std::isfinite(d) ? int(qBound(-2147483648.0, std::trunc(d), 2147483647.0)) : 0;
}

void applyChat(DataLocator *model, const QVariantMap &a)
{
    const QVariantList messages = listOf(a, "chatData");
    for (const QVariant &m : messages) {
        if (const ChatMessagePtr message = vo::cast<ChatMessage>(m))
            boundChatMessage(*message);
    }
    model->setChatMessages(new BindableList(messages));
}

void applyOwnUser(DataLocator *model, const QVariantMap &a)
{
    if (const UserPtr current = vo::cast<User>(a.value(QStringLiteral("currentUser"))))
        model->setUser(current);
    else
        qCWarning(zvStateLog) << "room data without the own user record; the built one stays";
}

void applyFiles(DataLocator *model, const QVariantMap &a)
{
    BindableList *files = model->files();
    if (!files) {
        model->setFiles(new BindableList);
        files = model->files();
    }
    files->disableAutoUpdate();
    files->removeAll();
    for (const QVariant &f : listOf(a, "files"))
        files->addItem(f);
    files->enableAutoUpdate();
}

void applyRoom(DataLocator *model, const QVariantMap &a)
{
    const RoomDataPtr room = vo::cast<RoomData>(a.value(QStringLiteral("roomData")));
    model->setRoomData(room);
    if (room) {
        model->setCompanyId(room->companyId);
        model->setCompanyName(room->companyName);
        model->setIsRoomFree(room->isFree);
        model->setIsRoomRecording(room->isRecording);
        model->setRoomName(room->name);
        model->setIsRoomActivated(room->roomActivated);
        model->setRoomStartTime(room->startTime);
        model->setRoomStatus(room->status);
        model->setRoomView(room->view);
    }
}

void enterConference(DataLocator *model, const QVariantMap &a)
{
    model->setCurrentTest(vo::cast<Test>(a.value(QStringLiteral("currentTest"))));
    model->setShowLectorsPhoto(a.value(QStringLiteral("showLectorsPhoto")).toBool());
    model->setCurrentState(QStringLiteral("ConferenceState"));
}

void dispatchRecordingPollsAndWindows(const QVariantMap &a)
{
    if (present(a, "recordInfo"))
        RecordEvent(RecordEvent::CHANGE_STATUS, vo::cast<RecordInfo>(a.value(QStringLiteral("recordInfo"))))
            .dispatch();
    if (present(a, "questions")) {
        PollEvent polls(PollEvent::LOAD_QUESTIONS);
        polls.questions = listOf(a, "questions");
        polls.dispatch();
    }
    WindowEvent(WindowEvent::CHANGE_STATE,
                vo::cast<WindowsStatesData>(a.value(QStringLiteral("windowsStatesData"))))
        .dispatch();
}

void setHostPageTitle(DataLocator *model)
{
    if (hostpage::HostPage::available()) {
        const UserPtr user = model->user();
        const QString title = Lang::getConstant(QStringLiteral("window_title_webinar"))
            + QStringLiteral(" \"") + model->roomName() + QStringLiteral("\" - ")
            + (user ? user->shortname : QString());
        hostpage::HostPage::current()->call(QStringLiteral("SetTitle"), {title});
    }
}

void dispatchPresentationStatusAndPoll(const QVariantMap &a)
{
    ResourceEvent status(ResourceEvent::STATUS_CHANGE);
    status.resourceStatus = wholeOf(a.value(QStringLiteral("presentationStatus")));
    status.dispatch();
    if (present(a, "currentQuestion"))
        PollEvent(PollEvent::OPEN, vo::cast<Question>(a.value(QStringLiteral("currentQuestion")))).dispatch();
    if (present(a, "currentQuestionAnswers")) {
        PollEvent results(PollEvent::SHOW_RESULTS);
        results.questionResults = listOf(a, "currentQuestionAnswers");
        results.dispatch();
    }
}

void dispatchPresentationPointerAndScreen(const QVariantMap &a)
{
    PresentationEvent(PresentationEvent::LOAD,
                      vo::cast<Presentation>(a.value(QStringLiteral("currentPresentation"))))
        .dispatch();
    PointerEvent(PointerEvent::TOGGLE, vo::cast<PointerData>(a.value(QStringLiteral("pointerData"))))
        .dispatch();
    if (present(a, "screenCaptureData"))
        ScreenCaptureEvent(ScreenCaptureEvent::PLAY,
                           vo::cast<ScreenCaptureData>(a.value(QStringLiteral("screenCaptureData"))))
            .dispatch();
}

void playAnnouncedStreams(const QVariantMap &a)
{
    for (const QVariant &s : listOf(a, "audioStreams"))
        SoundEvent(SoundEvent::PLAY, vo::cast<SoundData>(s)).dispatch();
    for (const QVariant &s : listOf(a, "videoStreams"))
        UserVideoEvent(UserVideoEvent::PLAY, vo::cast<UserVideoData>(s)).dispatch();
}

} // namespace

void InitRoomCommand::execute(Event &)
{
    DataLocator *model = DataLocator::getInstance();
    const ConnectionPtr connection = model->connection();
    if (!connection)
        return;

    // The same object is handed out again while it lives: keep the model's holder then.
    rtmp::SharedObject *so = rtmp::SharedObject::getRemote(QStringLiteral("users_so"), connection.data(),
                                                           false);
    if (model->users_so().data() != so)
        model->setUsers_so(QSharedPointer<rtmp::SharedObject>(so, &QObject::deleteLater));
    CallbackAdapter::getInstance()->attachSharedObject(so);
    so->connect(connection.data());

    auto self = shared_from_this();
    CallAdapter::GetInitData([self](const QVariant &answer) { applyRoomData(answer); });
}

void InitRoomCommand::applyRoomData(const QVariant &result)
{
    if (result.metaType().id() != QMetaType::QVariantMap) {
        qCWarning(zvStateLog) << "room data answer is no object";
        return;
    }
    const QVariantMap a = result.toMap();
    DataLocator *model = DataLocator::getInstance();

    applyChat(model, a);
    applyOwnUser(model, a);
    applyFiles(model, a);
    applyRoom(model, a);
    enterConference(model, a);
    dispatchRecordingPollsAndWindows(a);
    setHostPageTitle(model);
    dispatchPresentationStatusAndPoll(a);
    dispatchPresentationPointerAndScreen(a);
    playAnnouncedStreams(a);
    model->setAppInitialized(true);
    ApplicationEvent(ApplicationEvent::ROOM_INITIALIZED).dispatch();
}
