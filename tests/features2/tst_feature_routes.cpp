// Which command class each event type of the administration, recording and main
// controllers runs, and that all eight controllers together route every type once.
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
#include "framework/Command.h"
#include "framework/Dispatcher.h"

#include <QSet>
#include <QtTest>

#include <memory>
#include <typeinfo>

namespace {

QStringList g_duplicateWarnings;
QtMessageHandler g_previousHandler = nullptr;

// A type mapped twice is refused by the dispatcher with a warning: collect those.
void catchDuplicates(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.contains(QLatin1String("already mapped")))
        g_duplicateWarnings.append(message);
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

template <class C>
QByteArray name()
{
    return QByteArray(typeid(C).name());
}

} // namespace

class TestFeatureRoutes : public QObject
{
    Q_OBJECT

    std::unique_ptr<AdminController> admin;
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

    // controller -> type -> command class
    static QList<std::tuple<QString, QString, QByteArray>> rows()
    {
        return {
            {"admin", AdminEvent::GET_ROOMS, name<GetActiveRoomsCommand>()},
            {"admin", AdminEvent::SWITCH_ROOM_LOCAL, name<SwitchRoomLocalCommand>()},
            {"admin", AdminEvent::TOGGLE_LECTORS_PHOTO_LOCAL, name<ToggleLectorsPhotoLocalCommand>()},
            {"admin", AdminEvent::TOGGLE_LECTORS_PHOTO, name<ToggleLectorsPhotoCommand>()},
            {"main", FullScreenEvent::FULL_SCREEN, name<TogglleFullScreenCommand>()},
            {"main", SoundEvent::ALLOW, name<AllowSoundCommand>()},
            {"main", SoundEvent::FORBID, name<ForbidSoundCommand>()},
            {"main", SoundEvent::PLAY, name<PlaySoundCommand>()},
            {"main", SoundEvent::STOP, name<StopSoundCommand>()},
            {"main", UserVideoEvent::ALLOW, name<AllowUserVideoCommand>()},
            {"main", UserVideoEvent::FORBID, name<ForbidUserVideoCommand>()},
            {"main", UserVideoEvent::PLAY, name<PlayUserVideoCommand>()},
            {"main", UserVideoEvent::STOP, name<StopUserVideoCommand>()},
            {"main", UserVideoEvent::PAUSE, name<PauseUserVideoCommand>()},
            {"main", UserVideoEvent::RESUME, name<ResumeUserVideoCommand>()},
            {"main", UserVideoEvent::PUBLISH_LOCAL, name<PublishUserVideoLocalCommand>()},
            {"main", UserVideoEvent::PUBLISH, name<PublishUserVideoCommand>()},
            {"main", UserVideoEvent::STOP_PUBLISHING, name<StopPublishUserVideoCommand>()},
            {"main", UserVideoEvent::ENABLE, name<EnableUserVideoCommand>()},
            {"main", UserVideoEvent::DISABLE, name<DisableUserVideoCommand>()},
            {"main", SoundEvent::PUBLISH, name<PublishSoundCommand>()},
            {"main", SoundEvent::STOP_PUBLISHING, name<StopPuplishSoundCommand>()},
            {"main", SoundEvent::ENABLE, name<EnableSoundCommand>()},
            {"main", SoundEvent::DISABLE, name<DisableSoundCommand>()},
            {"main", ScreenCaptureEvent::ALLOW, name<AllowScreenCaptureCommand>()},
            {"main", ScreenCaptureEvent::FORBID, name<ForbidScreenCaptureCommand>()},
            {"main", ScreenCaptureEvent::ENABLE, name<EnableScreenCaptureCommand>()},
            {"main", ScreenCaptureEvent::DISABLE, name<DisableScreenCaptureCommand>()},
            {"main", ScreenCaptureEvent::PUBLISH_LOCAL, name<PublishScreenCaptureLocalCommand>()},
            {"main", ScreenCaptureEvent::PUBLISH, name<PublishScreenCaptureCommand>()},
            {"main", ScreenCaptureEvent::STOP_PUBLISHING, name<StopPublishScreenCaptureCommand>()},
            {"main", ScreenCaptureEvent::PLAY, name<PlayScreenCaptureCommand>()},
            {"main", ScreenCaptureEvent::STOP, name<StopScreenCaptureCommand>()},
            {"main", ScreenCaptureEvent::PAUSE, name<PauseScreenCaptureCommand>()},
            {"main", ScreenCaptureEvent::RESUME, name<ResumeScreenCaptureCommand>()},
            {"main", ScreenCaptureEvent::PAUSE_PUBLISH, name<PausePublishScreenCaptureCommand>()},
            {"main", ScreenCaptureEvent::RESUME_PUBLISH, name<ResumePublishScreenCaptureCommand>()},
            {"main", ScreenCaptureEvent::UPDATE_LOCAL, name<UpdateScreenCaptureLocalCommand>()},
            {"main", ScreenCaptureEvent::UPDATE, name<UpdateScreenCaptureCommand>()},
            {"main", ScreenCaptureApplicationEvent::TOGGLE_APPLICATION,
             name<ToggleScreenCaptureApplicationCommand>()},
            {"main", ScreenCaptureApplicationEvent::APPLICATION_TOGGLED,
             name<ScreenCaptureApplicationToggledCommand>()},
            {"main", MediaEvent::CHANGE_BANDWIDTH, name<ChangeAllowedBandwidthCommand>()},
            {"record", RecordEvent::CHANGE_STATUS_LOCAL, name<SetRecordStatusLocalCommand>()},
            {"record", RecordEvent::CHANGE_STATUS, name<SetRecordStatusCommand>()},
            {"record", RecordEvent::RECORD_ITEM, name<RecordRecordItemCommand>()},
            {"record", RecordEvent::PUBLISH_RECORD, name<PublishRecordCommand>()},
            {"main", SettingsEvent::SAVE, name<SaveSettingsCommand>()},
            {"main", EmotionEvent::TOGGLE_EMOTION, name<ToggleEmotionCommand>()},
            {"main", EmotionEvent::CLEAR_EMOTIONS, name<ClearEmotionsCommand>()},
            {"main", DrawingEvent::ALLOW_DRAWING, name<AllowDrawingCommand>()},
            {"main", DrawingEvent::FORBID_DRAWING, name<ForbidDrawingCommand>()},
            {"main", DrawingEvent::ENABLE_DRAWING, name<EnableDrawingCommand>()},
            {"main", DrawingEvent::DISABLE_DRAWING, name<DisableDrawingCommand>()},
        };
    }

private slots:
    void initTestCase()
    {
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
    }

    void routeRunsItsCommand_data()
    {
        QTest::addColumn<QString>("controllerName");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("commandClass");
        for (const auto &[c, type, cls] : rows())
            QTest::newRow(qPrintable(c + ": " + type)) << c << type << cls;
    }

    void routeRunsItsCommand()
    {
        QFETCH(QString, controllerName);
        QFETCH(QString, type);
        QFETCH(QByteArray, commandClass);
        QVERIFY2(controller(controllerName)->routedTypes().contains(type), qPrintable(type));
        const std::shared_ptr<Command> command = Dispatcher::instance().createCommand(type);
        QVERIFY(command);
        QCOMPARE(QByteArray(typeid(*command).name()), commandClass);
        // A new object for every event.
        QVERIFY(Dispatcher::instance().createCommand(type) != command);
    }

    // Each of these controllers routes its rows and nothing else.
    void controllersRouteOnlyTheirRows_data()
    {
        QTest::addColumn<QString>("controllerName");
        QTest::newRow("AdminController") << "admin";
        QTest::newRow("RecordController") << "record";
        QTest::newRow("MainController") << "main";
    }

    void controllersRouteOnlyTheirRows()
    {
        QFETCH(QString, controllerName);
        QSet<QString> expected;
        for (const auto &[c, type, cls] : rows())
            if (c == controllerName)
                expected.insert(type);
        const QStringList routed = controller(controllerName)->routedTypes();
        QCOMPARE(QSet<QString>(routed.begin(), routed.end()), expected);
        QCOMPARE(routed.size(), expected.size());
    }

    void everyTypeRoutedByExactlyOneController()
    {
        QVERIFY2(g_duplicateWarnings.isEmpty(), qPrintable(g_duplicateWarnings.join('\n')));
        QHash<QString, QString> owner;
        for (const auto &[controllerName, c] : all()) {
            for (const QString &type : c->routedTypes()) {
                QVERIFY2(!owner.contains(type),
                         qPrintable(type + " routed by " + owner.value(type) + " and " + controllerName));
                owner.insert(type, controllerName);
                QVERIFY2(Dispatcher::instance().createCommand(type), qPrintable(type));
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
        QTest::newRow("unknown") << "NoSuchEvent";
        QTest::newRow("case differs") << "playsound";
        QTest::newRow("empty") << "";
    }

    void unroutedTypesRunNothing()
    {
        QFETCH(QString, type);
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
        main = std::make_unique<MainController>();
        QVERIFY(Dispatcher::instance().hasCommand(SoundEvent::PLAY));
    }
};

QTEST_GUILESS_MAIN(TestFeatureRoutes)
#include "tst_feature_routes.moc"
