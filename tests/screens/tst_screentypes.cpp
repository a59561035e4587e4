// The model, the records, the event raisers, text lookup and portal pictures as seen from
// QML: bindings follow the model, each raiser dispatches its event class with its payload,
// and pictures come through the HTTP client's disk cache.
#include "HttpFileServer.h"
#include "Pictures.h"
#include "framework/Command.h"
#include "framework/Dispatcher.h"
#include "events/ApplicationEvent.h"
#include "events/admin/ActionEvent.h"
#include "events/chat/ChatMessageEvent.h"
#include "events/drawing/DrawingEvent.h"
#include "events/drawing/VideoEvent.h"
#include "events/media/ScreenCaptureEvent.h"
#include "events/media/SoundEvent.h"
#include "events/media/UserVideoEvent.h"
#include "http/HttpService.h"
#include "model/DataLocator.h"
#include "vo/ChatMessage.h"
#include "vo/ScreenCaptureData.h"
#include "vo/SimpleUserData.h"
#include "vo/SoundData.h"
#include "vo/User.h"
#include "vo/UserVideoData.h"
#include "vo/graphics/SVGVO.h"
#include "vo/graphics/VideoVO.h"

#include "TestMain.h"

// Image.status values: Ready 1, Error 3.

#include <QBuffer>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// Compiles small QML snippets against the model module and checks from C++ what they read,
// dispatch or load. For events, a Capture command is registered for a type, a QML function raises
// the event, and the command copies class, type and payload into the global seen, which the test
// then compares. The picture tests count the requests a local file server got, to tell a cached
// picture from a fetched one. The engine, the model, the dispatcher and the HTTP client are shared
// between tests, so commands are removed after use and the model's user is cleared, and the cache
// directory is set before the first picture is asked for.
Q_IMPORT_QML_PLUGIN(Zelvane_ModelPlugin)

namespace {

// What the last dispatched event carried, read by the capturing command.
struct Seen
{
    // Set from the cast that succeeded, not from the type string, so the two can be checked apart.
    QString className;
    QString type;
    // A bare pointer, compared for identity with a record the test holds; it keeps nothing alive.
    QObject *record = nullptr;
    // Shared, because such a record is made during the call from QML and would otherwise be gone
    // with the event before the test reads its fields.
    QSharedPointer<QObject> made;
    QSharedPointer<QObject> madeUser;
};
// Global because addCommand takes just the class of the command, which leaves no way to hand an
// instance a place to write to.
Seen seen;

// Takes the place of a real command and notes what arrived. An event of a class not listed leaves
// className empty, so the comparison in the test fails.
class Capture : public Command
{
public:
    void execute(Event &event) override
    {
        // Starts from an empty record, so a field that this event does not carry cannot keep the
        // value of the one before. The typing check in chatRecordsFromFields relies on this.
        seen = Seen{};
        seen.type = event.type;
        if (auto *e = dynamic_cast<ChatMessageEvent *>(&event)) {
            seen.className = QStringLiteral("ChatMessageEvent");
            seen.made = e->messageData;
            seen.madeUser = e->userData;
        } else if (auto *e = dynamic_cast<DrawingEvent *>(&event)) {
            seen.className = QStringLiteral("DrawingEvent");
            seen.record = e->shapeVO.data();
        } else if (auto *e = dynamic_cast<VideoEvent *>(&event)) {
            seen.className = QStringLiteral("VideoEvent");
            seen.record = e->videoData.data();
        } else if (auto *e = dynamic_cast<UserVideoEvent *>(&event)) {
            seen.className = QStringLiteral("UserVideoEvent");
            seen.record = e->videoData.data();
        } else if (auto *e = dynamic_cast<SoundEvent *>(&event)) {
            seen.className = QStringLiteral("SoundEvent");
            seen.record = e->soundData.data();
        } else if (auto *e = dynamic_cast<ScreenCaptureEvent *>(&event)) {
            seen.className = QStringLiteral("ScreenCaptureEvent");
            seen.record = e->screenCaptureData.data();
        } else if (auto *e = dynamic_cast<ActionEvent *>(&event)) {
            seen.className = QStringLiteral("ActionEvent");
            seen.record = e->user.data();
        } else if (dynamic_cast<ApplicationEvent *>(&event)) {
            // This branch notes no payload, so record stays null, which is what the exit row
            // expects.
            seen.className = QStringLiteral("ApplicationEvent");
        }
    }
};

// Builds a picture in memory, 8 wide and 6 high. The unequal sides let the picture test recognise
// it by size and would show up swapped dimensions.
QByteArray png(QColor colour)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TstScreenTypes : public QObject
{
    Q_OBJECT

    QQmlEngine engine;
    // The singleton, not owned here; what a test leaves in it is seen by the next.
    DataLocator *model = nullptr;
    // A fresh directory for each run, so a picture left by an earlier run cannot answer a request.
    QTemporaryDir cache;

    // Builds an object from a snippet with the two imports put before it, which shifts the line
    // numbers in error messages by two. Returns null after printing the errors if the snippet does
    // not compile or a required property is missing, so callers check the result first.
    std::unique_ptr<QObject> make(const QByteArray &qml, const QVariantMap &properties = {})
    {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Zelvane.Model\n" + qml, QUrl(QStringLiteral("qrc:/t.qml")));
        // The properties are set during creation, which is what required properties need; setting
        // them on the finished object would be too late.
        std::unique_ptr<QObject> object(component.createWithInitialProperties(properties));
        if (!object)
            qWarning() << component.errors();
        return object;
    }

private slots:
    void initTestCase()
    {
        model = DataLocator::getInstance();
        QVERIFY(cache.isValid());
        http::HttpService::instance()->setCacheDirectory(cache.path());
    }

    // The singleton is the application's model: a binding follows its field and a record
    // field read through it.
    void bindingsFollowTheModel()
    {
        auto user = QSharedPointer<User>::create();
        // Set before the object exists, so the first value read, true, differs from the false that
        // the binding falls back to without a user.
        user->setTranslatingVideo(true);
        model->setUser(user);
        auto o = make("QtObject { property string room: DataLocator.roomName\n"
                      " property bool camera: DataLocator.user ? DataLocator.user.translatingVideo : false\n"
                      " property bool same: DataLocator === DataLocator }");
        QVERIFY(o);
        // Changed after the binding was first evaluated, so the new text can arrive only through a
        // change notification.
        model->setRoomName(QStringLiteral("Комната 1"));
        QCOMPARE(o->property("room").toString(), QStringLiteral("Комната 1"));
        QVERIFY(o->property("camera").toBool());
        // Changes a field of the record, not the model's own field, so the binding must also
        // listen to the user it read through.
        user->setTranslatingVideo(false);
        QVERIFY(!o->property("camera").toBool());
        model->setRoomName(QStringLiteral("Комната 2"));
        QCOMPARE(o->property("room").toString(), QStringLiteral("Комната 2"));
        // Leaves the shared model without this user, which the test owns; the ternary in the
        // snippet copes with the null.
        model->setUser({});
    }

    // Types are written out as text, so a row also fixes the value behind the QML constant: if
    // Events.EXIT were not "Exit", the command registered for "Exit" would not see the event. An
    // empty record means that the payload must be null.
    void raisersDispatchTheirEvent_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("record"); // which test record the event must carry
        QTest::newRow("exit") << "Events.application(Events.EXIT)"
                              << "Exit"
                              << "ApplicationEvent"
                              << "";
        QTest::newRow("shape update") << "Events.drawing(Events.UPDATE_SHAPE_LOCAL, shape)"
                                      << "UpdateLocal"
                                      << "DrawingEvent"
                                      << "shape";
        QTest::newRow("online video") << "Events.video(Events.VIDEO_TIME_CHANGED, video)"
                                      << "VideoTimeChanged"
                                      << "VideoEvent"
                                      << "video";
        QTest::newRow("camera record") << "Events.userVideo(Events.PAUSE_USER_VIDEO, camera)"
                                       << "PauseUserVideo"
                                       << "UserVideoEvent"
                                       << "camera";
        // Leaves the record argument out: the event must still go out, with a null payload.
        QTest::newRow("camera, none") << "Events.userVideo(Events.PUBLISH_USER_VIDEO_LOCAL)"
                                      << "PublishUserVideoLocal"
                                      << "UserVideoEvent"
                                      << "";
        QTest::newRow("sound, none") << "Events.sound(Events.STOP_SOUND_PUBLISHING)"
                                     << "StopSoundPublishing"
                                     << "SoundEvent"
                                     << "";
        QTest::newRow("sound record") << "Events.sound(Events.PUBLISH_SOUND, sound)"
                                      << "PublishSound"
                                      << "SoundEvent"
                                      << "sound";
        QTest::newRow("screen capture") << "Events.screenCapture(Events.RESUME_SCREEN_CAPTURE, screen)"
                                        << "ResumeScreenCapture"
                                        << "ScreenCaptureEvent"
                                        << "screen";
        QTest::newRow("user") << "Events.action(Events.BAN_USER, user)"
                              << "banUser"
                              << "ActionEvent"
                              << "user";
    }
    void raisersDispatchTheirEvent()
    {
        QFETCH(QString, call);
        QFETCH(QString, type);
        QFETCH(QString, className);
        QFETCH(QString, record);

        // Held in shared pointers for the whole test, because a raiser refuses an object that none
        // holds, as strayObjectRaisesNothing shows.
        QHash<QString, QSharedPointer<VO>> records{
            {QStringLiteral("shape"), QSharedPointer<SVGVO>::create()},
            {QStringLiteral("video"), QSharedPointer<VideoVO>::create()},
            {QStringLiteral("camera"), QSharedPointer<UserVideoData>::create()},
            {QStringLiteral("sound"), QSharedPointer<SoundData>::create()},
            {QStringLiteral("screen"), QSharedPointer<ScreenCaptureData>::create()},
            {QStringLiteral("user"), QSharedPointer<User>::create()},
        };
        QVariantMap properties;
        // QML gets all six as bare object pointers under their keys, whichever one the row uses,
        // since the snippet declares all six as required.
        for (auto it = records.cbegin(); it != records.cend(); ++it)
            properties.insert(it.key(), QVariant::fromValue<QObject *>(it.value().data()));

        Dispatcher::instance().addCommand<Capture>(type);
        // The row's call becomes the body of raise(). For the sound record row it is "return
        // Events.sound(Events.PUBLISH_SOUND, sound)", where sound resolves to the property of that
        // name.
        auto o = make("QtObject { required property QtObject shape; required property QtObject video\n"
                      " required property QtObject camera; required property QtObject sound\n"
                      " required property QtObject screen; required property QtObject user\n"
                      " function raise() { return "
                          + call.toUtf8() + " } }",
                      properties);
        QVERIFY(o);
        seen = Seen{};
        QVariant ran;
        // An untyped QML function returns its result as a QVariant, so the return argument has to
        // be of that type.
        QVERIFY(QMetaObject::invokeMethod(o.get(), "raise", Q_RETURN_ARG(QVariant, ran)));
        // Removed before the results are checked, because a failed check leaves the test at once
        // and the command would stay registered for later rows.
        Dispatcher::instance().removeCommand(type);
        QVERIFY(ran.toBool());
        QCOMPARE(seen.type, type);
        QCOMPARE(seen.className, className);
        // Compares addresses: the event must carry the very record passed in, not a copy.
        QCOMPARE(seen.record, record.isEmpty() ? nullptr : records.value(record).data());
    }

    // Records the screen makes: only the named fields are set; the typing participant
    // travels beside an empty message.
    void chatRecordsFromFields()
    {
        Dispatcher::instance().addCommand<Capture>(ChatMessageEvent::SEND_MESSAGE);
        Dispatcher::instance().addCommand<Capture>(ChatMessageEvent::TYPING_MESSAGE_LOCAL);
        auto o = make(
            "QtObject {\n"
            " function send() { return Events.chatMessage(Events.SEND_MESSAGE, {text: \"<b>hi</b>\"}) }\n"
            " function typing() { return Events.chatMessage(Events.TYPING_MESSAGE_LOCAL, {},"
            " {userId: \"u7\", shortname: \"Ира\", nonsense: 1}) } }");
        QVERIFY(o);
        QVariant ran;
        QVERIFY(QMetaObject::invokeMethod(o.get(), "send", Q_RETURN_ARG(QVariant, ran)));
        QVERIFY(ran.toBool());
        // The cast gives null for a record of another class, so the check below covers the class
        // as well.
        auto message = seen.made.objectCast<ChatMessage>();
        QVERIFY(message);
        // The markup must arrive as written, neither escaped nor stripped.
        QCOMPARE(message->text, QStringLiteral("<b>hi</b>"));
        QVERIFY(!message->isPrivate);
        // Fields that the call did not name stay null rather than becoming empty or filled with
        // the own user's data.
        QVERIFY(message->senderId.isNull() && message->recipientId.isNull());
        QVERIFY(!seen.madeUser);

        QVERIFY(QMetaObject::invokeMethod(o.get(), "typing", Q_RETURN_ARG(QVariant, ran)));
        QVERIFY(ran.toBool());
        // An object without fields makes no message at all, so the pointer is null.
        QVERIFY(!seen.made);
        auto user = seen.madeUser.objectCast<SimpleUserData>();
        QVERIFY(user);
        // The unknown key "nonsense" is passed over: the call still returned true and the two
        // known fields are set.
        QCOMPARE(user->userId, QStringLiteral("u7"));
        QCOMPARE(user->shortname, QStringLiteral("Ира"));
        Dispatcher::instance().removeCommand(ChatMessageEvent::SEND_MESSAGE);
        Dispatcher::instance().removeCommand(ChatMessageEvent::TYPING_MESSAGE_LOCAL);
    }

    // An object that no shared pointer holds is not a record of the model: nothing goes out.
    void strayObjectRaisesNothing()
    {
        // Registered although nothing should arrive, so that an event sent by mistake would be
        // noticed.
        Dispatcher::instance().addCommand<Capture>(UserVideoEvent::PAUSE);
        // Lives on the stack, so no shared pointer can own it.
        UserVideoData stray;
        auto o = make("QtObject { required property QtObject record\n"
                      " function raise() { return Events.userVideo(Events.PAUSE_USER_VIDEO, record) } }",
                      {{QStringLiteral("record"), QVariant::fromValue<QObject *>(&stray)}});
        QVERIFY(o);
        seen = Seen{};
        QVariant ran;
        // Keeps the expected warning out of the log and also makes the test fail if it never
        // comes. It has to be set up before the call that warns.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not a record of the model"));
        QVERIFY(QMetaObject::invokeMethod(o.get(), "raise", Q_RETURN_ARG(QVariant, ran)));
        Dispatcher::instance().removeCommand(UserVideoEvent::PAUSE);
        QVERIFY(!ran.toBool());
        // Capture fills in the type whenever it runs, so an empty one shows that it did not.
        QVERIFY(seen.type.isEmpty());
    }

    // An unknown key comes back as its own text, so a missing translation shows up on screen
    // instead of leaving a gap.
    void textLookup()
    {
        auto o = make("QtObject { property string missing: Lang.getConstant(\"no_such_key_here\")\n"
                      " property string locale: Lang.locale }");
        QVERIFY(o);
        QCOMPARE(o->property("missing").toString(), QStringLiteral("no_such_key_here"));
        QCOMPARE(o->property("locale").toString(), QStringLiteral("ru_RU"));
    }

    // A picture the commands pre-loaded is shown from the cache: the portal is asked once,
    // and a second view of it loads with the portal gone.
    void picturesComeThroughTheCache()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QFile f(root.filePath(QStringLiteral("slide.png")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(png(Qt::red));
        // Closed before the server reads the file, so that no bytes are left in the write buffer.
        f.close();
        auto server = std::make_unique<HttpFileServer>(root.path());
        // The query holds an escaped slash. The pre-load and the QML view must treat this address
        // alike, or the second would miss the cache and raise the request count.
        const QString address = server->baseUrl() + QStringLiteral("/slide.png?id=a%2Fb&type=1");

        bool loaded = false;
        // A fault is not reported here; it shows as a timeout of the wait below, because loaded
        // stays false.
        http::HttpService::instance()->getPicture(
            QUrl(address), [&](const http::Picture &) { loaded = true; }, [](const http::Fault &) {});
        QTRY_VERIFY_WITH_TIMEOUT(loaded, 10000);
        QCOMPARE(server->requests().size(), 1);

        auto image = make("Image { required property string address; source: Pictures.source(address) }",
                          {{QStringLiteral("address"), address}});
        QVERIFY(image);
        // The address is wrapped in an image: URL, which makes the QML engine ask an image
        // provider instead of fetching the address itself.
        QVERIFY(image->property("source").toUrl().scheme() == QStringLiteral("image"));
        QTRY_COMPARE_WITH_TIMEOUT(image->property("status").toInt(), 1, 10000);
        QCOMPARE(image->property("sourceSize").toSize(), QSize(8, 6));
        // Still one request after the view is ready, so the picture came from what the pre-load
        // had stored.
        QCOMPARE(server->requests().size(), 1);

        // With the server gone, a load that needed the network would end with an error.
        server.reset();
        // Turning off the Image's own cache matters: the first view is still alive, and its
        // decoded picture would otherwise be reused from memory without asking the provider.
        auto again = make("Image { required property string address; source: Pictures.source(address);"
                          " cache: false }",
                          {{QStringLiteral("address"), address}});
        QVERIFY(again);
        QTRY_COMPARE_WITH_TIMEOUT(again->property("status").toInt(), 1, 10000);
    }

    void pictureErrorsAndOtherSchemes()
    {
        // Nothing is expected to listen on port 1, so the connection fails and the error must
        // reach the Image as status 3.
        auto missing = make("Image { source: Pictures.source(\"http://127.0.0.1:1/none.png\") }");
        QVERIFY(missing);
        QTRY_COMPARE_WITH_TIMEOUT(missing->property("status").toInt(), 3, 20000);

        // A local address passes through unchanged and an empty one stays empty, so neither is
        // wrapped for the provider.
        auto o = make("QtObject { property url local: Pictures.source(\"qrc:/a.png\")\n"
                      " property url none: Pictures.source(\"\") }");
        QVERIFY(o);
        QCOMPARE(o->property("local").toUrl(), QUrl(QStringLiteral("qrc:/a.png")));
        QVERIFY(o->property("none").toUrl().isEmpty());
    }

    // The image loader frees a response only after its finished(): a load the loader cancels
    // finishes once, whether its transfer was under way or not yet started, and at once, since
    // an engine that goes away cancels while the main thread waits for the loader's thread.
    void cancelledPicturesFinishOnce_data()
    {
        QTest::addColumn<bool>("started");
        QTest::newRow("transfer under way") << true;
        QTest::newRow("not yet started") << false;
    }
    void cancelledPicturesFinishOnce()
    {
        QFETCH(bool, started);
        QTcpServer silent; // accepts and never answers
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        // The system chose the port when listen() was called, so the address can be built only
        // now.
        const QString address = QStringLiteral("http://127.0.0.1:%1/photo.png").arg(silent.serverPort());
        PictureProvider provider;
        // Asks the provider directly, without an engine, so the test owns the response and decides
        // when to cancel. The address is percent-encoded as a whole to serve as the id.
        std::unique_ptr<QQuickImageResponse> response(
            provider.requestImageResponse(QString::fromLatin1(QUrl::toPercentEncoding(address)), QSize()));
        // Connected before the cancel, since a signal sent within that call would otherwise be
        // missed.
        QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
        // A pending connection proves that the transfer has begun. In the other row the cancel
        // follows with no turn of the event loop in between.
        if (started)
            QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), 10000);
        response->cancel();
        // Checked with no wait, so finished() must be sent inside cancel() itself.
        QCOMPARE(finished.size(), 1);
        // The error text tells the image loader that there is no picture to take from this
        // response.
        QVERIFY(!response->errorString().isEmpty());
        // Lets the event loop run, so that an aborted reply reporting late would give a second
        // finished() and fail the next line.
        QTest::qWait(100);
        QCOMPARE(finished.size(), 1);
    }
};

ZV_TEST_MAIN(TstScreenTypes)
#include "tst_screentypes.moc"
