// Every routing row of the chat, whiteboard, file and presentation controllers: each type
// runs its own command (its remote call, portal request or model change) and nothing
// else; types that none of them routes run nothing.
#include "adapters/CallAdapter.h"
#include "commands/drawing/DrawingRightsCommands.h"
#include "controllers/ChatController.h"
#include "controllers/DrawController.h"
#include "controllers/FilesController.h"
#include "controllers/PresentationController.h"
#include "events/chat/ChatMessageEvent.h"
#include "events/chat/ManageChatEvent.h"
#include "events/drawing/DrawingEvent.h"
#include "events/drawing/DrawingToolEvent.h"
#include "events/drawing/VideoEvent.h"
#include "events/presentation/PresentationEvent.h"
#include "events/presentation/ResourceEvent.h"
#include "events/presentation/SlideEvent.h"

#include "FeatureFixture.h"

#include <QJsonDocument>

#include <functional>
#include <memory>

using Dispatch = std::function<bool()>;
using Check = Dispatch; // the same function type
// Lets QTest::addColumn and QFETCH carry the type through QVariant. Check is an alias of Dispatch,
// so this one registration covers both columns, and a second one for Check would be a
// redefinition.
Q_DECLARE_METATYPE(Dispatch)

namespace {

// Looks the singleton up at call time. The table's lambdas are built before init() prepares a row,
// so they must ask for the model when they run instead of holding on to its contents.
DataLocator *model() { return DataLocator::getInstance(); }

// Builds a deferred dispatch. E has to be spelled out by the caller, because a lambda argument
// gives the compiler nothing to deduce it from through std::function.
template <class E>
Dispatch send(std::function<void(E &)> fill, const QString &type)
{
    // Captures by copy, since the result is stored in the test table and runs long after the
    // caller's arguments are gone. The event is constructed inside, so a row starts from a fresh
    // one.
    return [fill, type] {
        E event(type);
        // plain() and the rows that pass {} leave fill empty, and calling an empty std::function
        // throws std::bad_function_call.
        if (fill)
            fill(event);
        // The result tells whether the type was routed: route() requires true,
        // unroutedTypesRunNothing() requires false.
        return event.dispatch();
    };
}

template <class E>
Dispatch plain(const QString &type)
{
    return send<E>({}, type);
}

// For rows whose effect is seen in the call or portal column alone; the model is not examined
// there.
Check nothing()
{
    return [] { return true; };
}

// Records reduced to their class names, so the table stays readable.
QString argsSummary(const QJsonArray &args)
{
    // For example, an array holding a record with $class "SVGVO" followed by true becomes
    // ["SVGVO",true]. Scalars, and objects without a $class, pass through unchanged and in the
    // same order.
    QJsonArray out;
    for (const QJsonValue &v : args) {
        if (v.isObject() && v.toObject().contains(QStringLiteral("$class")))
            out.append(v.toObject().value(QStringLiteral("$class")));
        else
            out.append(v);
    }
    // Compact output has no spaces or line breaks, and the expected strings in the table are
    // compared as text, so they must be written the same way.
    return QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact));
}

} // namespace

// The service, the connection and the four controllers live for the whole run, while the model is
// rebuilt by init() before each test function and data row. A test notes seq(), acts, and then
// asks the service what was recorded after that number.
class TestFeaturesRouting : public QObject
{
    Q_OBJECT

private:
    // Declared first and so destroyed last, after the members that were set up against it.
    RoomService rs;
    ConnectionPtr connection;
    std::unique_ptr<ChatController> chat;
    std::unique_ptr<DrawController> draw;
    std::unique_ptr<FilesController> files;
    std::unique_ptr<PresentationController> presentation;
    // Numbers the markers test.Marker1, test.Marker2 and so on. The wait goes by method name, so a
    // reused name could be satisfied by a marker left from an earlier row.
    int sentinel = 0;

    // Waits until every remote call made so far has been recorded; returns the calls
    // made since `since`, without the marker.
    QJsonArray callsSince(int since)
    {
        // The marker is sent after the calls under test, so once it has been recorded the earlier
        // ones have been too. This gives rows that expect no call a definite point to stop
        // waiting, without a fixed delay.
        const QString marker = QStringLiteral("test.Marker%1").arg(++sentinel);
        if (!CallAdapter::call(marker))
            return {};
        if (rs.waitForCall(marker).isEmpty())
            return {};
        QJsonArray out;
        // The empty filter asks for calls of whatever method, so a stray call shows up in the
        // result and fails the caller's comparison. The marker itself is dropped by its name.
        for (const QJsonValue &c : rs.calls({}, since))
            if (c.toObject().value(QStringLiteral("method")).toString() != marker)
                out.append(c);
        return out;
    }

    // Must be read before the action under test. The same number bounds both rs.calls() and
    // rs.portalRequests().
    int seq() { return rs.state().value(QStringLiteral("seq")).toInt(); }

private slots:
    void initTestCase()
    {
        // The service must be running before portalUrl() and the connection are used. A failed
        // QVERIFY2 returns at once, and Qt Test then skips the test functions.
        QVERIFY2(rs.start(QJsonObject{{"reactions", false}}), qPrintable(rs.errorString()));
        fixture::resetModel(rs.portalUrl());
        connection = fixture::connect(rs, fixture::makeUser());
        QVERIFY(connection);
        // The controllers come after the connection check, so they exist only when there is a
        // connection for their commands to call through.
        chat = std::make_unique<ChatController>();
        draw = std::make_unique<DrawController>();
        files = std::make_unique<FilesController>();
        presentation = std::make_unique<PresentationController>();
    }

    void cleanupTestCase()
    {
        // Takes things down in the reverse order of initTestCase(): controllers first, then the
        // model's hold on the connection, then the fixture's own handle.
        presentation.reset();
        files.reset();
        draw.reset();
        chat.reset();
        model()->setConnection({});
        connection.reset();
    }

    // A room just entered, with an open presentation of two slides; the first current.
    void init()
    {
        // Qt Test calls init() before each row, so a row that clears or deletes something leaves
        // no trace for the next. The checks count from the state built here: two shapes, two
        // slides, one chat message and one file.
        fixture::resetModel(rs.portalUrl());
        DataLocator *m = model();
        // The two shapes have different classes on purpose of the checks: "a" is an SVGVO at index
        // 0, so the UpdateShape row can prove a replacement by finding a TextBoxVO there.
        const SlidePtr s1 = fixture::slide("s1", {fixture::shape<SVGVO>("a"), fixture::shape<TextBoxVO>("b")},
                                           0);
        // Has no shapes and index 1. The Jump row relies on both: after the jump the slide number
        // is 1 and the shape list is empty.
        const SlidePtr s2 = fixture::slide("s2", {}, 1);
        const PresentationPtr p = fixture::presentation({s1, s2}, "s1");
        m->setCurrentPresentation(p);
        m->setSlides(new BindableList({vo::toVariant(s1), vo::toVariant(s2)}));
        m->setCurrentSlide(s1);
        m->setCurrentSlideId("s1");
        // The list order matters, as rows read item 0 as "a" and compare the ids with a, b.
        m->setShapes(new BindableList({vo::toVariant(s1->shapes[0]), vo::toVariant(s1->shapes[1])}));
        m->chatMessages()->addItem(vo::toVariant(ChatMessagePtr::create()));
        m->files()->addItem(vo::toVariant(fixture::shape<FileData>("f1")));
    }

    // Compares complete lists, so a type that is missing, added or moved to another controller
    // fails here. When a controller gains a type, extend its list and give it a row in
    // route_data().
    void controllersRouteTheirTypesOnly()
    {
        // Registration order is not part of what is tested. Sorting keeps duplicates, so a type
        // listed twice still fails. The list is taken by value, which leaves the argument
        // untouched.
        auto sorted = [](QStringList l) {
            l.sort();
            return l;
        };
        QCOMPARE(sorted(chat->routedTypes()),
                 sorted({"ReceiveMessage", "SendMessage", "ClearChatLocal", "ClearChat",
                         "TypingChatMessageLocal", "TypingChatMessage", "manageChatGetMessages",
                         "updateChatMessageInfo", "downloadChatMessagesReport"}));
        QCOMPARE(sorted(draw->routedTypes()),
                 sorted({"DrawLocal", "DrawShape", "ClearLocal", "ClearShape", "UpdateShape", "UpdateLocal",
                         "DeleteLocal", "DeleteShape", "SelectTool"}));
        QCOMPARE(sorted(files->routedTypes()),
                 sorted({"LocalFileSelected", "FileUploaded", "FilesUpdate", "FilesAdd", "FileDeleteLocal",
                         "FileDelete", "Parse", "ResourceStatusChange", "SetRights", "SearchResource",
                         "ResourceSelected", "AddResourseToWhiteBoard"}));
        QCOMPARE(sorted(presentation->routedTypes()),
                 sorted({"CreatePresentation", "AddPresentation", "LoadPresentation", "LoadPresentationLocal",
                         "DeletePresentationLocal", "ClosePresentationLocal", "ClosePresentation",
                         "JumpSlideLocal", "Jump", "AddSlideLocal", "AddSlide", "DeleteSlideLocal",
                         "DeleteSlide", "VideoTimeChanged"}));
    }

    // A row streams its five values in the order of the columns below. In most features a pair of
    // types splits the work: the "Local" one calls the server and leaves the model alone, the
    // other changes the model and calls nothing.
    void route_data()
    {
        QTest::addColumn<Dispatch>("dispatch");
        QTest::addColumn<QString>("call");   // expected remote method, "" for none
        QTest::addColumn<QString>("args");   // its arguments, records by class name
        QTest::addColumn<QString>("portal"); // expected portal method or page, "" for none
        QTest::addColumn<Check>("check");    // the model change

        // Invoked from inside the fill function, so the message is created when the row is
        // dispatched, not when the table is built.
        auto chatMessage = [] {
            auto m = ChatMessagePtr::create();
            m->text = "привет";
            return m;
        };
        auto someone = [] {
            auto u = SimpleUserDataPtr::create();
            u->userId = "other";
            u->shortname = "Он";
            return u;
        };

        // ChatController
        QTest::newRow("ReceiveMessage")
            << send<ChatMessageEvent>([=](auto &e) { e.messageData = chatMessage(); }, "ReceiveMessage") << ""
            << ""
            << "" << Check([] { return model()->chatMessages()->length() == 2; });
        // The message goes to the server but is not added locally: the count stays at the one
        // message from init(). ReceiveMessage is what raises it to two.
        QTest::newRow("SendMessage") << send<ChatMessageEvent>(
            [=](auto &e) { e.messageData = chatMessage(); }, "SendMessage")
                                     << "chat.SendMessage"
                                     << R"(["ChatMessage"])"
                                     << "" << Check([] { return model()->chatMessages()->length() == 1; });
        QTest::newRow("ClearChatLocal") << plain<ChatMessageEvent>("ClearChatLocal") << "chat.ClearChat"
                                        << "[]"
                                        << "" << Check([] { return model()->chatMessages()->length() == 1; });
        QTest::newRow("ClearChat") << plain<ChatMessageEvent>("ClearChat") << ""
                                   << ""
                                   << "" << Check([] { return model()->chatMessages()->length() == 0; });
        QTest::newRow("TypingChatMessageLocal")
            << send<ChatMessageEvent>([=](auto &e) { e.userData = someone(); }, "TypingChatMessageLocal")
            << "chat.SendTyping"
            << R"(["SimpleUserData"])"
            << "" << Check([] { return model()->typingText().isEmpty(); });
        // Checks the end of the text alone, so the wording in front of the colon can change
        // without breaking the row.
        QTest::newRow("TypingChatMessage")
            << send<ChatMessageEvent>([=](auto &e) { e.userData = someone(); }, "TypingChatMessage") << ""
            << ""
            << "" << Check([] { return model()->typingText().endsWith(": 1"); });
        QTest::newRow("manageChatGetMessages") << plain<ManageChatEvent>("manageChatGetMessages") << ""
                                               << ""
                                               << "GetChatMessages" << nothing();
        QTest::newRow("updateChatMessageInfo") << plain<ManageChatEvent>("updateChatMessageInfo") << ""
                                               << ""
                                               << "UpdateChatMessage" << nothing();
        // Expects the same portal name as manageChatGetMessages. The portal column compares names,
        // not parameters, so what sets the two requests apart is not covered here.
        QTest::newRow("downloadChatMessagesReport")
            << plain<ManageChatEvent>("downloadChatMessagesReport") << ""
            << ""
            << "GetChatMessages" << nothing();

        // DrawController
        auto drawn = [](const QString &type, const ShapeVOPtr &s, bool load = false) {
            // The shape is captured as a pointer made while the table is built, so it is never the
            // object that init() puts into the model, even when the ids are equal.
            return send<DrawingEvent>(
                [=](auto &e) {
                    e.shapeVO = s;
                    e.loadShapeData = load;
                },
                type);
        };
        // The true passed as load reappears as the second argument of the remote call. The shape
        // list stays at two, because drawing locally waits for DrawShape to change the model.
        QTest::newRow("DrawLocal") << drawn("DrawLocal", fixture::shape<SVGVO>("n"), true) << "draw.DrawShape"
                                   << R"(["SVGVO",true])"
                                   << "" << Check([] { return model()->shapes()->length() == 2; });
        QTest::newRow("DrawShape")
            << drawn("DrawShape", fixture::shape<SVGVO>("n")) << ""
            << ""
            << "" << Check([] {
                   return fixture::idsOf(model()->shapes()) == QStringList{"a", "b", "n"};
               });
        QTest::newRow("ClearLocal") << plain<DrawingEvent>("ClearLocal") << "draw.ClearDraw"
                                    << "[]"
                                    << "" << Check([] { return model()->shapes()->length() == 2; });
        QTest::newRow("ClearShape") << plain<DrawingEvent>("ClearShape") << ""
                                    << ""
                                    << "" << Check([] { return model()->shapes()->length() == 0; });
        // The new shape has the id "a" but another class. The cast of item 0 succeeds only if the
        // stored SVGVO was replaced at its own position.
        QTest::newRow("UpdateShape") << drawn("UpdateShape", fixture::shape<TextBoxVO>("a")) << ""
                                     << ""
                                     << "" << Check([] {
                                            return vo::cast<TextBoxVO>(model()->shapes()->itemAt(0))
                                                != nullptr;
                                        });
        QTest::newRow("UpdateLocal") << drawn("UpdateLocal", fixture::shape<SVGVO>("a")) << "draw.UpdateShape"
                                     << R"(["SVGVO"])"
                                     << "" << Check([] {
                                            return vo::cast<SVGVO>(model()->shapes()->itemAt(0)) != nullptr;
                                        });
        QTest::newRow("DeleteLocal") << drawn("DeleteLocal", fixture::shape<SVGVO>("a")) << "draw.DeleteShape"
                                     << R"(["SVGVO"])"
                                     << "" << Check([] { return model()->shapes()->length() == 2; });
        // The shape sent is a separate object that shares just the id with the stored one, so the
        // row also shows that removal goes by id and not by pointer.
        QTest::newRow("DeleteShape") << drawn("DeleteShape", fixture::shape<SVGVO>("a")) << ""
                                     << ""
                                     << "" << Check([] {
                                            return fixture::idsOf(model()->shapes()) == QStringList{"b"};
                                        });
        // DrawingToolEvent takes the tool in its constructor, so it does not fit send(), which
        // builds an event from the type alone.
        QTest::newRow("SelectTool") << Dispatch([] {
            DrawingToolEvent e("SelectTool", "5");
            return e.dispatch();
        }) << ""
                                    << ""
                                    << "" << Check([] { return model()->drawingSelectedTool() == "5"; });

        // FilesController
        auto resource = [](const QString &type, std::function<void(ResourceEvent &)> fill) {
            return send<ResourceEvent>(fill, type);
        };
        // Refused, so that the row shows this command alone (a success goes on to "FileUploaded").
        QTest::newRow("LocalFileSelected") << Dispatch([this] {
            // Set when the row is dispatched, not when the table is built, so the refusal is in
            // place just before this upload starts.
            rs.setPortalAnswer("UploadFile", {{"error", "refused"}}, true);
            ResourceEvent e("LocalFileSelected");
            e.resourceName = "a.txt";
            e.fileBinaryData = "x";
            return e.dispatch();
        }) << ""
                                           << ""
                                           << "UploadFile" << Check([] { return model()->uploadingFile(); });
        QTest::newRow("FileUploaded") << resource("FileUploaded",
                                                  [](auto &e) {
                                                      e.resourceId = "up-1";
                                                      e.loadPresentation = true;
                                                  })
                                      << "files.UpdateFileData"
                                      << R"(["FileData",true])"
                                      << "" << nothing();
        // The length must stay at one while the name changes, which tells an update in place from
        // an added second entry.
        QTest::newRow("FilesUpdate") << resource("FilesUpdate",
                                                 [](auto &e) {
                                                     e.fileData = fixture::shape<FileData>("f1");
                                                     e.fileData->name = "new";
                                                 })
                                     << ""
                                     << ""
                                     << "" << Check([] {
                                            return model()->files()->length() == 1
                                                && vo::cast<FileData>(model()->files()->itemAt(0))->name
                                                == "new";
                                        });
        QTest::newRow("FilesAdd") << resource("FilesAdd",
                                              [](auto &e) { e.fileData = fixture::shape<FileData>("f2"); })
                                  << ""
                                  << ""
                                  << "" << Check([] { return model()->files()->length() == 2; });
        QTest::newRow("FileDeleteLocal")
            << resource("FileDeleteLocal", [](auto &e) { e.resourceId = "f1"; }) << "files.DeleteFile"
            << R"(["f1"])"
            << "" << Check([] { return model()->files()->length() == 1; });
        QTest::newRow("FileDelete") << resource("FileDelete", [](auto &e) { e.resourceId = "f1"; }) << ""
                                    << ""
                                    << "" << Check([] { return model()->files()->length() == 0; });
        // The two fields become the two arguments in order: the resource id "f1", then the
        // loadPresentation flag.
        QTest::newRow("Parse") << resource("Parse",
                                           [](auto &e) {
                                               e.resourceId = "f1";
                                               e.loadPresentation = true;
                                           })
                               << "files.ParseFile"
                               << R"(["f1",true])"
                               << "" << nothing();
        QTest::newRow("ResourceStatusChange")
            << resource("ResourceStatusChange", [](auto &e) { e.resourceStatus = 3; }) << ""
            << ""
            << "" << Check([] { return model()->presentationStatus() == 3; });
        QTest::newRow("SetRights") << resource("SetRights",
                                               [](auto &e) {
                                                   e.resourceId = "f1";
                                                   e.allowDownload = true;
                                               })
                                   << "files.SetFileRights"
                                   << R"(["f1",true])"
                                   << "" << nothing();
        QTest::newRow("SearchResource")
            << resource("SearchResource", [](auto &e) { e.searchText = "круг"; }) << ""
            << ""
            << "SearchResource" << nothing();
        // "r9" is not in the model's file list; the id is passed to the server as given.
        QTest::newRow("ResourceSelected")
            << resource("ResourceSelected", [](auto &e) { e.resourceId = "r9"; }) << "files.AddResource"
            << R"(["r9"])"
            << "" << nothing();
        // The type is routed, so dispatch() still has to return true in route(); that sets it
        // apart from the types in unroutedTypesRunNothing(), which return false.
        QTest::newRow("AddResourseToWhiteBoard changes nothing")
            << resource("AddResourseToWhiteBoard", [](auto &e) { e.resourceId = "f1"; }) << ""
            << ""
            << ""
            << Check([] { return model()->files()->length() == 1 && model()->shapes()->length() == 2; });

        // PresentationController
        auto pres = [](const QString &type, std::function<void(PresentationEvent &)> fill) {
            return send<PresentationEvent>(fill, type);
        };
        auto slideEv = [](const QString &type, std::function<void(SlideEvent &)> fill) {
            return send<SlideEvent>(fill, type);
        };
        QTest::newRow("CreatePresentation")
            << pres("CreatePresentation", [](auto &e) { e.presentationData = PresentationPtr::create(); })
            << "presentation.CreatePresentation"
            << R"(["Presentation"])"
            << "" << nothing();
        QTest::newRow("AddPresentation changes nothing")
            << pres("AddPresentation", [](auto &e) { e.presentationData = PresentationPtr::create(); }) << ""
            << ""
            << "" << Check([] { return model()->currentPresentation()->ID == "p-1"; });
        // The loaded presentation has one slide, "x", where init() left two with "s1" current, so
        // both conditions fail unless the old slides were replaced.
        QTest::newRow("LoadPresentation")
            << pres("LoadPresentation",
                    [](auto &e) { e.presentationData = fixture::presentation({fixture::slide("x")}, "x"); })
            << ""
            << ""
            << ""
            << Check([] { return model()->slides()->length() == 1 && model()->currentSlideId() == "x"; });
        QTest::newRow("LoadPresentationLocal")
            << pres("LoadPresentationLocal", [](auto &e) { e.fileId = "f7"; })
            << "presentation.LoadPresentation"
            << R"(["f7"])"
            << "" << nothing();
        QTest::newRow("DeletePresentationLocal")
            << pres("DeletePresentationLocal", [](auto &e) { e.fileId = "f7"; })
            << "presentation.DeletePresentation"
            << R"(["f7"])"
            << "" << nothing();
        // The slides must still be there after the request; they go away with ClosePresentation,
        // checked in the next row.
        QTest::newRow("ClosePresentationLocal")
            << pres("ClosePresentationLocal", {}) << "presentation.ClosePresentation"
            << "[]"
            << "" << Check([] { return model()->slides() != nullptr; });
        QTest::newRow("ClosePresentation")
            << pres("ClosePresentation", {}) << ""
            << ""
            << "" << Check([] { return !model()->slides() && !model()->currentPresentation(); });
        QTest::newRow("JumpSlideLocal")
            << slideEv("JumpSlideLocal", [](auto &e) { e.slideId = "s2"; }) << "presentation.JumpToSlide"
            << R"(["s2"])"
            << "" << Check([] { return model()->currentSlideId() == "s1"; });
        // The number is the slide's zero-based index, so "s2" gives 1. The shape list empties
        // because the shapes "a" and "b" belong to "s1".
        QTest::newRow("Jump") << slideEv("Jump", [](auto &e) { e.slideId = "s2"; }) << ""
                              << ""
                              << "" << Check([] {
                                     return model()->currentSlideNumber() == 1
                                         && model()->shapes()->isEmpty();
                                 });
        QTest::newRow("AddSlideLocal") << slideEv("AddSlideLocal", {}) << "presentation.AddSlide"
                                       << "[]"
                                       << "" << Check([] { return model()->slides()->length() == 2; });
        QTest::newRow("AddSlide") << slideEv("AddSlide",
                                             [](auto &e) { e.slideData = fixture::slide("s3", {}, 2); })
                                  << ""
                                  << ""
                                  << "" << Check([] { return model()->slides()->length() == 3; });
        QTest::newRow("DeleteSlideLocal")
            << slideEv("DeleteSlideLocal", [](auto &e) { e.slideId = "s2"; }) << "presentation.DeleteSlide"
            << R"(["s2"])"
            << "" << Check([] { return model()->slides()->length() == 2; });
        QTest::newRow("DeleteSlide") << slideEv("DeleteSlide", [](auto &e) { e.slideId = "s2"; }) << ""
                                     << ""
                                     << "" << Check([] { return model()->slides()->length() == 1; });
        // Like SelectTool, this event needs a second constructor argument, here the video shape,
        // so it is built by hand.
        QTest::newRow("VideoTimeChanged") << Dispatch([] {
            VideoEvent e("VideoTimeChanged", fixture::shape<VideoVO>("v"));
            return e.dispatch();
        }) << "draw.UpdateVideoShapePosition"
                                          << R"(["VideoVO"])"
                                          << "" << nothing();
    }

    void route()
    {
        QFETCH(Dispatch, dispatch);
        QFETCH(QString, call);
        QFETCH(QString, args);
        QFETCH(QString, portal);
        QFETCH(Check, check);

        // Taken before the dispatch so that nothing the command sends can fall outside the range
        // examined below.
        const int since = seq();
        QVERIFY(dispatch());
        // Runs before anything below waits, so it sees what the dispatch did by itself.
        // LocalFileSelected depends on this: its uploading flag is checked before the wait for the
        // portal request.
        QVERIFY(check());

        const QJsonArray calls = callsSince(since);
        QStringList methods;
        for (const QJsonValue &c : calls)
            methods << c.toObject().value("method").toString();
        // Comparing the whole list catches a missing, a wrong and an extra call alike. QCOMPARE
        // returns on a mismatch, so the first() below is reached with exactly one call in the
        // array.
        QCOMPARE(methods, call.isEmpty() ? QStringList() : QStringList{call});
        if (!call.isEmpty())
            QCOMPARE(argsSummary(calls.first().toObject().value("args").toArray()), args);

        if (!portal.isEmpty()) {
            // A portal request may be recorded some time after dispatch() returns, so the row
            // polls for it for up to ten seconds.
            QTRY_VERIFY_WITH_TIMEOUT(!rs.portalRequests(portal, since).isEmpty(), 10000);
            // Let its answer arrive before the next row resets the model.
            QTest::qWait(50);
        }
        // Counts requests of any name. Together with the wait above, a count of one means that the
        // expected request was the sole one.
        QJsonArray portalRequests = rs.portalRequests({}, since);
        QCOMPARE(portalRequests.size(), portal.isEmpty() ? 0 : 1);
    }

    // The drawing-rights commands are routed by MainController; here they run directly.
    void drawingRightsCommandsCallTheServer_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("method");
        QTest::newRow("AllowDrawing") << "AllowDrawing"
                                      << "draw.AllowDrawing";
        QTest::newRow("ForbidDrawing") << "ForbidDrawing"
                                       << "draw.ForbidDrawing";
    }

    void drawingRightsCommandsCallTheServer()
    {
        QFETCH(QString, type);
        QFETCH(QString, method);
        auto who = SimpleUserDataPtr::create();
        who->userId = "pupil-3";
        who->shortname = "Петя";
        // The shape argument is left empty; the person whose rights change travels as the event's
        // user.
        DrawingEvent e(type, {}, who);
        const int since = seq();
        if (type == "AllowDrawing")
            std::make_shared<AllowDrawingCommand>()->execute(e);
        else
            std::make_shared<ForbidDrawingCommand>()->execute(e);
        const QJsonArray calls = callsSince(since);
        // Guards the first() calls below, which need a non-empty array.
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().toObject().value("method").toString(), method);
        const QJsonObject arg = calls.first().toObject().value("args").toArray().first().toObject();
        QCOMPARE(arg.value("$class").toString(), QString("SimpleUserData"));
        QCOMPARE(arg.value("userId").toString(), QString("pupil-3"));
        QCOMPARE(arg.value("shortname").toString(), QString("Петя"));
        QVERIFY(!model()->user()->drawingEnabled()); // the local user is not touched
    }

    void unroutedTypesRunNothing_data()
    {
        QTest::addColumn<Dispatch>("dispatch");
        // The drawing-rights types of DrawingEvent belong to another controller.
        for (const char *type : {"AllowDrawing", "ForbidDrawing", "EnableDrawing", "DisableDrawing"})
            QTest::newRow(type) << send<DrawingEvent>(
                [](auto &e) { e.userData = SimpleUserDataPtr::create(); }, type);
        QTest::newRow("unknown chat type") << plain<ChatMessageEvent>("SendMessageLocal");
        // Differs from the routed "AddResourseToWhiteBoard" in one letter and one capital. Types
        // are matched exactly, so the routed spelling has to be kept wherever that event is sent.
        QTest::newRow("unknown resource type") << plain<ResourceEvent>("AddResourceToWhiteboard");
    }

    void unroutedTypesRunNothing()
    {
        QFETCH(Dispatch, dispatch);
        // Remembered so that the test compares before and after, whatever value the model's user
        // starts with.
        const bool drawingEnabled = model()->user()->drawingEnabled();
        const int since = seq();
        // The event must go unclaimed. The checks that follow make sure that it also left no call,
        // model change or portal request behind.
        QVERIFY(!dispatch());
        QCOMPARE(callsSince(since).size(), 0);
        QCOMPARE(model()->user()->drawingEnabled(), drawingEnabled);
        QCOMPARE(fixture::idsOf(model()->shapes()), QStringList({"a", "b"}));
        QCOMPARE(rs.portalRequests({}, since).size(), 0);
    }
};

// Creates a QCoreApplication, whose event loop the waits need, without requiring a display. The
// .moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestFeaturesRouting)
#include "tst_features_routing.moc"
