// Each server call raises its one event with its payload; narrowing and refusing of
// arguments of another type; the start entry; the single instance.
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
#include "framework/Command.h"
#include "framework/Dispatcher.h"
#include "vo/Records.h"
#include "vo/poll/Question.h"
#include "vo/test/Test.h"

#include <QtTest>

#include <functional>
#include <stdexcept>

using Check = std::function<bool(Event &)>;
// Needed so that a Check can be a column of the test tables and be fetched again by type.
Q_DECLARE_METATYPE(Check)

namespace {

// What one test observed: the event types in the order they were raised, and whether each payload
// passed the current check.
struct Seen
{
    QStringList types;
    // Starts true and is only ever lowered, so one bad payload among several events is not hidden
    // by a later good one. It also stays true when no event came, so tests compare the types as
    // well.
    bool payloadOk = true;
    // Left empty when only the event type matters; the command then skips the payload test.
    Check check;
};
// Global because the dispatcher is given only the command class. The tests hold no command
// instance they could question, so command and test meet here.
Seen g_seen;

// Stands in for the application's real commands and turns a raised event into an entry in g_seen.
// The tests read g_seen straight after the call without waiting, so they rely on the command
// running during the dispatch.
class RecordingCommand : public Command
{
public:
    void execute(Event &event) override
    {
        g_seen.types.append(event.type);
        // The type is recorded before the check runs, so a wrong payload still shows which event
        // carried it.
        if (g_seen.check && !g_seen.check(event))
            g_seen.payloadOk = false;
    }
};

// Wraps a predicate on a concrete event class as a Check on the base class, so rows for different
// event classes fit in one column. The template argument is written out at each use, since a
// lambda gives the compiler nothing to deduce it from.
template <class E>
Check payload(std::function<bool(E &)> f)
{
    return [f](Event &e) {
        // The cast gives null when the event is of another class. The check then fails instead of
        // reading fields that are not there, so a right type string on a wrong event class does
        // not pass.
        auto *typed = dynamic_cast<E *>(&e);
        return typed && f(*typed);
    };
}

// Packs a record into a QVariant, the form in which invoke() takes its arguments. The auto
// parameter lets one helper serve the pointers to different record classes.
QVariant v(const auto &record) { return vo::toVariant(record); }

} // namespace

// allTypes must name each event a test here expects or wants to rule out. An event whose type is
// missing from it has no recording command and would go unseen, so a row that expects silence
// would pass without proving anything.
class TestCallbackAdapter : public QObject
{
    Q_OBJECT

    const QStringList allTypes{"closeStatusChange",
                               "connectAnotherRoom",
                               "Exit",
                               "ReceiveMessage",
                               "ClearChat",
                               "TypingChatMessage",
                               "EnableSound",
                               "DisableSound",
                               "PlaySound",
                               "StopSound",
                               "EnableUserVideo",
                               "DisableUserVideo",
                               "PlayUserVideo",
                               "StopUserVideo",
                               "PublishUserVideo",
                               "EnableScreenCapture",
                               "DisableScreenCapture",
                               "PublishScreenCapture",
                               "PlayScreenCapture",
                               "UpdateScreenCapture",
                               "StopScreenCapture",
                               "EnableDrawing",
                               "DisableDrawing",
                               "DrawShape",
                               "UpdateShape",
                               "DeleteShape",
                               "ClearShape",
                               "FilesAdd",
                               "FilesUpdate",
                               "FileDelete",
                               "ResourceStatusChange",
                               "LoadPresentation",
                               "AddPresentation",
                               "ClosePresentation",
                               "Jump",
                               "AddSlide",
                               "DeleteSlide",
                               "ChangeRecordStatus",
                               "toggleLectorsPhoto",
                               "TogglePointer",
                               "MovePointer",
                               "ChangeState",
                               "loadPolls",
                               "openPoll",
                               "closePoll",
                               "showPollResults",
                               "updatePollAnswered",
                               "TestAssigned",
                               "UsersSync",
                               "AppInitialized",
                               "ScreenCaptureApplicationToggled"};

private slots:
    // Registration happens once for the whole run. The init() slot clears only what was recorded
    // and leaves the commands in place.
    void initTestCase()
    {
        for (const QString &t : allTypes)
            Dispatcher::instance().addCommand<RecordingCommand>(t);
    }

    // QtTest calls this before each slot and before each data row, so types, verdict and check
    // never carry over from one row to the next.
    void init() { g_seen = Seen(); }

    // The adapter is created through getInstance() first, so the direct construction that follows
    // is the second one and has to throw.
    void singleInstance()
    {
        CallbackAdapter *a = CallbackAdapter::getInstance();
        QCOMPARE(CallbackAdapter::getInstance(), a);
        try {
            CallbackAdapter second;
            QFAIL("a second adapter was constructed");
        } catch (const std::logic_error &e) {
            // The message is compared word for word, including the name ConnectionCallbackAdapter,
            // so rewording it in the adapter breaks this test.
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("Only one ConnectionCallbackAdapter instance should be instantiated"));
        }
        // The failed construction must leave the registered instance as it was, neither replaced
        // nor cleared.
        QCOMPARE(CallbackAdapter::getInstance(), a);
    }

    // Each row names a server call, its arguments, the event type it should raise and a payload
    // check. Two reactions to an argument of the wrong type are told apart: some calls still raise
    // their event with a null payload (narrows), others raise nothing (refuses).
    void serverCall_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QString>("raised"); // "" = nothing
        QTest::addColumn<Check>("check");

        // One record of each kind serves the whole table, as the right argument in some rows and
        // the wrong one in others. The variants and lambdas in the rows hold shared pointers, so
        // the records outlive this function.
        auto chat = ChatMessagePtr::create();
        chat->text = "hi";
        auto sound = SoundDataPtr::create();
        auto video = UserVideoDataPtr::create();
        auto screen = ScreenCaptureDataPtr::create();
        auto simple = SimpleUserDataPtr::create();
        auto svg = SVGVOPtr::create();
        auto file = FileDataPtr::create();
        auto pres = PresentationPtr::create();
        auto slide = SlidePtr::create();
        auto rec = RecordInfoPtr::create();
        auto pointer = PointerDataPtr::create();
        auto layout = WindowsStatesDataPtr::create();
        auto question = QuestionPtr::create();
        auto test = TestPtr::create();
        // An empty std::function, which the recording command treats as no check. Rows using it
        // test only which event is raised, or that none is.
        const Check any;

        QTest::newRow("SetCloseStatus")
            << "SetCloseStatus" << QVariantList{"statusBanned"} << "closeStatusChange"
            << payload<StatusEvent>([](StatusEvent &e) { return e.message == "statusBanned"; });
        // The room id travels in data and the message stays empty, unlike SetCloseStatus above,
        // which puts its text into message.
        QTest::newRow("SwitchToAnotherRoom")
            << "SwitchToAnotherRoom" << QVariantList{"r2"} << "connectAnotherRoom"
            << payload<StatusEvent>(
                   [](StatusEvent &e) { return e.message == "" && e.data.toString() == "r2"; });
        QTest::newRow("onApplicationExit") << "onApplicationExit" << QVariantList{} << "Exit" << any;
        // Shared pointers compare by address, so the event must carry the very record that was
        // passed in, not an equal copy.
        QTest::newRow("ReceiveMessage")
            << "ReceiveMessage" << QVariantList{v(chat)} << "ReceiveMessage"
            << payload<ChatMessageEvent>([chat](ChatMessageEvent &e) { return e.messageData == chat; });
        // A sound record is no chat message, yet the event is still raised, with null messageData.
        // Handlers of ReceiveMessage therefore have to expect null.
        QTest::newRow("ReceiveMessage narrows")
            << "ReceiveMessage" << QVariantList{v(sound)} << "ReceiveMessage"
            << payload<ChatMessageEvent>([](ChatMessageEvent &e) { return e.messageData.isNull(); });
        QTest::newRow("ReceiveMessage narrows a text")
            << "ReceiveMessage" << QVariantList{"text"} << "ReceiveMessage"
            << payload<ChatMessageEvent>([](ChatMessageEvent &e) { return e.messageData.isNull(); });
        QTest::newRow("onClearChat") << "onClearChat" << QVariantList{} << "ClearChat" << any;
        QTest::newRow("onUserTyping")
            << "onUserTyping" << QVariantList{v(simple)} << "TypingChatMessage"
            << payload<ChatMessageEvent>([simple](ChatMessageEvent &e) { return e.userData == simple; });
        // The opposite reaction to the one in ReceiveMessage: a record of the wrong class stops
        // the event altogether.
        QTest::newRow("onUserTyping refuses") << "onUserTyping" << QVariantList{v(chat)} << "" << any;
        QTest::newRow("EnableSound") << "EnableSound" << QVariantList{} << "EnableSound" << any;
        QTest::newRow("DisableSound") << "DisableSound" << QVariantList{} << "DisableSound" << any;
        QTest::newRow("PlaySound") << "PlaySound" << QVariantList{v(sound)} << "PlaySound"
                                   << payload<SoundEvent>(
                                          [sound](SoundEvent &e) { return e.soundData == sound; });
        // An explicit null counts as a valid sound argument and reaches the event as a null
        // pointer. Leaving the argument out is refused two rows further on, so null and missing
        // are not the same.
        QTest::newRow("PlaySound null passes")
            << "PlaySound" << QVariantList{QVariant::fromValue(nullptr)} << "PlaySound"
            << payload<SoundEvent>([](SoundEvent &e) { return e.soundData.isNull(); });
        QTest::newRow("PlaySound refuses video") << "PlaySound" << QVariantList{v(video)} << "" << any;
        QTest::newRow("PlaySound refuses missing") << "PlaySound" << QVariantList{} << "" << any;
        QTest::newRow("StopSound") << "StopSound" << QVariantList{v(sound)} << "StopSound" << any;
        // For video the event name gains the word User: EnableVideo raises EnableUserVideo. The
        // two names have to be kept apart when a row is added.
        QTest::newRow("EnableVideo") << "EnableVideo" << QVariantList{} << "EnableUserVideo" << any;
        QTest::newRow("DisableVideo") << "DisableVideo" << QVariantList{} << "DisableUserVideo" << any;
        QTest::newRow("PlayVideo") << "PlayVideo" << QVariantList{v(video)} << "PlayUserVideo"
                                   << payload<UserVideoEvent>(
                                          [video](UserVideoEvent &e) { return e.videoData == video; });
        QTest::newRow("PlayVideo refuses screen") << "PlayVideo" << QVariantList{v(screen)} << "" << any;
        QTest::newRow("StopVideo") << "StopVideo" << QVariantList{v(video)} << "StopUserVideo" << any;
        QTest::newRow("PublishVideo")
            << "PublishVideo" << QVariantList{v(video)} << "PublishUserVideo"
            << payload<UserVideoEvent>([video](UserVideoEvent &e) { return e.videoData == video; });
        // PublishVideo lets through, as null, the same screen record that PlayVideo refuses. The
        // choice between the two reactions is made per call, not per record class.
        QTest::newRow("PublishVideo narrows screen")
            << "PublishVideo" << QVariantList{v(screen)} << "PublishUserVideo"
            << payload<UserVideoEvent>([](UserVideoEvent &e) { return e.videoData.isNull(); });
        // Allow and Forbid on the server side become Enable and Disable in the events.
        QTest::newRow("AllowScreenCapture")
            << "AllowScreenCapture" << QVariantList{} << "EnableScreenCapture" << any;
        QTest::newRow("ForbidScreenCapture")
            << "ForbidScreenCapture" << QVariantList{} << "DisableScreenCapture" << any;
        QTest::newRow("PublishScreenCapture")
            << "PublishScreenCapture" << QVariantList{v(screen)} << "PublishScreenCapture"
            << payload<ScreenCaptureEvent>(
                   [screen](ScreenCaptureEvent &e) { return e.screenCaptureData == screen; });
        QTest::newRow("PublishScreenCapture narrows")
            << "PublishScreenCapture" << QVariantList{v(video)} << "PublishScreenCapture"
            << payload<ScreenCaptureEvent>(
                   [](ScreenCaptureEvent &e) { return e.screenCaptureData.isNull(); });
        QTest::newRow("PlayScreenCapture")
            << "PlayScreenCapture" << QVariantList{v(screen)} << "PlayScreenCapture" << any;
        QTest::newRow("onScreenCaptureUpdate")
            << "onScreenCaptureUpdate" << QVariantList{v(screen)} << "UpdateScreenCapture" << any;
        QTest::newRow("onScreenCaptureUpdate refuses")
            << "onScreenCaptureUpdate" << QVariantList{v(sound)} << "" << any;
        QTest::newRow("StopScreenCapture")
            << "StopScreenCapture" << QVariantList{} << "StopScreenCapture" << any;
        QTest::newRow("EnableDrawing")
            << "EnableDrawing" << QVariantList{v(simple)} << "EnableDrawing"
            << payload<DrawingEvent>([simple](DrawingEvent &e) { return e.userData == simple; });
        QTest::newRow("DisableDrawing")
            << "DisableDrawing" << QVariantList{v(simple)} << "DisableDrawing" << any;
        // The argument is an SVGVO while the event's field is shapeVO, so a derived shape has to
        // be accepted and must stay the same object.
        QTest::newRow("DrawShape subtype")
            << "DrawShape" << QVariantList{v(svg)} << "DrawShape"
            << payload<DrawingEvent>([svg](DrawingEvent &e) { return e.shapeVO == svg; });
        QTest::newRow("DrawShape refuses") << "DrawShape" << QVariantList{v(file)} << "" << any;
        QTest::newRow("UpdateShape") << "UpdateShape" << QVariantList{v(svg)} << "UpdateShape" << any;
        QTest::newRow("DeleteShape") << "DeleteShape" << QVariantList{v(svg)} << "DeleteShape" << any;
        // The call speaks of the drawing and the event of shapes: ClearDraw raises ClearShape.
        QTest::newRow("ClearDraw") << "ClearDraw" << QVariantList{} << "ClearShape" << any;
        QTest::newRow("onFileAdded") << "onFileAdded" << QVariantList{v(file)} << "FilesAdd"
                                     << payload<ResourceEvent>(
                                            [file](ResourceEvent &e) { return e.fileData == file; });
        QTest::newRow("onFileUpdated") << "onFileUpdated" << QVariantList{v(file)} << "FilesUpdate" << any;
        QTest::newRow("onFileDeleted")
            << "onFileDeleted" << QVariantList{"f7"} << "FileDelete"
            << payload<ResourceEvent>([](ResourceEvent &e) { return e.resourceId == "f7"; });
        // This call expects an id as text. A whole file record is not turned into a string, so
        // nothing is raised.
        QTest::newRow("onFileDeleted refuses record")
            << "onFileDeleted" << QVariantList{v(file)} << "" << any;
        // The number is passed through as it is: 3 in the call gives resourceStatus 3 in the
        // event.
        QTest::newRow("onPresentationStatusChange")
            << "onPresentationStatusChange" << QVariantList{3} << "ResourceStatusChange"
            << payload<ResourceEvent>([](ResourceEvent &e) { return e.resourceStatus == 3; });
        QTest::newRow("onPresentationLoad")
            << "onPresentationLoad" << QVariantList{v(pres)} << "LoadPresentation"
            << payload<PresentationEvent>(
                   [pres](PresentationEvent &e) { return e.presentationData == pres; });
        QTest::newRow("onPresentationAdd")
            << "onPresentationAdd" << QVariantList{v(pres)} << "AddPresentation" << any;
        QTest::newRow("onPresentationClose")
            << "onPresentationClose" << QVariantList{} << "ClosePresentation" << any;
        QTest::newRow("onSlideJump") << "onSlideJump" << QVariantList{"s2"} << "Jump"
                                     << payload<SlideEvent>([](SlideEvent &e) { return e.slideId == "s2"; });
        QTest::newRow("onSlideAdd") << "onSlideAdd" << QVariantList{v(slide)} << "AddSlide"
                                    << payload<SlideEvent>(
                                           [slide](SlideEvent &e) { return e.slideData == slide; });
        QTest::newRow("onSlideDelete") << "onSlideDelete" << QVariantList{"s3"} << "DeleteSlide" << any;
        QTest::newRow("onRecordStatusChange")
            << "onRecordStatusChange" << QVariantList{v(rec)} << "ChangeRecordStatus"
            << payload<RecordEvent>([rec](RecordEvent &e) { return e.recordInfo == rec; });
        // Tested with false because that is the value most easily confused with no value at all.
        QTest::newRow("onChangeShowLectorsPhoto false")
            << "onChangeShowLectorsPhoto" << QVariantList{false} << "toggleLectorsPhoto"
            << payload<AdminEvent>([](AdminEvent &e) {
                   // An invalid QVariant also converts to false, so the type is checked first to
                   // show that a real bool arrived.
                   return e.data.metaType().id() == QMetaType::Bool && !e.data.toBool();
               });
        QTest::newRow("onTogglePointer")
            << "onTogglePointer" << QVariantList{v(pointer)} << "TogglePointer"
            << payload<PointerEvent>([pointer](PointerEvent &e) { return e.pointerData == pointer; });
        QTest::newRow("onMovePointer") << "onMovePointer" << QVariantList{v(pointer)} << "MovePointer" << any;
        QTest::newRow("onWindowsStateChange")
            << "onWindowsStateChange" << QVariantList{v(layout)} << "ChangeState"
            << payload<WindowEvent>([layout](WindowEvent &e) { return e.statesData == layout; });
        // The explicit QVariant keeps the inner list as a single argument. Without it the braces
        // could be taken as a copy of that list, and the question itself would become the
        // argument.
        QTest::newRow("onQuestionsLoad")
            << "onQuestionsLoad" << QVariantList{QVariant(QVariantList{v(question)})} << "loadPolls"
            << payload<PollEvent>([](PollEvent &e) { return e.questions.size() == 1; });
        // Every array form that a record's list field takes: AMF0's ECMA array with index
        // keys, an AMF3 array with associative members, a vector of objects.
        QTest::newRow("onQuestionsLoad ECMA array")
            << "onQuestionsLoad"
            << QVariantList{QVariant::fromValue(
                   amf::EcmaArray{{}, {{"0", v(question)}, {"1", v(question)}, {"length", 2}}})}
            << "loadPolls" << payload<PollEvent>([](PollEvent &e) { return e.questions.size() == 2; });
        // Only the positional entry counts: one question plus a "note" member gives a list of one.
        // The row above works the same way, where the keys 0, 1 and length give two questions, not
        // three.
        QTest::newRow("onQuestionsLoad mixed array")
            << "onQuestionsLoad"
            << QVariantList{QVariant::fromValue(amf::EcmaArray{{v(question)}, {{"note", "x"}}})}
            << "loadPolls" << payload<PollEvent>([question](PollEvent &e) {
                   // The size alone would not show which entry survived, so the remaining one is
                   // cast back and compared with the original record.
                   return e.questions.size() == 1 && vo::cast<Question>(e.questions.at(0)) == question;
               });
        QTest::newRow("onQuestionsLoad vector")
            << "onQuestionsLoad"
            << QVariantList{QVariant::fromValue(
                   amf::Vector{amf::Vector::Object, false, "Question", {v(question)}})}
            << "loadPolls" << payload<PollEvent>([](PollEvent &e) { return e.questions.size() == 1; });
        // A vector of plain integers has to work too, not just one of records: 1, 2, 3 arrives as
        // a list of three results.
        QTest::newRow("onQuestionResultsShow int vector")
            << "onQuestionResultsShow"
            << QVariantList{QVariant::fromValue(amf::Vector{amf::Vector::Int, false, {}, {1, 2, 3}})}
            << "showPollResults"
            << payload<PollEvent>([](PollEvent &e) { return e.questionResults.size() == 3; });
        // A plain map is refused even though its key "0" looks like an index. Only the array types
        // are read as lists, so an ordinary object is not mistaken for one.
        QTest::newRow("onQuestionsLoad refuses map")
            << "onQuestionsLoad" << QVariantList{QVariant(QVariantMap{{"0", 1}})} << "" << any;
        QTest::newRow("onQuestionOpen")
            << "onQuestionOpen" << QVariantList{v(question)} << "openPoll"
            << payload<PollEvent>([question](PollEvent &e) { return e.question == question; });
        QTest::newRow("onQuestionClose") << "onQuestionClose" << QVariantList{} << "closePoll" << any;
        QTest::newRow("onQuestionResultsShow")
            << "onQuestionResultsShow" << QVariantList{QVariant(QVariantList{1, 2})} << "showPollResults"
            << payload<PollEvent>([](PollEvent &e) { return e.questionResults.size() == 2; });
        QTest::newRow("onAnsweredUpdate")
            << "onAnsweredUpdate" << QVariantList{"5"} << "updatePollAnswered"
            << payload<PollEvent>([](PollEvent &e) { return e.answered == "5"; });
        QTest::newRow("onTestChanged")
            << "onTestChanged" << QVariantList{v(test)} << "TestAssigned"
            << payload<TestEvent>([test](TestEvent &e) { return e.testData == test; });
        // A question is a different record class from a test, so the event is withheld instead of
        // announcing a null test.
        QTest::newRow("onTestChanged refuses") << "onTestChanged" << QVariantList{v(question)} << "" << any;
        // This row and the three after it cover calls that raise no event whatever their arguments
        // are here: two numbers, a map, a text or a bool.
        QTest::newRow("onBWDone") << "onBWDone" << QVariantList{1, 2} << "" << any;
        QTest::newRow("onMetaData") << "onMetaData" << QVariantList{QVariantMap{{"duration", 1}}} << ""
                                    << any;
        QTest::newRow("asyncErrorHandler") << "asyncErrorHandler" << QVariantList{"e"} << "" << any;
        QTest::newRow("onMicrophoneActivity") << "onMicrophoneActivity" << QVariantList{true} << "" << any;
    }

    // Runs one row through invoke(), the entry that finds a handler by the name of the call, and
    // then compares what the recording command saw.
    void serverCall()
    {
        QFETCH(QString, call);
        QFETCH(QVariantList, args);
        QFETCH(QString, raised);
        QFETCH(Check, check);
        // Has to be set before invoke(), since the recording command applies it while the event is
        // being dispatched.
        g_seen.check = check;
        // Starts false, so a true found afterwards must have been written by invoke().
        bool handled = false;
        CallbackAdapter::getInstance()->invoke(call, args, &handled);
        // With nothing to be raised, only silence is required. The handled flag is not looked at,
        // so a refused argument and a call that is accepted without an event both fit.
        if (raised.isEmpty()) {
            QVERIFY(g_seen.types.isEmpty());
        } else {
            QVERIFY(handled);
            // Comparing the whole list demands exactly one event: a second one, or the same one
            // twice, fails the row.
            QCOMPARE(g_seen.types, QStringList{raised});
            QVERIFY(g_seen.payloadOk);
        }
    }

    // This call answers its caller instead of raising an event, so the returned value is what is
    // tested. Its two arguments have no effect on the expected zero.
    void bandwidthCheckAnswersZero()
    {
        bool handled = false;
        const QVariant r = CallbackAdapter::getInstance()->invoke("onBWCheck", {1, "x"}, &handled);
        QVERIFY(handled);
        QCOMPARE(r.toInt(), 0);
        // An invalid QVariant also gives 0 from toInt(), so this line is what tells a real zero
        // from no answer.
        QVERIFY(r.isValid());
        QVERIFY(g_seen.types.isEmpty());
    }

    void unknownCallIsNotHandled()
    {
        // Starts true, the reverse of serverCall, so the test passes only if invoke() actively
        // sets it to false.
        bool handled = true;
        CallbackAdapter::getInstance()->invoke("noSuchCall", {}, &handled);
        QVERIFY(!handled);
        QVERIFY(g_seen.types.isEmpty());
    }

    // Calls onUsersSync() directly instead of going through invoke(), and expects the complete map
    // in a single event.
    void usersSyncCarriesTheWholeData()
    {
        auto u = UserPtr::create();
        const QVariantMap data{{"u1", v(u)}};
        // Capturing by reference is enough because the check runs during the call below, while
        // data still exists, and init() drops it before the next slot.
        g_seen.check = payload<UsersSyncEvent>([&](UsersSyncEvent &e) { return e.usersData == data; });
        CallbackAdapter::getInstance()->onUsersSync(data);
        QCOMPARE(g_seen.types, QStringList{"UsersSync"});
        QVERIFY(g_seen.payloadOk);
    }

    // Also a direct call. The flag is tested with true, so an event whose field was merely left
    // false would fail.
    void screenShareWindowStatus()
    {
        g_seen.check = payload<ScreenCaptureApplicationEvent>(
            [](ScreenCaptureApplicationEvent &e) { return e.enableScreenCapture; });
        CallbackAdapter::getInstance()->onScreenShareWindowStatus(true);
        QCOMPARE(g_seen.types, QStringList{"ScreenCaptureApplicationToggled"});
        QVERIFY(g_seen.payloadOk);
    }

    // Each row is a start link, whether it should raise AppInitialized, and a check on the
    // resulting fields. The part before the question mark plays no role in the checks.
    void applicationInit_data()
    {
        QTest::addColumn<QString>("link"); // parsed by ParseUrl
        QTest::addColumn<bool>("raised");
        QTest::addColumn<Check>("check");
        QTest::newRow("three keys") << "x?url=http%3A%2F%2Fh%3A1&roomId=r&userId=u" << true
                                    << payload<ApplicationEvent>([](ApplicationEvent &e) {
                                           return e.url == "http://h:1" && e.roomId == "r" && e.userId == "u"
                                               && !e.isGuest && !e.extConnect && e.useRtmp
                                               && e.splashImageSource.isNull() && e.logoImageSource.isNull()
                                               && e.themeFillColorDefault.isNull()
                                               && e.themeTextColorDefault.isNull()
                                               && e.themeControlsPanelBgColorDefault.isNull()
                                               && e.themeControlsPanelButtonsColorDefault.isNull();
                                       });
        // An absent userId has to become an empty string that is not null. The branding fields
        // differ here, since they stay null when their keys are absent.
        QTest::newRow("no userId") << "x?roomId=r" << true
                                   << payload<ApplicationEvent>([](ApplicationEvent &e) {
                                          return e.userId == "" && !e.userId.isNull();
                                      });
        // A key without an equals sign must end up the same as an absent one.
        QTest::newRow("userId without value")
            << "x?userId" << true << payload<ApplicationEvent>([](ApplicationEvent &e) {
                   return e.userId == "" && !e.userId.isNull();
               });
        // This row and the next three mark out what counts as a guest: "1" and "true" do, "TRUE"
        // and "yes" do not. The comparison is case-sensitive and takes no other word from these
        // rows as true.
        QTest::newRow("isGuest 1") << "x?isGuest=1" << true
                                   << payload<ApplicationEvent>(
                                          [](ApplicationEvent &e) { return e.isGuest; });
        QTest::newRow("isGuest true")
            << "x?isGuest=true" << true
            << payload<ApplicationEvent>([](ApplicationEvent &e) { return e.isGuest; });
        QTest::newRow("isGuest TRUE")
            << "x?isGuest=TRUE" << true
            << payload<ApplicationEvent>([](ApplicationEvent &e) { return !e.isGuest; });
        QTest::newRow("isGuest yes") << "x?isGuest=yes" << true
                                     << payload<ApplicationEvent>(
                                            [](ApplicationEvent &e) { return !e.isGuest; });
        // The colours are passed on as they were written: 0x10 stays the text 0x10 and is not
        // turned into 16. Reading it as a number is left to whoever uses the event.
        QTest::newRow("branding") << "x?splash_url=s&logo_url=l&theme_fill_color_default=255"
                                     "&theme_text_color_default=0x10&theme_panel_bg_color_default=1"
                                     "&theme_panel_buttons_color_default=2"
                                  << true << payload<ApplicationEvent>([](ApplicationEvent &e) {
                                         return e.splashImageSource == "s" && e.logoImageSource == "l"
                                             && e.themeFillColorDefault == "255"
                                             && e.themeTextColorDefault == "0x10"
                                             && e.themeControlsPanelBgColorDefault == "1"
                                             && e.themeControlsPanelButtonsColorDefault == "2";
                                     });
        // A link without a question mark has no parameters to start from, so no event is raised
        // and the empty check is never called.
        QTest::newRow("no query") << "zelvane-link-without-query" << false << Check();
    }

    void applicationInit()
    {
        QFETCH(QString, link);
        QFETCH(bool, raised);
        QFETCH(Check, check);
        g_seen.check = check;
        // Uses the real parser instead of a hand-made map, so parser and adapter are tested
        // together and have to agree on what a link without a query looks like.
        CallbackAdapter::getInstance()->ApplicationInit(Utils::ParseUrl(link));
        QCOMPARE(g_seen.types, raised ? QStringList{"AppInitialized"} : QStringList{});
        // Says something only together with the line above, because payloadOk also stays true when
        // no event was raised.
        QVERIFY(g_seen.payloadOk);
    }

    // Covers two forms of nothing: a QVariant with no value, and a valid one that holds a null
    // pointer. A test for validity alone would let the second through.
    void applicationInitNullParameters()
    {
        CallbackAdapter::getInstance()->ApplicationInit(QVariant());
        CallbackAdapter::getInstance()->ApplicationInit(QVariant::fromValue(nullptr));
        // One check at the end is enough for both calls, since recorded types add up within a
        // slot.
        QVERIFY(g_seen.types.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCallbackAdapter)
#include "tst_callbackadapter.moc"
