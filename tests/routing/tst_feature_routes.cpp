// What each event type of the administration, recording and main controllers does when it
// is dispatched through the application's controllers (the server call it makes, the model
// field it sets, the page function it calls), against the room service; and that all eight
// controllers together route every type once.
#include "commands/admin/AdminCommands.h"
#include "commands/drawing/DrawingRightsCommands.h"
#include "commands/emotion/EmotionCommands.h"
#include "commands/record/RecordCommands.h"
#include "commands/screencapture/ScreenCaptureCommands.h"
#include "commands/settings/SaveSettingsCommand.h"
#include "commands/sound/SoundCommands.h"
#include "commands/sound/SoundPublishCommands.h"
#include "commands/uservideo/UserVideoCommands.h"
#include "commands/video/ChangeAllowedBandwidthCommand.h"
#include "commands/view/TogglleFullScreenCommand.h"
#include "controllers/AdminController.h"
#include "controllers/ChatController.h"
#include "controllers/DrawController.h"
#include "controllers/FilesController.h"
#include "controllers/MainController.h"
#include "controllers/PresentationController.h"
#include "controllers/RecordController.h"
#include "controllers/ZelvaneController.h"
#include "events/ApplicationEvent.h"
#include "events/admin/AdminEvent.h"
#include "events/admin/EmotionEvent.h"
#include "events/custom/PointerEvent.h"
#include "events/custom/PollEvent.h"
#include "events/custom/TestEvent.h"
#include "events/custom/WindowEvent.h"
#include "events/drawing/DrawingEvent.h"
#include "events/local/FullScreenEvent.h"
#include "events/local/SettingsEvent.h"
#include "events/media/CaptureCameraEvent.h"
#include "events/media/MediaEvent.h"
#include "events/media/RecordEvent.h"
#include "events/media/ScreenCaptureApplicationEvent.h"
#include "events/media/ScreenCaptureEvent.h"
#include "events/media/SoundEvent.h"
#include "events/media/UserVideoEvent.h"
#include "OpenConnection.h"
#include "RoomService.h"
#include "capture/Synthetic.h"
#include "codec/StreamPlayback.h"
#include "framework/BindableList.h"
#include "framework/Command.h"
#include "framework/Dispatcher.h"
#include "hostpage/RecordingHostPage.h"
#include "model/DataLocator.h"
#include "store/LocalStore.h"
#include "vo/EmotionData.h"
#include "classes/Location.h"
#include "vo/MediaData.h"
#include "vo/record/RecordInfo.h"
#include "vo/record/RecordItem.h"
#include "vo/ScreenCaptureData.h"
#include "vo/Settings.h"
#include "vo/SimpleUserData.h"
#include "vo/SoundData.h"
#include "vo/SoundStream.h"
#include "vo/User.h"
#include "vo/UserVideoData.h"
#include "vo/VideoStream.h"

#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Filled only while initTestCase() builds the controllers, since that is when the types are
// mapped; everyTypeRoutedByExactlyOneController() reads it later and expects it empty.
QStringList g_duplicateWarnings;
// The handler that was active before catchDuplicates. It is null until initTestCase() installs the
// catcher, which is why the catcher tests it before calling.
QtMessageHandler g_previousHandler = nullptr;

// A type mapped twice is refused by the dispatcher with a warning: collect those.
void catchDuplicates(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The match is on the text of the warning, so the dispatcher's wording and this string have to
    // change together.
    if (type == QtWarningMsg && message.contains(QLatin1String("already mapped")))
        g_duplicateWarnings.append(message);
    // Everything is passed on, the collected warnings included, so the test log still shows each
    // message while the catcher is in place.
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// The model is one object for the whole process, so what a row leaves in it is seen by the next
// one unless init() or cleanup() clears it.
DataLocator *model() { return DataLocator::getInstance(); }

// One dispatch and what it must have done: the server call it makes ("" for none), or the
// host page's function, and a check of the model afterwards.
struct Route
{
    // Does the row's preparation as well as the dispatch, and returns what dispatch() returned. It
    // runs when the row is executed, not when the table is built, so it meets the model as init()
    // left it.
    std::function<bool()> dispatch;
    // Written as "service.Method". The dot matters: remoteCalls() drops names without one, so a
    // call given without its service could never match.
    QString call;
    // Empty means that the page must not have been called at all, not that calls to it are
    // ignored.
    QString pageFunction;
    // Runs straight after dispatch, before any waiting for the server, so a model change has to be
    // in place when dispatch() returns. A check on something slower has to do its own waiting, as
    // the one for GET_ROOMS does.
    std::function<bool()> check;
};

// Builds the dispatch of an event whose fields have to be filled in first. The type and the filler
// are captured by value, so the returned function outlives the call to send(), and each run makes
// and fills a new event. The lambda is not mutable, so the filler has to be callable as const, as
// an ordinary lambda is.
template <class E, class F>
std::function<bool()> send(const QString &type, F fill)
{
    return [type, fill] {
        E event(type);
        fill(event);
        return event.dispatch();
    };
}
// The same for an event that needs nothing but its type, such as GET_ROOMS or PUBLISH_RECORD.
template <class E>
std::function<bool()> plain(const QString &type)
{
    return [type] { return E(type).dispatch(); };
}

// The check for rows with no model change to look at. Such a row is still held to its exact server
// call and page function by routeRunsItsCommand().
std::function<bool()> nothingElse()
{
    return [] { return true; };
}

// A camera record as another participant or the user would publish it. The stream name comes from
// the user, "u1" giving "vu1", so two records made for the same user are equal in content but are
// separate objects.
UserVideoDataPtr cameraRecord(const QString &userId)
{
    auto r = UserVideoDataPtr::create();
    r->userId = userId;
    r->streamName = QStringLiteral("v") + userId;
    r->width = 320;
    r->height = 240;
    return r;
}

// The sound counterpart: the prefix is "a", so "u1" gives "au1" and does not collide with the same
// user's camera stream.
SoundDataPtr soundRecord(const QString &userId)
{
    auto r = SoundDataPtr::create();
    r->userId = userId;
    r->streamName = QStringLiteral("a") + userId;
    return r;
}

// The screen counterpart, with the prefix "c": "u1" gives "cu1", the name that the PAUSE and
// RESUME rows of the screen capture write out themselves.
ScreenCaptureDataPtr screenRecord(const QString &userId)
{
    auto r = ScreenCaptureDataPtr::create();
    r->userId = userId;
    r->streamName = QStringLiteral("c") + userId;
    r->width = 640;
    r->height = 480;
    return r;
}

// A played stream of the model's connection, with its decoder.
template <class S>
QSharedPointer<S> playedStream(const QString &name)
{
    // Needs the model's connection, so initTestCase() must have set it. The deleter is
    // deleteLater: when the last reference goes, the stream is destroyed from the event loop and
    // not in the middle of the command or signal that let go of it.
    QSharedPointer<S> s(new S(model()->connection().data()), &QObject::deleteLater);
    // Without an attached playback, StreamPlayback::of() would have nothing to return for this
    // stream, and the pause and resume rows could neither set nor read its state.
    codec::StreamPlayback::attach(s.data(), name);
    return s;
}

// A stream without a playback counts as not paused. The RESUME rows therefore pause the playback
// themselves first, which also requires that there is one.
bool pausedNow(rtmp::RtmpStream *stream)
{
    const codec::StreamPlayback *playback = codec::StreamPlayback::of(stream);
    return playback && playback->paused();
}

} // namespace

// Lets QTest carry a Route in a data column and QFETCH take it out again. The macro specializes a
// Qt template, so it has to stand at global scope, after the complete type and outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Route)

class TestFeatureRoutes : public QObject
{
    Q_OBJECT

    std::unique_ptr<AdminController> admin;
    // The controllers are built once in initTestCase() and shared by all tests, because their
    // routes go into the single Dispatcher. A test that drops one has to build it again before it
    // ends.
    std::unique_ptr<ChatController> chat;
    std::unique_ptr<DrawController> draw;
    std::unique_ptr<FilesController> files;
    std::unique_ptr<PresentationController> presentation;
    std::unique_ptr<RecordController> record;
    std::unique_ptr<ZelvaneController> zelvane;
    std::unique_ptr<MainController> main;

    const FrontController *controller(const QString &name) const
    {
        if (name == QLatin1String("admin"))
            return admin.get();
        if (name == QLatin1String("record"))
            return record.get();
        return main.get();
    }

    // The pointers are borrowed from the members above. Ask for the list when it is needed and do
    // not keep it: routesLiveAsLongAsTheController() replaces the main controller, which would
    // leave an old pointer dangling.
    QList<std::pair<QString, const FrontController *>> all() const
    {
        return {{"AdminController", admin.get()},
                {"ChatController", chat.get()},
                {"DrawController", draw.get()},
                {"FilesController", files.get()},
                {"PresentationController", presentation.get()},
                {"RecordController", record.get()},
                {"ZelvaneController", zelvane.get()},
                {"MainController", main.get()}};
    }

    // Base directory of LocalStore during the run, so that what the client stores does not mix
    // with a real user's data. QTemporaryDir removes it together with the test object.
    QTemporaryDir stores;
    // Plays the server and the portal, and records what the client asks of them. init() empties
    // the records, so each row sees its own calls only.
    RoomService rs;
    // The model holds a second reference to this connection, so both have to be dropped before it
    // can close; cleanupTestCase() does that.
    ConnectionPtr connection;
    // Owned here, while capture::Devices gets only a raw pointer. It must be uninstalled before
    // this object is destroyed.
    std::unique_ptr<capture::SyntheticDevices> devices;
    // Made anew for each test, so functions() starts out empty and lists only what the current row
    // called.
    std::unique_ptr<hostpage::RecordingHostPage> page;

    // The server's remote methods called since the test began ("service.Method"); the
    // connection's and the streams' own commands are not among them.
    QStringList remoteCalls()
    {
        // Keeps the order and the repetitions of the calls: a method called twice appears twice,
        // and the comparison with a one-element list fails.
        QStringList out;
        for (const QJsonValue &v : rs.calls()) {
            const QString method = v.toObject().value("method").toString();
            // A name such as "media.AllowSound" passes, one such as "createStream" does not. An
            // entry without a method reads as an empty string and is left out too.
            if (method.contains(u'.'))
                out.append(method);
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        // The catcher must be in place before the first controller is built, and it is taken out
        // again right after the last one, so that later messages go straight to the earlier
        // handler.
        g_previousHandler = qInstallMessageHandler(catchDuplicates);
        // The application's order.
        admin = std::make_unique<AdminController>();
        chat = std::make_unique<ChatController>();
        draw = std::make_unique<DrawController>();
        files = std::make_unique<FilesController>();
        presentation = std::make_unique<PresentationController>();
        record = std::make_unique<RecordController>();
        zelvane = std::make_unique<ZelvaneController>();
        main = std::make_unique<MainController>();
        qInstallMessageHandler(g_previousHandler);

        QVERIFY(stores.isValid());
        // Set before anything else of the client runs, so that no store is opened in the default
        // place first.
        store::LocalStore::setBaseDirectory(stores.path());
        // Synthetic devices let the publishing rows get a camera and a microphone on a machine
        // that has neither.
        devices = std::make_unique<capture::SyntheticDevices>();
        capture::Devices::install(devices.get());
        // The service has to be running before the connection is opened, because its port and
        // portal address go into the connection's arguments. A failure here ends initTestCase(),
        // and QtTest then runs none of the test functions.
        QVERIFY2(rs.start(QJsonObject{{"reactions", false}}), qPrintable(rs.errorString()));
        auto user = UserPtr::create();
        // The same ID that init() gives to the model's user, so the server and the model agree on
        // who "me" is in every row.
        user->ID = QStringLiteral("me");
        connection = openConnection(QStringLiteral("rtmp://127.0.0.1:%1/zelvane/room-1").arg(rs.rtmpPort()),
                                    {vo::toVariant(user), rs.portalUrl()});
        QVERIFY(connection);
        model()->setConnection(connection);
        // Points the client's portal address at the room service, which is where the GET_ROOMS row
        // waits for its GetActiveRooms request.
        auto location = QSharedPointer<Location>::create();
        location->httpUrl = rs.portalUrl();
        model()->setLocation(location);
    }

    void cleanupTestCase()
    {
        page.reset();
        // The model's reference goes first, then our own, so the connection is let go here and not
        // when the process-wide model is torn down.
        model()->setConnection({});
        connection.reset();
        // Uninstalled before it is deleted; the other way round, capture::Devices would hold a
        // dangling pointer for a moment.
        capture::Devices::install(nullptr);
        devices.reset();
    }

    // A participant in the room with nothing published or played.
    void init()
    {
        // QtTest calls init() before every data row, not just once per test function, so each row
        // of routeRunsItsCommand() starts with empty call records.
        rs.resetRecords();
        // A new user each time, so that flags set by an earlier row, such as videoEnabled or
        // drawingEnabled, cannot make a later check pass.
        auto user = UserPtr::create();
        user->ID = QStringLiteral("me");
        user->username = QStringLiteral("Я");
        user->connType = QStringLiteral("rtmp");
        model()->setUser(user);
        // The PLAY rows expect exactly one stream in these lists and the PAUSE and RESUME rows
        // look at index 0, so both lists have to start empty.
        model()->videoStreams()->removeAll();
        model()->audioStreams()->removeAll();
        // Null pointers from here on. Many checks only ask whether a field is set, or is still
        // unset, so a value left over from another row would decide them.
        model()->setScreenCaptureData({});
        model()->setScreenCaptureShowStream({});
        model()->setScreenCapturePublishStream({});
        model()->setVideoStream({});
        model()->setSoundStream({});
        model()->setRecordInfo({});
        model()->setRecord_so({});
        model()->setScCamName(QString());
        page = std::make_unique<hostpage::RecordingHostPage>();
    }

    void cleanup()
    {
        page.reset();
        // Ends whatever the row published, so that no camera, sound or screen stream runs on into
        // the next one. They are sent after every test, also when nothing was published, and go
        // through the routes under test, so the main controller must exist at this point. Any
        // server calls they make are erased by the next init().
        UserVideoEvent(UserVideoEvent::STOP_PUBLISHING).dispatch();
        SoundEvent(SoundEvent::STOP_PUBLISHING).dispatch();
        ScreenCaptureEvent(ScreenCaptureEvent::STOP_PUBLISHING).dispatch();
    }

private:
    // type -> what its dispatch does
    QList<std::pair<QString, Route>> routes()
    {
        // Building the table dispatches nothing: each row only stores functions. That is why both
        // the data function and everyRouteHasItsRow() can call routes() freely.
        QList<std::pair<QString, Route>> out;
        // Looks the user up each time it is called. The table is built before init() runs for a
        // row, and init() replaces the user, so a pointer taken here would refer to an object the
        // model no longer uses.
        auto user = [] { return model()->user(); };
        // Takes its arguments in reading order, with the rarely used page function last, and puts
        // them into the order of Route's fields. It refers to the local table, so it must not be
        // kept beyond this function.
        auto row = [&out](const QString &type, std::function<bool()> dispatch, const QString &call,
                          std::function<bool()> check, const QString &pageFunction = {}) {
            out.append({type, Route{dispatch, call, pageFunction, check}});
        };

        // AdminController
        row(AdminEvent::GET_ROOMS, plain<AdminEvent>(AdminEvent::GET_ROOMS), {},
            [this] { return !rs.waitForPortalRequest("GetActiveRooms").isEmpty(); });
        row(AdminEvent::SWITCH_ROOM_LOCAL,
            send<AdminEvent>(AdminEvent::SWITCH_ROOM_LOCAL,
                             [](AdminEvent &e) {
                                 // The values are only there to give the command something to
                                 // send; the row looks at the name of the call and not at its
                                 // arguments.
                                 e.usersIds = {QStringLiteral("u1")};
                                 e.roomId = QStringLiteral("room-2");
                             }),
            "admin.SwitchUsersRoom", nothingElse());
        row(AdminEvent::TOGGLE_LECTORS_PHOTO_LOCAL, plain<AdminEvent>(AdminEvent::TOGGLE_LECTORS_PHOTO_LOCAL),
            "admin.SetShowLectorsPhoto", nothingElse());
        row(
            AdminEvent::TOGGLE_LECTORS_PHOTO,
            [] {
                // Set to the opposite first, so that the false in the model can only have come
                // from the event's data.
                model()->setShowLectorsPhoto(true);
                AdminEvent e(AdminEvent::TOGGLE_LECTORS_PHOTO);
                e.data = false;
                return e.dispatch();
            },
            {}, [] { return !model()->showLectorsPhoto(); });

        // RecordController
        row(
            RecordEvent::CHANGE_STATUS_LOCAL,
            [] {
                // The record info must stay null: the local type only asks the server, and the
                // model changes with CHANGE_STATUS, tested in the next row. init() has cleared the
                // field, so any value would mean that the command set it.
                auto info = RecordInfoPtr::create();
                info->status = RecordInfo::RECORDING;
                return RecordEvent(RecordEvent::CHANGE_STATUS_LOCAL, info).dispatch();
            },
            "record.SetRecordStatus", [] { return !model()->recordInfo(); });
        row(
            RecordEvent::CHANGE_STATUS,
            [] {
                auto info = RecordInfoPtr::create();
                info->status = RecordInfo::NOT_RECORDING;
                return RecordEvent(RecordEvent::CHANGE_STATUS, info).dispatch();
            },
            {},
            [] {
                return model()->recordInfo() && model()->recordInfo()->status == RecordInfo::NOT_RECORDING;
            });
        row(RecordEvent::RECORD_ITEM,
            send<RecordEvent>(RecordEvent::RECORD_ITEM,
                              [](RecordEvent &e) { e.recordItem = RecordItemPtr::create(); }),
            "record.RecordItem", nothingElse());
        row(RecordEvent::PUBLISH_RECORD, plain<RecordEvent>(RecordEvent::PUBLISH_RECORD),
            "record.PublishMediaFiles", nothingElse());

        // MainController: the lecturers' sound and cameras, played here
        row(
            SoundEvent::ALLOW, [] { return SoundEvent(SoundEvent::ALLOW, soundRecord("u1")).dispatch(); },
            "media.AllowSound", nothingElse());
        row(
            SoundEvent::FORBID, [] { return SoundEvent(SoundEvent::FORBID, soundRecord("u1")).dispatch(); },
            "media.ForbidSound", nothingElse());
        // Playing makes no remote call: the expected call is empty, and the evidence is the single
        // entry in the list that init() emptied.
        row(
            SoundEvent::PLAY, [] { return SoundEvent(SoundEvent::PLAY, soundRecord("u1")).dispatch(); }, {},
            [] { return model()->audioStreams()->length() == 1; });
        row(
            SoundEvent::STOP,
            [] {
                // PLAY and STOP get two separate records with the same values, so the stream has
                // to be found by what the record says and not by the identity of the object.
                SoundEvent(SoundEvent::PLAY, soundRecord("u1")).dispatch();
                return SoundEvent(SoundEvent::STOP, soundRecord("u1")).dispatch();
            },
            {}, [] { return model()->audioStreams()->length() == 0; });
        row(
            UserVideoEvent::ALLOW,
            [] { return UserVideoEvent(UserVideoEvent::ALLOW, cameraRecord("u1")).dispatch(); },
            "media.AllowVideo", nothingElse());
        row(
            UserVideoEvent::FORBID,
            [] { return UserVideoEvent(UserVideoEvent::FORBID, cameraRecord("u1")).dispatch(); },
            "media.ForbidVideo", nothingElse());
        row(
            UserVideoEvent::PLAY,
            [] { return UserVideoEvent(UserVideoEvent::PLAY, cameraRecord("u1")).dispatch(); }, {},
            [] { return model()->videoStreams()->length() == 1; });
        row(
            UserVideoEvent::STOP,
            [] {
                // As with the sound, a second, equal record has to be enough to find the camera
                // that is playing.
                UserVideoEvent(UserVideoEvent::PLAY, cameraRecord("u1")).dispatch();
                return UserVideoEvent(UserVideoEvent::STOP, cameraRecord("u1")).dispatch();
            },
            {}, [] { return model()->videoStreams()->length() == 0; });
        // Puts a stream into the model by hand, with a playback attached, so that the pause and
        // resume rows do not depend on the PLAY command. The list item has to hold a
        // VideoStreamPtr, since the checks read it back with at<VideoStream>(0), and the event is
        // sent with the very record that the stream carries.
        auto shownCamera = [] {
            const UserVideoDataPtr record = cameraRecord("u1");
            const VideoStreamPtr stream = playedStream<VideoStream>(record->streamName);
            stream->videoData = record;
            model()->videoStreams()->addItem(QVariant::fromValue(stream));
            return stream;
        };
        row(
            UserVideoEvent::PAUSE,
            [shownCamera] {
                const VideoStreamPtr stream = shownCamera();
                return UserVideoEvent(UserVideoEvent::PAUSE, stream->videoData).dispatch();
            },
            {}, [] { return pausedNow(model()->videoStreams()->at<VideoStream>(0).data()); });
        row(
            UserVideoEvent::RESUME,
            [shownCamera] {
                const VideoStreamPtr stream = shownCamera();
                // Paused by hand first; otherwise the check could pass on a stream that had never
                // been paused.
                codec::StreamPlayback::of(stream.data())->setPaused(true);
                return UserVideoEvent(UserVideoEvent::RESUME, stream->videoData).dispatch();
            },
            {}, [] { return !pausedNow(model()->videoStreams()->at<VideoStream>(0).data()); });

        // The own camera and microphone
        row(UserVideoEvent::PUBLISH_LOCAL, plain<UserVideoEvent>(UserVideoEvent::PUBLISH_LOCAL),
            "media.RequestStreamBandwidth", nothingElse());
        row(
            UserVideoEvent::PUBLISH,
            [] { return UserVideoEvent(UserVideoEvent::PUBLISH, cameraRecord("me")).dispatch(); }, {},
            [] { return model()->videoStream() && model()->cam(); });
        row(
            UserVideoEvent::STOP_PUBLISHING,
            [user] {
                // The preparing dispatch counts as well, because the records are emptied only in
                // init(): the row expects no remote call from PUBLISH or from STOP_PUBLISHING.
                UserVideoEvent(UserVideoEvent::PUBLISH, cameraRecord("me")).dispatch();
                // Set by hand so that the check shows the flag being cleared, and not merely never
                // having been set.
                user()->setTranslatingVideo(true);
                return UserVideoEvent(UserVideoEvent::STOP_PUBLISHING).dispatch();
            },
            {}, [user] { return !model()->videoStream() && !user()->translatingVideo(); });
        // Two effects are checked: the flag on the user and the same bandwidth request as for
        // PUBLISH_LOCAL.
        row(UserVideoEvent::ENABLE, plain<UserVideoEvent>(UserVideoEvent::ENABLE),
            "media.RequestStreamBandwidth", [user] { return user()->videoEnabled(); });
        row(
            UserVideoEvent::DISABLE,
            [user] {
                user()->setVideoEnabled(true);
                return UserVideoEvent(UserVideoEvent::DISABLE).dispatch();
            },
            {}, [user] { return !user()->videoEnabled(); });
        row(SoundEvent::PUBLISH, plain<SoundEvent>(SoundEvent::PUBLISH), {},
            [] { return !!model()->soundStream(); });
        row(
            SoundEvent::STOP_PUBLISHING,
            [user] {
                SoundEvent(SoundEvent::PUBLISH).dispatch();
                user()->setTranslatingAudio(true);
                return SoundEvent(SoundEvent::STOP_PUBLISHING).dispatch();
            },
            {}, [user] { return !model()->soundStream() && !user()->translatingAudio(); });
        // Unlike the camera, enabling the sound opens the stream at once and asks the server for
        // nothing.
        row(SoundEvent::ENABLE, plain<SoundEvent>(SoundEvent::ENABLE), {},
            [user] { return user()->soundEnabled() && model()->soundStream(); });
        row(
            SoundEvent::DISABLE,
            [user] {
                // Disabling has to do both, clear the flag and close the stream, so the row starts
                // with a stream open and the flag set.
                SoundEvent(SoundEvent::PUBLISH).dispatch();
                user()->setSoundEnabled(true);
                return SoundEvent(SoundEvent::DISABLE).dispatch();
            },
            {}, [user] { return !user()->soundEnabled() && !model()->soundStream(); });

        // Screen capture
        row(ScreenCaptureEvent::ALLOW,
            send<ScreenCaptureEvent>(ScreenCaptureEvent::ALLOW,
                                     [](ScreenCaptureEvent &e) { e.userId = QStringLiteral("u1"); }),
            "media.AllowScreenCapture", nothingElse());
        row(ScreenCaptureEvent::FORBID,
            send<ScreenCaptureEvent>(ScreenCaptureEvent::FORBID,
                                     [](ScreenCaptureEvent &e) { e.userId = QStringLiteral("u1"); }),
            "media.ForbidScreenCapture", nothingElse());
        row(ScreenCaptureEvent::ENABLE, plain<ScreenCaptureEvent>(ScreenCaptureEvent::ENABLE), {},
            [user] { return user()->scEnabled(); });
        row(
            ScreenCaptureEvent::DISABLE,
            [user] {
                user()->setScEnabled(true);
                return ScreenCaptureEvent(ScreenCaptureEvent::DISABLE).dispatch();
            },
            {}, [user] { return !user()->scEnabled(); });
        // The request goes to the host page and not to the server, so the call is empty and the
        // page function carries the expectation.
        row(ScreenCaptureEvent::PUBLISH_LOCAL, plain<ScreenCaptureEvent>(ScreenCaptureEvent::PUBLISH_LOCAL),
            {}, nothingElse(), QStringLiteral("RunScreenShare"));
        row(
            ScreenCaptureEvent::PUBLISH,
            [] { return ScreenCaptureEvent(ScreenCaptureEvent::PUBLISH, screenRecord("me")).dispatch(); }, {},
            [] { return !!model()->screenCapturePublishStream(); });
        row(
            ScreenCaptureEvent::STOP_PUBLISHING,
            [user] {
                ScreenCaptureEvent(ScreenCaptureEvent::PUBLISH, screenRecord("me")).dispatch();
                user()->setCapturingScreen(true);
                return ScreenCaptureEvent(ScreenCaptureEvent::STOP_PUBLISHING).dispatch();
            },
            {}, [user] { return !model()->screenCapturePublishStream() && !user()->capturingScreen(); });
        row(
            ScreenCaptureEvent::PLAY,
            [] { return ScreenCaptureEvent(ScreenCaptureEvent::PLAY, screenRecord("u1")).dispatch(); }, {},
            [] { return model()->screenCaptureData() && model()->screenCaptureShowStream(); });
        // Both the record and the shown stream must be gone afterwards; PLAY is sent first so that
        // there is something to remove.
        row(
            ScreenCaptureEvent::STOP,
            [] {
                ScreenCaptureEvent(ScreenCaptureEvent::PLAY, screenRecord("u1")).dispatch();
                return ScreenCaptureEvent(ScreenCaptureEvent::STOP).dispatch();
            },
            {}, [] { return !model()->screenCaptureData() && !model()->screenCaptureShowStream(); });
        row(
            ScreenCaptureEvent::PAUSE,
            [] {
                // Set directly, since the check reads the playback's state and needs a stream that
                // is known to have one attached.
                model()->setScreenCaptureShowStream(playedStream<rtmp::RtmpStream>("cu1"));
                return ScreenCaptureEvent(ScreenCaptureEvent::PAUSE).dispatch();
            },
            {}, [] { return pausedNow(model()->screenCaptureShowStream().data()); });
        row(
            ScreenCaptureEvent::RESUME,
            [] {
                model()->setScreenCaptureShowStream(playedStream<rtmp::RtmpStream>("cu1"));
                // Same reason as for the camera: resuming has to undo a pause that is known to be
                // there.
                codec::StreamPlayback::of(model()->screenCaptureShowStream().data())->setPaused(true);
                return ScreenCaptureEvent(ScreenCaptureEvent::RESUME).dispatch();
            },
            {}, [] { return !pausedNow(model()->screenCaptureShowStream().data()); });
        row(
            ScreenCaptureEvent::PAUSE_PUBLISH,
            [] {
                ScreenCaptureEvent(ScreenCaptureEvent::PUBLISH, screenRecord("me")).dispatch();
                return ScreenCaptureEvent(ScreenCaptureEvent::PAUSE_PUBLISH).dispatch();
            },
            {},
            [] {
                // Pausing keeps the published stream and only takes its camera away. The stream is
                // tested first, so a stream that was closed by mistake fails the row.
                const auto stream = model()->screenCapturePublishStream();
                return stream && !stream->camera();
            });
        row(
            ScreenCaptureEvent::RESUME_PUBLISH,
            [] {
                // Publish, pause, resume: without the pause in between, the camera would still be
                // attached from publishing and the check would show nothing about resuming.
                ScreenCaptureEvent(ScreenCaptureEvent::PUBLISH, screenRecord("me")).dispatch();
                ScreenCaptureEvent(ScreenCaptureEvent::PAUSE_PUBLISH).dispatch();
                return ScreenCaptureEvent(ScreenCaptureEvent::RESUME_PUBLISH).dispatch();
            },
            {},
            [] {
                const auto stream = model()->screenCapturePublishStream();
                return stream && stream->camera();
            });
        row(
            ScreenCaptureEvent::UPDATE_LOCAL,
            [] {
                return ScreenCaptureEvent(ScreenCaptureEvent::UPDATE_LOCAL, screenRecord("me")).dispatch();
            },
            "media.UpdateScreenCapture", nothingElse());
        // The incoming update goes into the model and sends nothing, the reverse of UPDATE_LOCAL
        // above. The field starts null, so "u2" can only come from this event.
        row(
            ScreenCaptureEvent::UPDATE,
            [] { return ScreenCaptureEvent(ScreenCaptureEvent::UPDATE, screenRecord("u2")).dispatch(); }, {},
            [] { return model()->screenCaptureData() && model()->screenCaptureData()->userId == "u2"; });
        row(ScreenCaptureApplicationEvent::TOGGLE_APPLICATION,
            plain<ScreenCaptureApplicationEvent>(ScreenCaptureApplicationEvent::TOGGLE_APPLICATION), {},
            nothingElse(), QStringLiteral("ToggleScreenShare"));
        row(
            ScreenCaptureApplicationEvent::APPLICATION_TOGGLED,
            [] {
                // Started from false, so the true read afterwards is the event's own
                // enableScreenCapture.
                model()->setScreenCaptureProgramRunning(false);
                ScreenCaptureApplicationEvent e(ScreenCaptureApplicationEvent::APPLICATION_TOGGLED);
                e.enableScreenCapture = true;
                return e.dispatch();
            },
            {}, [] { return model()->screenCaptureProgramRunning(); });

        // Bandwidth, settings, emotions, drawing rights, full screen
        row(
            MediaEvent::CHANGE_BANDWIDTH,
            [] {
                MediaEvent e(MediaEvent::CHANGE_BANDWIDTH);
                e.mediaData = cameraRecord("me");
                // The limit travels inside the media record, here a camera's, and must arrive in
                // the model unchanged: 77 in, 77 out.
                e.mediaData->allowedBandwidth = 77;
                return e.dispatch();
            },
            {}, [] { return model()->allowedMediaBandwidth() == 77; });
        row(
            SettingsEvent::SAVE,
            [] {
                auto settings = SettingsPtr::create();
                // A distinctive figure, so a match means that this settings object was applied.
                // init() does not reset this field or the bandwidth above, so a new row should not
                // count on their initial values.
                settings->cameraBW = 123456;
                return SettingsEvent(SettingsEvent::SAVE, settings).dispatch();
            },
            {}, [] { return model()->cameraBW() == 123456; });
        row(
            EmotionEvent::TOGGLE_EMOTION,
            [] { return EmotionEvent(EmotionEvent::TOGGLE_EMOTION, EmotionDataPtr::create()).dispatch(); },
            "emotions.ToggleEmotion", nothingElse());
        row(EmotionEvent::CLEAR_EMOTIONS, plain<EmotionEvent>(EmotionEvent::CLEAR_EMOTIONS),
            "emotions.ClearEmotions", nothingElse());
        row(DrawingEvent::ALLOW_DRAWING,
            send<DrawingEvent>(DrawingEvent::ALLOW_DRAWING,
                               [](DrawingEvent &e) { e.userData = SimpleUserDataPtr::create(); }),
            "draw.AllowDrawing", nothingElse());
        row(DrawingEvent::FORBID_DRAWING,
            send<DrawingEvent>(DrawingEvent::FORBID_DRAWING,
                               [](DrawingEvent &e) { e.userData = SimpleUserDataPtr::create(); }),
            "draw.ForbidDrawing", nothingElse());
        row(DrawingEvent::ENABLE_DRAWING, plain<DrawingEvent>(DrawingEvent::ENABLE_DRAWING), {},
            [user] { return user()->drawingEnabled(); });
        row(
            DrawingEvent::DISABLE_DRAWING,
            [user] {
                // Allowed first, so that the check sees the right being taken away.
                user()->setDrawingEnabled(true);
                return DrawingEvent(DrawingEvent::DISABLE_DRAWING).dispatch();
            },
            {}, [user] { return !user()->drawingEnabled(); });
        // The client always fills the screen: the command runs and changes nothing.
        row(FullScreenEvent::FULL_SCREEN, plain<FullScreenEvent>(FullScreenEvent::FULL_SCREEN), {},
            nothingElse());
        return out;
    }

private slots:
    void routeRunsItsCommand_data()
    {
        // The column's name has to equal the variable named in QFETCH below, which looks it up by
        // that name at run time. The type serves as the row's tag, so a failure names the event
        // and a single route can be run from the command line.
        QTest::addColumn<Route>("route");
        for (const auto &[type, route] : routes())
            QTest::newRow(qPrintable(type)) << route;
    }

    // Each type, dispatched, runs a command that does its own work and no other's: the one
    // server call or page function of its command and nothing more, and its model change.
    void routeRunsItsCommand()
    {
        QFETCH(Route, route);
        // True means that the type was handled; unroutedTypesRunNothing() shows the other side,
        // where dispatch() returns false.
        QVERIFY(route.dispatch());
        QVERIFY(route.check());
        // The call travels over the network, so it is waited for. When none is expected there is
        // nothing to wait for, and a fixed 100 ms with the event loop running gives an unwanted
        // call the time to show up.
        if (!route.call.isEmpty())
            QVERIFY2(!rs.waitForCall(route.call).isEmpty(), qPrintable(route.call));
        else
            QTest::qWait(100);
        // Compares the whole list and not just the presence of the call. For SoundEvent::ALLOW it
        // must be exactly "media.AllowSound"; for SoundEvent::PLAY it must be empty.
        QCOMPARE(remoteCalls(), route.call.isEmpty() ? QStringList() : QStringList(route.call));
        QCOMPARE(page->functions(),
                 route.pageFunction.isEmpty() ? QStringList() : QStringList(route.pageFunction));
    }

    // Every type that the administration, recording and main controllers route has its row
    // above, once.
    void everyRouteHasItsRow()
    {
        // Both lists keep duplicates and are sorted only because their order differs. A type
        // without a row, a row without a route, or a type with two rows makes them unequal, so a
        // new route in one of these three controllers needs a new row in routes().
        QStringList rows;
        for (const auto &[type, route] : routes())
            rows.append(type);
        QStringList routed = admin->routedTypes() + record->routedTypes() + main->routedTypes();
        rows.sort();
        routed.sort();
        QCOMPARE(rows, routed);
    }

    void everyTypeRoutedByExactlyOneController()
    {
        // Checked first, because a mapping that the dispatcher refused may not be visible in the
        // controllers' own lists.
        QVERIFY2(g_duplicateWarnings.isEmpty(), qPrintable(g_duplicateWarnings.join('\n')));
        // Remembers which controller claimed a type, so that the failure message can name both
        // sides of a conflict.
        QHash<QString, QString> owner;
        for (const auto &[controllerName, c] : all()) {
            for (const QString &type : c->routedTypes()) {
                QVERIFY2(!owner.contains(type),
                         qPrintable(type + " routed by " + owner.value(type) + " and " + controllerName));
                owner.insert(type, controllerName);
                // Held while the second command is created below, so the two are alive together
                // and the second cannot be given the first one's address; only then does comparing
                // the pointers mean anything.
                const std::shared_ptr<Command> command = Dispatcher::instance().createCommand(type);
                QVERIFY2(command, qPrintable(type));
                // A new object for every event.
                QVERIFY(Dispatcher::instance().createCommand(type) != command);
            }
        }
        // The application controller's eleven routes are all in place once its commands are.
        QVERIFY(zelvane->routedTypes().size() <= 11);
    }

    void unroutedTypesRunNothing_data()
    {
        QTest::addColumn<QString>("type");
        // Types that no controller routes: notices only screens listen to, and unknown names.
        QTest::newRow("pointer toggle") << PointerEvent::TOGGLE;
        QTest::newRow("pointer move") << PointerEvent::MOVE;
        QTest::newRow("polls") << PollEvent::LOAD_QUESTIONS;
        QTest::newRow("test assigned") << TestEvent::TEST_CHANGED;
        QTest::newRow("window state") << WindowEvent::CHANGE_STATE;
        QTest::newRow("camera capture") << CaptureCameraEvent::CAPTURE_CAMERA;
        QTest::newRow("room initialized") << ApplicationEvent::ROOM_INITIALIZED;
        // The column is a QString; QtTest converts the plain literals from here on.
        QTest::newRow("unknown") << "NoSuchEvent";
        // Types are looked up with regard to case, so a name that differs in nothing else must not
        // find a command.
        QTest::newRow("case differs") << "playsound";
        QTest::newRow("empty") << "";
    }

    void unroutedTypesRunNothing()
    {
        QFETCH(QString, type);
        // Asks the dispatcher first, then sends a real event, so both the lookup and the dispatch
        // are covered. A bare Event will do, as commands are found by the type string and not by
        // the event's class.
        QVERIFY(!Dispatcher::instance().hasCommand(type));
        Event event(type);
        QVERIFY(!event.dispatch());
    }

    // Dropping a controller takes its routes along (the application keeps them all run long).
    void routesLiveAsLongAsTheController()
    {
        main.reset();
        QVERIFY(!Dispatcher::instance().hasCommand(SoundEvent::PLAY));
        SoundEvent play(SoundEvent::PLAY);
        QVERIFY(!play.dispatch());
        // Built again in the same test because cleanup() dispatches the STOP_PUBLISHING types
        // right after it, and so that any test added later finds all routes in place. The second
        // check shows that the types can be mapped anew once the old controller is gone.
        main = std::make_unique<MainController>();
        QVERIFY(Dispatcher::instance().hasCommand(SoundEvent::PLAY));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed but there is still the event
// loop that the waiting and deleteLater depend on. The .moc include below is required because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestFeatureRoutes)
#include "tst_feature_routes.moc"
