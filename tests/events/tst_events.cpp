/*
 * Checks event objects without a window: the text behind the listed type constants, the values a
 * freshly built event holds, and which commands run on dispatch(). The constant checks run off one
 * table, and a second set of rows pins chosen texts letter by letter. The dispatch checks use two
 * small commands that append a line to the shared g_runs list, so the order and number of runs can
 * be compared as plain strings. Because that list is global, each test that reads it clears it
 * first. The default-value tests look at null and empty separately, since QString comparison
 * treats the two as equal.
 */
#include "events/ApplicationEvent.h"
#include "events/StatusEvent.h"
#include "events/UsersSyncEvent.h"
#include "events/ZelvaneErrorEvent.h"
#include "events/admin/ActionEvent.h"
#include "events/admin/AdminEvent.h"
#include "events/admin/EmotionEvent.h"
#include "events/chat/ChatMessageEvent.h"
#include "events/chat/ManageChatEvent.h"
#include "events/custom/PointerEvent.h"
#include "events/custom/PollEvent.h"
#include "events/custom/TestEvent.h"
#include "events/custom/WindowEvent.h"
#include "events/drawing/DrawingEvent.h"
#include "events/drawing/DrawingToolEvent.h"
#include "events/drawing/VideoEvent.h"
#include "events/local/FullScreenEvent.h"
#include "events/local/SettingsEvent.h"
#include "events/media/CaptureCameraEvent.h"
#include "events/media/MediaEvent.h"
#include "events/media/RecordEvent.h"
#include "events/media/ScreenCaptureApplicationEvent.h"
#include "events/media/ScreenCaptureEvent.h"
#include "events/media/SoundEvent.h"
#include "events/media/UserVideoEvent.h"
#include "events/presentation/PresentationEvent.h"
#include "events/presentation/ResourceEvent.h"
#include "events/presentation/SlideEvent.h"

#include "vo/SoundData.h"

#include "framework/Command.h"
#include "framework/FrontController.h"

#include <QtTest>

#include <type_traits>

namespace {

// Pairs a constant's text with its source name, so that a clash can be reported by name and not
// only by the shared text.
struct Constant
{
    // Points at a string literal made by the macro below, so it stays valid for the whole run and
    // needs no owner.
    const char *name;
    QString value;
};

// Builds the name and the value from the same two tokens, so they cannot drift apart:
// C(StatusEvent, INIT) yields the name "StatusEvent::INIT" and the value StatusEvent::INIT. The
// macro is undefined right after the table to keep so short a name from leaking into the rest of
// the file.
#define C(cls, name)                                                                                         \
    Constant { #cls "::" #name, cls::name }

// Every type and state constant of every event class.
QList<Constant> allConstants()
{
    // The table is kept by hand. A constant that is added to an event class but not here is simply
    // not checked for clashes, so extend the list along with the class.
    return {
        C(ApplicationEvent, INITIALIZED),
        C(ApplicationEvent, ROOM_INITIALIZED),
        C(ApplicationEvent, EXIT),
        C(ApplicationEvent, REGISTER_USER),
        C(ApplicationEvent, START_WEBINAR),
        C(StatusEvent, STATUS),
        C(StatusEvent, SUCCESS),
        C(StatusEvent, CLOSE_STATUS_CHANGE),
        C(StatusEvent, CONNECT_ANOTHER_ROOM),
        C(StatusEvent, INIT),
        C(StatusEvent, CONNECT),
        C(StatusEvent, REJECTED),
        C(StatusEvent, CLOSED),
        C(StatusEvent, ATTEMPT_FAILED),
        C(StatusEvent, NONE),
        C(StatusEvent, FAILED),
        C(StatusEvent, RECONNECT_REQUIRED),
        C(StatusEvent, ANOTHER_USER_CONNECTED),
        C(StatusEvent, BANNED),
        C(StatusEvent, ROOM_NOT_FOUND),
        C(StatusEvent, LOGIN_FAILED),
        C(StatusEvent, MAX_PARTICIPANTS_EXCEEDED),
        C(StatusEvent, ERROR),
        C(StatusEvent, NOT_STARTED),
        C(StatusEvent, FINISHED),
        C(StatusEvent, CANCELLED),
        C(StatusEvent, NOT_FOUND),
        C(StatusEvent, NOT_ACIVATED),
        C(StatusEvent, CAMERA_LOGIN_FAILED),
        C(UsersSyncEvent, USERS_SYNC),
        C(ZelvaneErrorEvent, ERROR),
        C(ActionEvent, BAN),
        C(CaptureCameraEvent, CAPTURE_CAMERA),
        C(ChatMessageEvent, SEND_MESSAGE),
        C(ChatMessageEvent, RECEIVE_MESSAGE),
        C(ChatMessageEvent, CLEAR_CHAT_LOCAL),
        C(ChatMessageEvent, CLEAR_CHAT),
        C(ChatMessageEvent, TYPING_MESSAGE_LOCAL),
        C(ChatMessageEvent, TYPING_MESSAGE),
        C(ManageChatEvent, GET_MESSAGES),
        C(ManageChatEvent, DOWNLOAD_MESSAGES_REPORT),
        C(ManageChatEvent, UPDATE_MESSAGE_INFO),
        C(DrawingEvent, DRAW),
        C(DrawingEvent, UPDATE),
        C(DrawingEvent, DELETE),
        C(DrawingEvent, CLEAR),
        C(DrawingEvent, DRAW_LOCAL),
        C(DrawingEvent, UPDATE_LOCAL),
        C(DrawingEvent, DELETE_LOCAL),
        C(DrawingEvent, CLEAR_LOCAL),
        C(DrawingEvent, ENABLE_DRAWING),
        C(DrawingEvent, DISABLE_DRAWING),
        C(DrawingEvent, ALLOW_DRAWING),
        C(DrawingEvent, FORBID_DRAWING),
        C(DrawingToolEvent, SELECT_TOOL),
        C(VideoEvent, TIME_CHANGED),
        C(ResourceEvent, ADD),
        C(ResourceEvent, UPDATE),
        C(ResourceEvent, DELETE),
        C(ResourceEvent, STATUS_CHANGE),
        C(ResourceEvent, LOCAL_FILE_SELECTED),
        C(ResourceEvent, UPLOADED),
        C(ResourceEvent, SELECTED),
        C(ResourceEvent, DELETE_LOCAL),
        C(ResourceEvent, PARSE),
        C(ResourceEvent, SET_RIGHTS),
        C(ResourceEvent, SEARCH),
        C(ResourceEvent, ADD_RESOURCE_TO_WHITEBOARD),
        C(PresentationEvent, LOAD),
        C(PresentationEvent, ADD),
        C(PresentationEvent, CLOSE),
        C(PresentationEvent, CREATE),
        C(PresentationEvent, LOAD_LOCAL),
        C(PresentationEvent, DELETE_LOCAL),
        C(PresentationEvent, CLOSE_LOCAL),
        C(SlideEvent, JUMP),
        C(SlideEvent, ADD),
        C(SlideEvent, DELETE),
        C(SlideEvent, JUMP_LOCAL),
        C(SlideEvent, ADD_LOCAL),
        C(SlideEvent, DELETE_LOCAL),
        C(RecordEvent, CHANGE_STATUS),
        C(RecordEvent, CHANGE_STATUS_LOCAL),
        C(RecordEvent, RECORD_ITEM),
        C(RecordEvent, PUBLISH_RECORD),
        C(MediaEvent, CHANGE_BANDWIDTH),
        C(SoundEvent, PUBLISH),
        C(SoundEvent, STOP_PUBLISHING),
        C(SoundEvent, ENABLE),
        C(SoundEvent, DISABLE),
        C(SoundEvent, PLAY),
        C(SoundEvent, STOP),
        C(SoundEvent, ALLOW),
        C(SoundEvent, FORBID),
        C(UserVideoEvent, PUBLISH_LOCAL),
        C(UserVideoEvent, PUBLISH),
        C(UserVideoEvent, STOP_PUBLISHING),
        C(UserVideoEvent, ENABLE),
        C(UserVideoEvent, DISABLE),
        C(UserVideoEvent, PLAY),
        C(UserVideoEvent, STOP),
        C(UserVideoEvent, PAUSE),
        C(UserVideoEvent, RESUME),
        C(UserVideoEvent, ALLOW),
        C(UserVideoEvent, FORBID),
        C(ScreenCaptureEvent, ENABLE),
        C(ScreenCaptureEvent, DISABLE),
        C(ScreenCaptureEvent, PUBLISH),
        C(ScreenCaptureEvent, PLAY),
        C(ScreenCaptureEvent, UPDATE),
        C(ScreenCaptureEvent, STOP),
        C(ScreenCaptureEvent, PAUSE),
        C(ScreenCaptureEvent, RESUME),
        C(ScreenCaptureEvent, ALLOW),
        C(ScreenCaptureEvent, FORBID),
        C(ScreenCaptureEvent, PUBLISH_LOCAL),
        C(ScreenCaptureEvent, STOP_PUBLISHING),
        C(ScreenCaptureEvent, PAUSE_PUBLISH),
        C(ScreenCaptureEvent, RESUME_PUBLISH),
        C(ScreenCaptureEvent, UPDATE_LOCAL),
        C(ScreenCaptureApplicationEvent, APPLICATION_TOGGLED),
        C(ScreenCaptureApplicationEvent, TOGGLE_APPLICATION),
        C(AdminEvent, TOGGLE_LECTORS_PHOTO),
        C(AdminEvent, TOGGLE_LECTORS_PHOTO_LOCAL),
        C(AdminEvent, SWITCH_ROOM_LOCAL),
        C(AdminEvent, GET_ROOMS),
        C(EmotionEvent, TOGGLE_EMOTION),
        C(EmotionEvent, CLEAR_EMOTIONS),
        C(SettingsEvent, SAVE),
        C(FullScreenEvent, FULL_SCREEN),
        C(PointerEvent, TOGGLE),
        C(PointerEvent, MOVE),
        C(TestEvent, TEST_CHANGED),
        C(WindowEvent, CHANGE_STATE),
        C(PollEvent, LOAD_QUESTIONS),
        C(PollEvent, OPEN),
        C(PollEvent, CLOSE),
        C(PollEvent, SHOW_RESULTS),
        C(PollEvent, UPDATE_ANSWERED),
    };
}
#undef C

// Records which command saw which event.
QStringList g_runs;

// Runs for the type StatusEvent::STATUS. The prefix "connect:" in its log line tells its runs
// apart from those of the other command.
struct StatusRoute : Command
{
    void execute(Event &event) override
    {
        // The downcast is unchecked, so this command may be registered only for types that are
        // dispatched as a StatusEvent. The line reads prefix, type, slash, message, for example
        // "connect:status/success".
        g_runs << QStringLiteral("connect:") + event.type + u'/' + static_cast<StatusEvent &>(event).message;
    }
};
// Counterpart for the type StatusEvent::SUCCESS. It logs in the same layout with the prefix
// "room:", and the same precondition on the event's class holds for its cast.
struct SuccessRoute : Command
{
    void execute(Event &event) override
    {
        g_runs << QStringLiteral("room:") + event.type + u'/' + static_cast<StatusEvent &>(event).message;
    }
};
// Maps exactly two types. The test of unmapped types relies on this: adding a mapping here for one
// of its rows would make that row fail.
struct StatusController : FrontController
{
    StatusController()
    {
        addCommand<StatusRoute>(StatusEvent::STATUS);
        addCommand<SuccessRoute>(StatusEvent::SUCCESS);
    }
};

} // namespace

// Each private slot is run by Qt Test as a separate test. A slot with the suffix _data fills the
// table for the slot of the same name and is not a test itself.
class TestEvents : public QObject
{
    Q_OBJECT

private slots:
    // Commands are looked up by the text of the type, so two constants with one text could not be
    // told apart when an event is routed. State texts are held to the same rule because they sit
    // in the same table.
    void typeValuesAreDistinct()
    {
        // Maps a text to the name of the first constant that had it, which lets the failure
        // message name both sides of a clash.
        QHash<QString, QString> seen;
        for (const Constant &c : allConstants()) {
            const QString name = QString::fromLatin1(c.name);
            // QVERIFY2 leaves the function on failure, so only the first clash in table order is
            // reported; a second one shows up after the first is resolved.
            QVERIFY2(
                !seen.contains(c.value),
                qPrintable(QStringLiteral("%1 and %2 share \"%3\"").arg(seen.value(c.value), name, c.value)));
            // Inserted after the check, otherwise every constant would clash with itself.
            seen.insert(c.value, name);
        }
    }

    // Supplies rows of actual and expected text. The expected side is written out as a literal on
    // purpose: comparing a constant with itself would not notice an edit to its value.
    void exactValues_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        // Misspelt and easily "corrected" texts that peers match exactly.
        QTest::newRow("reconnect") << StatusEvent::RECONNECT_REQUIRED << "reconnectRequered";
        QTest::newRow("max participants")
            << StatusEvent::MAX_PARTICIPANTS_EXCEEDED << "maxParticipantsExceed";
        // Here it is the constant's identifier that lacks a letter, while the text itself is spelt
        // in full. Renaming the identifier is a local matter; changing the text is not.
        QTest::newRow("not activated") << StatusEvent::NOT_ACIVATED << "notActivated";
        QTest::newRow("whiteboard") << ResourceEvent::ADD_RESOURCE_TO_WHITEBOARD << "AddResourseToWhiteBoard";
        QTest::newRow("none state") << StatusEvent::NONE << "";
        // This row and the next cover two constants that are both called ERROR in different
        // classes. They carry different texts, so a status error and an application error are
        // routed separately.
        QTest::newRow("status error") << StatusEvent::ERROR << "statusError";
        QTest::newRow("application error") << ZelvaneErrorEvent::ERROR << "ApplicationError";
        QTest::newRow("clear shapes") << DrawingEvent::CLEAR << "ClearShape";
        QTest::newRow("typing") << ChatMessageEvent::TYPING_MESSAGE_LOCAL << "TypingChatMessageLocal";
    }
    // Runs once per row. The comparison is case-sensitive, so "ClearShape" and "clearShape" would
    // count as different.
    void exactValues()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
        // Needed besides the comparison, because a null QString compares equal to an empty one and
        // would pass the line above.
        QVERIFY(!actual.isNull());
    }

    // Pins what the constructor fills in when it gets only a type, so that receivers can read the
    // text fields without testing for null.
    void statusEventFromTypeAlone()
    {
        StatusEvent e(StatusEvent::STATUS);
        QCOMPARE(e.type, QStringLiteral("status"));
        QCOMPARE(e.message, QStringLiteral(""));
        QVERIFY(!e.message.isNull());
        // Checks the held type first: an invalid QVariant also converts to an empty string, so the
        // toString() comparison alone could not show that a string is stored.
        QCOMPARE(e.data.typeId(), QMetaType::QString);
        QCOMPARE(e.data.toString(), QStringLiteral(""));
        QVERIFY(!e.data.isNull());
        QCOMPARE(e.messageText, QStringLiteral(""));
        QVERIFY(!e.messageText.isNull());
        QCOMPARE(e.connType, QStringLiteral("rtmp"));
        QCOMPARE(e.proxyType, QStringLiteral("none"));
        // Both propagation flags are off unless something sets them.
        QVERIFY(!e.bubbles);
        QVERIFY(!e.cancelable);
    }

    // Fixes the argument order of the constructor: type, then message, then data. All three can be
    // strings, so a swapped pair would compile without complaint.
    void statusEventArguments()
    {
        // With two arguments the second one lands in message and data keeps its default.
        StatusEvent closing(StatusEvent::CLOSE_STATUS_CHANGE, QStringLiteral("reason"));
        QCOMPARE(closing.message, QStringLiteral("reason"));
        QCOMPARE(closing.data.toString(), QStringLiteral(""));

        // To pass data, the message has to be given too. NONE fills that place, so the room id
        // "room-7" ends up in data and not in message.
        StatusEvent move(StatusEvent::CONNECT_ANOTHER_ROOM, StatusEvent::NONE, QStringLiteral("room-7"));
        QCOMPARE(move.message, QStringLiteral(""));
        QCOMPARE(move.data.toString(), QStringLiteral("room-7"));
    }

    // One text serves in two roles: as the message of a STATUS event and as a type of its own.
    // Only the type may decide the route. The first dispatch has type "status" and message
    // "success" and logs "connect:status/success"; the second has type "success" and no message
    // and logs "room:success/". Matching on the message would add a third line or change the
    // order.
    void successIsTypeAndState()
    {
        g_runs.clear();
        {
            // The controller lives only for this block. The results are in g_runs, so they can be
            // compared after it is gone.
            StatusController controller;
            // The event is a temporary that ends with the statement, so the command has to run
            // inside dispatch() and must not keep a reference to the event.
            StatusEvent(StatusEvent::STATUS, StatusEvent::SUCCESS).dispatch();
            StatusEvent(StatusEvent::SUCCESS).dispatch();
        }
        QCOMPARE(g_runs,
                 (QStringList{QStringLiteral("connect:status/success"), QStringLiteral("room:success/")}));
    }

    // Separates the fields that start as null, meaning not supplied, from the two image sources,
    // which start as empty but not null.
    void applicationEventDefaults()
    {
        ApplicationEvent e(ApplicationEvent::INITIALIZED);
        QCOMPARE(e.type, QStringLiteral("AppInitialized"));
        // Walks pointers to the fields instead of copies, so the loop tests the event's own
        // members.
        for (const QString *s :
             {&e.url, &e.roomId, &e.userId, &e.themeFillColorDefault, &e.themeTextColorDefault,
              &e.themeControlsPanelBgColorDefault, &e.themeControlsPanelButtonsColorDefault})
            QVERIFY(s->isNull());
        QVERIFY(!e.isGuest);
        QVERIFY(!e.extConnect);
        // The only one of these three flags that starts as true; code that wants another transport
        // has to switch it off explicitly.
        QVERIFY(e.useRtmp);
        QCOMPARE(e.splashImageSource, QStringLiteral(""));
        QVERIFY(!e.splashImageSource.isNull());
        QCOMPARE(e.logoImageSource, QStringLiteral(""));
        QVERIFY(!e.logoImageSource.isNull());
        QVERIFY(e.registrationInfo.isNull());
        QVERIFY(e.data.isNull());
    }

    // The events built with {} get an explicitly empty second argument, which must arrive as a
    // null or empty field and not be replaced by a made-up record.
    void coreEventDefaults()
    {
        ZelvaneErrorEvent error(ZelvaneErrorEvent::ERROR);
        QVERIFY(error.text.isNull());
        QVERIFY(error.data.isNull());
        QVERIFY(ActionEvent(ActionEvent::BAN, {}).user.isNull());
        QVERIFY(UsersSyncEvent(UsersSyncEvent::USERS_SYNC, {}).usersData.isEmpty());
        QCOMPARE(CaptureCameraEvent(CaptureCameraEvent::CAPTURE_CAMERA).type,
                 QStringLiteral("CaptureCamera"));
    }

    // Goes through the remaining event classes. Record pointers start as null and lists as empty,
    // so a command has to check a pointer before following it but may loop over a list at once.
    void featureEventDefaults()
    {
        ResourceEvent resource(ResourceEvent::SEARCH);
        QVERIFY(resource.resourceId.isNull());
        QVERIFY(resource.resourceName.isNull());
        QVERIFY(resource.searchText.isNull());
        QVERIFY(resource.fileBinaryData.isNull());
        // Unlike the null names and ids around it, the resource type has a real default, so an
        // event that does not set it counts as a "File".
        QCOMPARE(resource.resourceType, QStringLiteral("File"));
        QCOMPARE(resource.resourceStatus, 0);
        QVERIFY(resource.fileData.isNull());
        QVERIFY(!resource.allowDownload);
        QVERIFY(!resource.loadPresentation);
        // The two-argument form sets the id only, which is enough for a delete.
        QCOMPARE(ResourceEvent(ResourceEvent::DELETE, QStringLiteral("f1")).resourceId, QStringLiteral("f1"));

        DrawingEvent drawing(DrawingEvent::DRAW);
        QVERIFY(drawing.shapeVO.isNull());
        QVERIFY(drawing.userData.isNull());
        QVERIFY(!drawing.loadShapeData);

        ChatMessageEvent chat(ChatMessageEvent::SEND_MESSAGE);
        QVERIFY(chat.messageData.isNull());
        QVERIFY(chat.userData.isNull());

        SlideEvent slide(SlideEvent::JUMP, QStringLiteral("s2"));
        QCOMPARE(slide.slideId, QStringLiteral("s2"));
        QVERIFY(slide.slideData.isNull());
        // Without an id the field is null, in contrast to the "s2" case just above.
        QVERIFY(SlideEvent(SlideEvent::JUMP).slideId.isNull());

        ScreenCaptureEvent capture(ScreenCaptureEvent::ALLOW);
        QVERIFY(capture.userId.isNull());
        QVERIFY(capture.screenCaptureData.isNull());

        PollEvent poll(PollEvent::OPEN);
        QVERIFY(poll.question.isNull());
        QVERIFY(poll.questions.isEmpty());
        QVERIFY(poll.answered.isNull());

        // The two trailing true arguments must not switch on bubbles or cancelable, as the checks
        // below show.
        DrawingToolEvent tool(DrawingToolEvent::SELECT_TOOL, QStringLiteral("pen"), true, true);
        QCOMPARE(tool.selectedTool, QStringLiteral("pen"));
        QVERIFY(!tool.bubbles);
        QVERIFY(!tool.cancelable);

        AdminEvent admin(AdminEvent::SWITCH_ROOM_LOCAL);
        QVERIFY(admin.usersIds.isEmpty());
        QVERIFY(admin.roomId.isNull());
        QVERIFY(!ScreenCaptureApplicationEvent(ScreenCaptureApplicationEvent::APPLICATION_TOGGLED)
                     .enableScreenCapture);
        QVERIFY(ManageChatEvent(ManageChatEvent::UPDATE_MESSAGE_INFO).message.isEmpty());
        QVERIFY(PresentationEvent(PresentationEvent::LOAD).presentationData.isNull());
        QVERIFY(PresentationEvent(PresentationEvent::LOAD).fileId.isNull());
        QVERIFY(RecordEvent(RecordEvent::CHANGE_STATUS).recordItem.isNull());
    }

    // A receiver has to ask isNull() to learn whether a setting was sent. toBool() gives false
    // both for an empty QVariant and for a stored false, so it cannot tell "not given" from "turn
    // off".
    void toggleLectorsPhotoFalseIsAValue()
    {
        AdminEvent e(AdminEvent::TOGGLE_LECTORS_PHOTO);
        QVERIFY(e.data.isNull());
        // From here on the variant holds a bool, so it is no longer null although its value is
        // false.
        e.data = false;
        QVERIFY(!e.data.isNull());
        QCOMPARE(e.data.typeId(), QMetaType::Bool);
        QCOMPARE(e.data.toBool(), false);
    }

    void mediaSubclasses()
    {
        // The class relations are checked at compile time, so a broken one stops the build and not
        // just the test run.
        static_assert(std::is_base_of_v<MediaEvent, SoundEvent>);
        static_assert(std::is_base_of_v<MediaEvent, UserVideoEvent>);
        static_assert(std::is_base_of_v<MediaEvent, ScreenCaptureEvent>);
        static_assert(std::is_base_of_v<Event, MediaEvent>);
        // Despite the similar name, this class stands outside the media branch and cannot be
        // handled through a MediaEvent pointer.
        static_assert(!std::is_base_of_v<MediaEvent, ScreenCaptureApplicationEvent>);

        SoundEvent sound(SoundEvent::PLAY);
        UserVideoEvent video(UserVideoEvent::PAUSE);
        ScreenCaptureEvent screen(ScreenCaptureEvent::PLAY);
        // The list type is spelt out because the three pointers have different types, from which
        // no common element type would be deduced.
        for (MediaEvent *e : std::initializer_list<MediaEvent *>{&sound, &video, &screen})
            QVERIFY(e->mediaData.isNull());
        QVERIFY(sound.soundData.isNull());
        QVERIFY(video.videoData.isNull());
        // Reads the type through the base class, which is the view a command gets, since execute()
        // takes an Event reference.
        QCOMPARE(static_cast<Event &>(video).type, QStringLiteral("PauseUserVideo"));
    }

    // A stream record given to a subclass stays in its own field; only the bandwidth
    // change fills mediaData.
    void mediaRecords()
    {
        const auto record = SoundDataPtr::create();
        record->allowedBandwidth = 64;
        // The record goes to soundData alone; the inherited mediaData stays null, so a reader of
        // the base field sees nothing for a play event.
        SoundEvent sound(SoundEvent::PLAY, record);
        QCOMPARE(sound.soundData, record);
        QVERIFY(sound.mediaData.isNull());

        MediaEvent change(MediaEvent::CHANGE_BANDWIDTH);
        // The pointer to the derived record converts to a base pointer that shares ownership, so
        // no copy is made.
        change.mediaData = record;
        QCOMPARE(change.mediaData->allowedBandwidth, 64);
        // Compares addresses to prove that both pointers lead to one object; equal bandwidth
        // values alone would also fit a copy.
        QCOMPARE(change.mediaData.get(), static_cast<MediaData *>(record.get()));
    }

    // The rows are types for which StatusController has no mapping.
    void unmappedTypeDoesNothing_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("room initialized") << ApplicationEvent::ROOM_INITIALIZED;
        QTest::newRow("capture camera") << CaptureCameraEvent::CAPTURE_CAMERA;
        QTest::newRow("pointer move") << PointerEvent::MOVE;
    }
    // With a live controller but no matching command, dispatch() must return false and nothing may
    // be logged.
    void unmappedTypeDoesNothing()
    {
        QFETCH(QString, type);
        g_runs.clear();
        StatusController controller;
        // A plain Event is enough, since no command is meant to run. If one of these types were
        // mapped to the commands above, their cast to StatusEvent would be invalid for this
        // object.
        Event e(type);
        QVERIFY(!e.dispatch());
        QVERIFY(g_runs.isEmpty());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file has to be
// included here because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestEvents)
#include "tst_events.moc"
