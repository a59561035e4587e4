// The feature commands that talk to the portal, against the room service: chat
// management, resource search, upload, and the slide picture pre-loading chain.
#include "Lang.h"
#include "commands/presentation/PresentationCommands.h"
#include "commands/resources/UploadPostHelper.h"
#include "controllers/ChatController.h"
#include "controllers/FilesController.h"
#include "controllers/PresentationController.h"
#include "events/ZelvaneErrorEvent.h"
#include "events/chat/ManageChatEvent.h"
#include "events/presentation/PresentationEvent.h"
#include "events/presentation/ResourceEvent.h"
#include "events/presentation/SlideEvent.h"
#include "framework/Command.h"
#include "framework/Dispatcher.h"
#include "http/HttpService.h"
#include "rtmp/SharedObject.h"
#include "runtime/Runtime.h"

#include "FeatureFixture.h"

#include "http/XmlAnswer.h"
#include <QJsonDocument>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <memory>

namespace {

// The one model that the commands under test read and write; cases look for results here.
DataLocator *model() { return DataLocator::getInstance(); }

// A global because RecordErrorCommand is registered by type and is not handed a list to fill.
// init() empties it.
QStringList errorsSeen;

// Stands in for the application's error handling.
class RecordErrorCommand : public Command
{
public:
    // The cast is unchecked and relies on the command being registered for
    // ZelvaneErrorEvent::ERROR alone, as initTestCase() does.
    void execute(Event &event) override { errorsSeen << static_cast<ZelvaneErrorEvent &>(event).text; }
};

// With an empty argument this gives the beginning shared by the fault texts, for cases that cannot
// know the exact reason.
QString faultText(const QString &faultString)
{
    return Lang::getConstant("app_l__connect_error") + ": " + faultString;
}

// A variant that is invalid or holds another type converts to an empty list, so the result is then
// empty as well.
QStringList elementTexts(const QVariant &list)
{
    QStringList out;
    for (const http::XmlElement &e : list.value<QList<http::XmlElement>>())
        out << e.text();
    return out;
}

} // namespace

// One room service and one connection serve all cases, as starting them takes time. Between cases
// init() resets the model, the portal's answers, the picture cache and the recorded lists. A case
// dispatches an event as the interface would, then checks what the service received and what
// changed in the model.
class TestFeaturesPortal : public QObject
{
    Q_OBJECT

private:
    RoomService rs;
    ConnectionPtr connection;
    // The list of users in the room; the chat list takes its "online" flags from it.
    QSharedPointer<rtmp::SharedObject> usersSo;
    // The controllers are created once and held for the whole run; the cases do not call them and
    // go through dispatched events instead.
    std::unique_ptr<ChatController> chat;
    std::unique_ptr<FilesController> files;
    std::unique_ptr<PresentationController> presentation;
    // Replaced before each case, which also deletes the directory of the case before.
    std::unique_ptr<QTemporaryDir> cacheDir;
    // Addresses that would have been opened outside the application, recorded by the opener set in
    // initTestCase().
    QList<QUrl> opened;

    // The service's running number. Read it before the action and pass it as `since`, so that
    // requests of earlier cases or steps are left out.
    int seq() { return rs.state().value("seq").toInt(); }

    // The latest request of that method since `since`, once it has arrived.
    QJsonObject lastRequest(const QString &method, int since)
    {
        // qWait() runs the event loop, without which the request could not leave. After ten
        // seconds an empty object is returned, which then fails the caller's comparison.
        QDeadlineTimer deadline(10000);
        QJsonArray all;
        while ((all = rs.portalRequests(method, since)).isEmpty() && !deadline.hasExpired())
            QTest::qWait(20);
        return all.isEmpty() ? QJsonObject() : all.last().toObject();
    }

    // Picture downloads are recognised by their path, not by a method. The ids come in the order
    // of the requests, so the order of loading can be compared too.
    QStringList pictureRequests(int since)
    {
        QStringList out;
        for (const QJsonValue &r : rs.portalRequests({}, since))
            if (r.toObject().value("path").toString() == "/download_file.html")
                out << r.toObject().value("query").toObject().value("file_id").toString();
        return out;
    }

    // Slides 0..7, each with one picture "p<i>".
    PresentationPtr pictureSlides(const QString &current)
    {
        // The ids p0 to p7 match the files that initTestCase() gives the service.
        QList<SlidePtr> slides;
        for (int i = 0; i < 8; ++i)
            slides << fixture::slide(QString("s%1").arg(i),
                                     {fixture::picture(QString("i%1").arg(i), QString("p%1").arg(i))});
        return fixture::presentation(slides, current);
    }

    // The depth counts the current slide, so 2 means one slide ahead. start and end bound the
    // delay before each step in seconds, and 0 for both means no wait. Cases load their
    // presentation with depth 0 so that the loading itself starts no chain, then set the depth
    // they need.
    void preloadSettings(int depth, int start = 0, int end = 0)
    {
        model()->setCachePresentationImages(true);
        model()->setSlidesToCache(depth);
        model()->setSlidesCacheTimeStart(start);
        model()->setSlidesCacheTimeEnd(end);
    }

    // The chain has ended: nothing waits and the picture last asked for has arrived.
    bool chainIdle(int expectedCached)
    {
        // There may be no timer yet. An idle timer alone proves nothing, since a picture may still
        // be on its way, so the number of loaded pictures is checked too. With an expected count
        // of 0 this holds from the start, and callers therefore wait a little longer.
        QTimer *t = model()->cachingTimer();
        return model()->cachedImages()->length() == expectedCached && (!t || !t->isActive());
    }

private slots:
    void initTestCase()
    {
        QJsonObject pictures;
        for (int i = 0; i < 8; ++i)
            pictures.insert(QString("p%1").arg(i),
                            QJsonObject{{"picture", "plain"}, {"width", 8}, {"height", 6}});
        // A file that the portal answers with a page of text, for the case of an answer that is no
        // picture.
        pictures.insert("not-a-picture",
                        QJsonObject{{"text", "<html>Файл не найден</html>"}, {"contentType", "text/html"}});
        // Of the two chat authors u-online is in the user list and u-gone is not, which gives one
        // message of each online state.
        const QJsonObject scenario{
            {"reactions", false},
            {"files", pictures},
            {"usersSo", QJsonArray{QJsonObject{{"ID", "u-online"}}}},
            {"chatAdminList",
             QJsonArray{QJsonObject{{"id", "m1"}, {"user_id", "u-online"}, {"text", "<b>да</b>"}},
                        QJsonObject{{"id", "m2"}, {"user_id", "u-gone"}, {"text", "нет"}}}},
            {"resources",
             QJsonObject{{"File", QJsonArray{"file-a", "file-b"}}, {"LibraryVideo", QJsonArray{"video-a"}}}},
        };
        QVERIFY2(rs.start(scenario), qPrintable(rs.errorString()));
        fixture::resetModel(rs.portalUrl());
        connection = fixture::connect(rs, fixture::makeUser());
        QVERIFY(connection);
        usersSo.reset(rtmp::SharedObject::getRemote("users_so", connection.data()));
        QSignalSpy synced(usersSo.data(), &rtmp::SharedObject::sync);
        QVERIFY(usersSo->connect(connection.data()));
        // The shared object fills after connecting; without this wait the first chat case could
        // find every author offline.
        QTRY_VERIFY_WITH_TIMEOUT(usersSo->data().contains("u-online"), 10000);
        model()->setUsers_so(usersSo);

        chat = std::make_unique<ChatController>();
        files = std::make_unique<FilesController>();
        presentation = std::make_unique<PresentationController>();
        Dispatcher::instance().addCommand<RecordErrorCommand>(ZelvaneErrorEvent::ERROR);
        // The opener takes the place of the system's browser. It captures this, so
        // cleanupTestCase() has to remove it before the object goes.
        runtime::Runtime::instance()->setUrlOpener([this](const QUrl &url) {
            opened << url;
            return true;
        });
    }

    // The shared object was made with a plain pointer to the connection, so it is let go first,
    // both in the model and here, and the connection after it.
    void cleanupTestCase()
    {
        runtime::Runtime::instance()->setUrlOpener({});
        model()->setUsers_so({});
        usersSo.reset();
        model()->setConnection({});
        connection.reset();
    }

    void init()
    {
        // A fresh picture cache: what an earlier case loaded is asked for again.
        cacheDir = std::make_unique<QTemporaryDir>();
        // From here on the service no longer points at the directory that the line above deleted.
        http::HttpService::instance()->setCacheDirectory(cacheDir->path());
        fixture::resetModel(rs.portalUrl());
        // Answers set for every attempt stay in force, so without this they would reach the cases
        // that follow.
        rs.resetPortalAnswers();
        errorsSeen.clear();
        opened.clear();
        // Takes out a source left by an earlier case; the one in delaysComeFromTheRandomSource()
        // refers to a local variable that is gone by now.
        JumpToSlideCommand::setRandomSource({});
    }

    // Runs after a failed case too. A chain still waiting would otherwise send its next request
    // during the following case and spoil its counts.
    void cleanup()
    {
        if (QTimer *t = model()->cachingTimer())
            t->stop();
    }

    // --- chat management ---

    void getChatMessages_data()
    {
        QTest::addColumn<QString>("lectorId");
        QTest::addColumn<QString>("sentUserId");
        QTest::newRow("no lectorID: the ID") << ""
                                             << "me";
        QTest::newRow("lectorID when set") << "code-7"
                                           << "code-7";
    }

    void getChatMessages()
    {
        QFETCH(QString, lectorId);
        QFETCH(QString, sentUserId);
        model()->setUser(fixture::makeUser("me", lectorId));
        // The answer is expected to bring a new list object, so a changed pointer is the sign that
        // it has been handled.
        BindableList *before = model()->chatMessagesAdminList();
        const int since = seq();
        ManageChatEvent e(ManageChatEvent::GET_MESSAGES);
        e.dispatch();
        QTRY_VERIFY_WITH_TIMEOUT(model()->chatMessagesAdminList() != before, 10000);
        const QJsonObject form = lastRequest("GetChatMessages", since).value("form").toObject();
        // The whole form is compared, so an extra field fails as well as a missing one.
        QCOMPARE(form, (QJsonObject{{"user_id", sentUserId}, {"room_id", "room-1"}}));

        const BindableList *list = model()->chatMessagesAdminList();
        QCOMPARE(list->length(), 2);
        const QVariantMap first = list->itemAt(0).toMap();
        QCOMPARE(first.value("id").toString(), QString("m1"));
        // The portal does not send this flag; it comes from looking up the user_id in the shared
        // user list.
        QCOMPARE(first.value("online"), QVariant(true));
        QCOMPARE(first.value("text").toString(), QString("<b>да</b>")); // kept as sent
        QCOMPARE(list->itemAt(1).toMap().value("online"), QVariant(false));
    }

    void getChatMessagesEmptyRefusedAndFaulty()
    {
        // An empty array: a new empty list.
        rs.setPortalAnswer("GetChatMessages", {{"data", "[]"}}, true);
        BindableList *before = model()->chatMessagesAdminList();
        // Makes the old list non-empty, so a length of 0 below can come from nothing but the new
        // list.
        before->addItem(1);
        ManageChatEvent empty(ManageChatEvent::GET_MESSAGES);
        empty.dispatch();
        QTRY_VERIFY_WITH_TIMEOUT(model()->chatMessagesAdminList() != before, 10000);
        QCOMPARE(model()->chatMessagesAdminList()->length(), 0);

        // A refusal changes nothing and shows nothing.
        before = model()->chatMessagesAdminList();
        int since = seq();
        // With true the answer holds for one request; cases in which a request may be repeated
        // leave it out.
        rs.setPortalAnswer("GetChatMessages", {{"error", "denied"}}, true);
        ManageChatEvent refused(ManageChatEvent::GET_MESSAGES);
        refused.dispatch();
        lastRequest("GetChatMessages", since);
        // Nothing signals that something did not happen, so once the request has arrived the
        // answer gets a moment to take effect.
        QTest::qWait(200);
        QCOMPARE(model()->chatMessagesAdminList(), before);
        QCOMPARE(model()->statusText(), QString(""));

        // A fault: the status text.
        rs.setPortalAnswer("GetChatMessages", {{"$httpStatus", 500}}, true);
        ManageChatEvent faulty(ManageChatEvent::GET_MESSAGES);
        faulty.dispatch();
        QTRY_VERIFY_WITH_TIMEOUT(!model()->statusText().isEmpty(), 10000);
        // Only the beginning is fixed; what follows depends on the reason given for the fault.
        QVERIFY2(model()->statusText().startsWith(faultText("")), qPrintable(model()->statusText()));
        QVERIFY(!model()->statusText().contains(", details: "));
        QCOMPARE(model()->chatMessagesAdminList(), before);
    }

    void updateChatMessageSendsTheFlags()
    {
        const int since = seq();
        ManageChatEvent e(ManageChatEvent::UPDATE_MESSAGE_INFO);
        // The flags are booleans here and arrive as the words "true" and "false". The "&" in the
        // comment must be escaped in the form body, or the field would end there.
        e.message = {{"id", "m1"},
                     {"marked", true},
                     {"important", false},
                     {"answered", true},
                     {"comment", "ответ дан & ок"}};
        e.dispatch();
        const QJsonObject form = lastRequest("UpdateChatMessage", since).value("form").toObject();
        QCOMPARE(form,
                 (QJsonObject{{"user_id", "me"},
                              {"room_id", "room-1"},
                              {"message_id", "m1"},
                              {"marked", "true"},
                              {"important", "false"},
                              {"answered", "true"},
                              {"comment", "ответ дан & ок"}}));
    }

    void downloadReportOpensTheAddress()
    {
        const int since = seq();
        ManageChatEvent e(ManageChatEvent::DOWNLOAD_MESSAGES_REPORT);
        e.dispatch();
        // The portal names the report by an address without a host; what is opened has to be
        // complete.
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, 10000);
        QCOMPARE(opened.first().toString(), rs.portalUrl() + "/chat_report.html?room=room-1");
        // The report uses the same portal method as the message list, and the export field tells
        // the two apart.
        QCOMPARE(lastRequest("GetChatMessages", since).value("form").toObject().value("export").toString(),
                 QString("true"));
    }

    void reportAddressForms_data()
    {
        QTest::addColumn<QString>("reportUrl");
        QTest::addColumn<QString>("expected"); // after the portal's address; "" when nothing opens
        // Resolved like a link on a page in /zelvane/: a plain name stays in that directory, a
        // leading slash starts at the host, and "../" climbs out of it.
        QTest::newRow("relative") << "reports/r-1.csv"
                                  << "/zelvane/reports/r-1.csv";
        QTest::newRow("absolute path") << "/chat_report.html?room=x"
                                       << "/chat_report.html?room=x";
        QTest::newRow("parent path") << "../r.html"
                                     << "/r.html";
        // This and the next row carry a scheme of their own; such an address must not reach the
        // opener at all.
        QTest::newRow("local file") << "file:///etc/passwd"
                                    << "";
        QTest::newRow("script") << "javascript:alert(1)"
                                << "";
    }

    void reportAddressForms()
    {
        QFETCH(QString, reportUrl);
        QFETCH(QString, expected);
        rs.setPortalAnswer("GetChatMessages", {{"report_url", reportUrl}}, true);
        const int since = seq();
        ManageChatEvent e(ManageChatEvent::DOWNLOAD_MESSAGES_REPORT);
        e.dispatch();
        // Waits until the portal has the request, so that the pause below measures the time after
        // it and not the time to send it.
        QTRY_VERIFY_WITH_TIMEOUT(!lastRequest("GetChatMessages", since).isEmpty(), 10000);
        if (expected.isEmpty()) {
            QTest::qWait(300);
            QCOMPARE(opened.size(), 0);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, 10000);
        QCOMPARE(opened.first().toString(), rs.portalUrl() + expected);
    }

    // --- resource search ---

    void searchFillsTheListOfItsType()
    {
        // With a lectorID set, the search sends that one, as the chat does; the upload further
        // down sends the ID.
        model()->setUser(fixture::makeUser("me", "code-7"));
        int since = seq();
        ResourceEvent video(ResourceEvent::SEARCH);
        video.searchText = "окружность";
        video.resourceType = "LibraryVideo";
        video.dispatch();
        // The list is an invalid variant until the first answer, so becoming valid shows that the
        // answer was handled.
        QTRY_VERIFY_WITH_TIMEOUT(model()->videosFoundList().isValid(), 10000);
        QCOMPARE(elementTexts(model()->videosFoundList()), QStringList({"video-a"}));
        QVERIFY(!model()->fileFoundList().isValid()); // left as it was
        QCOMPARE(lastRequest("SearchResource", since).value("form").toObject(),
                 (QJsonObject{{"user_id", "code-7"},
                              {"room_id", "room-1"},
                              {"search_text", "окружность"},
                              {"type", "LibraryVideo"}}));

        // Neither text nor type is set, and the result lands in the file list, so files are what a
        // search looks for by default.
        ResourceEvent file(ResourceEvent::SEARCH);
        file.dispatch();
        QTRY_VERIFY_WITH_TIMEOUT(model()->fileFoundList().isValid(), 10000);
        QCOMPARE(elementTexts(model()->fileFoundList()), QStringList({"file-a", "file-b"}));
        QCOMPARE(elementTexts(model()->videosFoundList()), QStringList({"video-a"}));

        // A refusal changes nothing; a fault is the status text.
        rs.setPortalAnswer("SearchResource", {{"error", "no"}}, true);
        since = seq();
        ResourceEvent refused(ResourceEvent::SEARCH);
        refused.resourceType = "LibraryVideo";
        const QVariant kept = model()->videosFoundList();
        refused.dispatch();
        lastRequest("SearchResource", since);
        QTest::qWait(200);
        // The texts are compared rather than the variants, as the variants hold lists of XML
        // elements.
        QCOMPARE(elementTexts(model()->videosFoundList()), elementTexts(kept));
        // Every attempt dropped: the HTTP stack may try a dropped request once more.
        rs.setPortalAnswer("SearchResource", {{"$drop", true}});
        ResourceEvent faulty(ResourceEvent::SEARCH);
        faulty.dispatch();
        QTRY_VERIFY_WITH_TIMEOUT(model()->statusText().startsWith(faultText("")), 10000);
        // Longer than the bare beginning: a reason has to follow it.
        QVERIFY(model()->statusText().size() > faultText("").size());
    }

    // --- upload ---

    void uploadSendsTheBodyAndHandsTheFileToTheServer()
    {
        model()->setUser(fixture::makeUser("me", "code-7")); // the upload sends ID, not lectorID
        const QString name = "Чертёж «A».png";
        // The length is given because the data contains a zero byte, at which a plain C string
        // would end. The first byte, 0x89, cannot start a UTF-8 character, so the body is recorded
        // as bytes and not as text.
        const QByteArray content("\x89PNG\r\n\x1a\n\x00\x01\xfe", 11);
        int since = seq();
        ResourceEvent e(ResourceEvent::LOCAL_FILE_SELECTED);
        e.resourceName = name;
        e.fileBinaryData = content;
        e.loadPresentation = true;
        e.dispatch();
        // Set during the dispatch itself, before any answer can have come.
        QVERIFY(model()->uploadingFile());

        const QJsonObject request = lastRequest("UploadFile", since);
        const QJsonObject headers = request.value("headers").toObject();
        const QString boundary = UploadPostHelper::getBoundary();
        QCOMPARE(headers.value("Content-Type").toString(), "multipart/form-data; boundary=" + boundary);
        QCOMPARE(headers.value("Cache-Control").toString(), QString("no-cache"));
        const QJsonValue body = request.value("body");
        // Recorded as text, or as {"$bytes"} (in its "$raw" form) when it is no UTF-8.
        QJsonObject bytes = body.toObject();
        if (bytes.contains("$raw"))
            bytes = bytes.value("$raw").toObject();
        const QByteArray sent = body.isObject()
            ? QByteArray::fromBase64(bytes.value("$bytes").toString().toLatin1())
            : body.toString().toUtf8();
        // Compared byte for byte with what the helper builds. The room_id here is the record id,
        // "room-record-1", not the "room-1" that chat and search send.
        QCOMPARE(sent,
                 UploadPostHelper::getPostData(
                     name, content, "file",
                     {{"user_id", "me"}, {"room_id", "room-record-1"}, {"file_name", name}}));
        // The parts as the service parsed them, which checks the body without relying on the
        // helper: the three fields first, then Filename and the file.
        QStringList partNames;
        for (const QJsonValue &p : request.value("parts").toArray())
            partNames << p.toObject().value("name").toString();
        QCOMPARE(partNames, QStringList({"user_id", "room_id", "file_name", "Filename", "file"}));
        QCOMPARE(request.value("parts").toArray().last().toObject().value("filename").toString(), name);

        // The answer's id goes to the server with the parse size and the kept flag.
        const QJsonObject call = rs.waitForCall("files.UpdateFileData");
        QVERIFY(!call.isEmpty());
        const QJsonArray args = call.value("args").toArray();
        QVERIFY(args.at(0).toObject().value("ID").toString().startsWith("upload-"));
        QCOMPARE(args.at(0).toObject().value("parseWidth").toInt(), 720);
        QCOMPARE(args.at(0).toObject().value("parseHeight").toInt(), 540);
        // The value of loadPresentation from the event, kept through the upload.
        QCOMPARE(args.at(1).toBool(), true);
        QVERIFY(!model()->uploadingFile());
        QVERIFY(errorsSeen.isEmpty());

        // A second upload of the run keeps the boundary.
        since = seq();
        // No data is set, so an empty file is sent; the case looks at the header alone.
        ResourceEvent second(ResourceEvent::LOCAL_FILE_SELECTED);
        second.resourceName = "b.txt";
        second.dispatch();
        QCOMPARE(
            lastRequest("UploadFile", since).value("headers").toObject().value("Content-Type").toString(),
            "multipart/form-data; boundary=" + boundary);
    }

    void failedUploadsRaiseAnError_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("error"); // "" for: any text
        // The portal's own words must reach the user; the other rows have no such text, and there
        // any non-empty message will do.
        QTest::newRow("refused") << QJsonObject{{"error", "file too big"}} << "file too big";
        QTest::newRow("not XML") << QJsonObject{{"$rawBody", "<<<"}} << "";
        QTest::newRow("HTTP error") << QJsonObject{{"$httpStatus", 500}} << "";
        QTest::newRow("dropped") << QJsonObject{{"$drop", true}} << "";
    }

    void failedUploadsRaiseAnError()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, error);
        rs.setPortalAnswer("UploadFile", answer); // every attempt: a dropped one may be tried again
        const int since = seq();
        ResourceEvent e(ResourceEvent::LOCAL_FILE_SELECTED);
        e.resourceName = "a.txt";
        e.dispatch();
        // Exactly one error per upload, even where a dropped request is tried more than once.
        QTRY_COMPARE_WITH_TIMEOUT(errorsSeen.size(), 1, 10000);
        if (!error.isEmpty())
            QCOMPARE(errorsSeen.first(), error);
        else
            QVERIFY(!errorsSeen.first().isEmpty());
        QVERIFY(model()->uploadingFile()); // a failed upload leaves it set
        // Without an id from the portal there is nothing to announce to the room server.
        QVERIFY(rs.calls("files.UpdateFileData", since).isEmpty());
    }

    // --- slide picture pre-loading ---

    void preloading_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("current");
        QTest::addColumn<QStringList>("cachedBefore");
        QTest::addColumn<QStringList>("requested");
        QTest::newRow("depth 1: nothing") << 1 << 3 << QStringList() << QStringList();
        QTest::newRow("depth 2: one slide ahead") << 2 << 3 << QStringList() << QStringList{"p4"};
        QTest::newRow("depth 3: two slides ahead") << 3 << 3 << QStringList() << QStringList{"p4", "p5"};
        // p4 to p6 count as loaded and are skipped without using up the depth, so from slide 3
        // with depth 2 the request goes to p7, four slides ahead.
        QTest::newRow("already loaded run passed over")
            << 2 << 3 << QStringList{"p4", "p5", "p6"} << QStringList{"p7"};
        // Depth 9 from slide 5 would reach beyond slide 7, the last one; the chain has to end
        // there and not start over.
        QTest::newRow("up to the last slide") << 9 << 5 << QStringList() << QStringList{"p6", "p7"};
    }

    void preloading()
    {
        QFETCH(int, depth);
        QFETCH(int, current);
        QFETCH(QStringList, cachedBefore);
        QFETCH(QStringList, requested);
        // The order matters: load with pre-loading off, mark pictures as loaded, then set the
        // depth and read the number, so that just the jump is counted.
        preloadSettings(0);
        load(pictureSlides("s0"));
        // The list holds addresses and not picture data, so adding one is enough to make the chain
        // treat it as loaded.
        for (const QString &id : cachedBefore)
            model()->cachedImages()->addItem(JumpToSlideCommand::pictureUrl(id));
        preloadSettings(depth);
        const int since = seq();
        SlideEvent jump(SlideEvent::JUMP, QString("s%1").arg(current));
        jump.dispatch();
        // The list ends up with the entries put in beforehand plus one for each picture requested.
        QTRY_VERIFY_WITH_TIMEOUT(chainIdle(cachedBefore.size() + requested.size()), 10000);
        QTest::qWait(200); // nothing further is asked for
        QCOMPARE(pictureRequests(since), requested);
        QCOMPARE(model()->cachedImages()->length(), cachedBefore.size() + requested.size());
        if (!requested.isEmpty())
            QCOMPARE(model()->cachedImages()->toList().last().toString(),
                     JumpToSlideCommand::pictureUrl(requested.last()));
    }

    void onlyTheFirstPictureOfASlideAndNoPictureEndsTheChain()
    {
        preloadSettings(0);
        // s1 begins with an empty entry and a text box, which have to be passed over to find p1;
        // p2 is the second picture of that slide and stays out. s2 has a drawing but no picture,
        // so the chain stops there and p3 is not requested, although depth 9 would reach it.
        const PresentationPtr p = fixture::presentation(
            {fixture::slide("s0"),
             fixture::slide("s1",
                            {{},
                             fixture::shape<TextBoxVO>("t"),
                             fixture::picture("i1", "p1"),
                             fixture::picture("i2", "p2")}),
             fixture::slide("s2", {fixture::shape<SVGVO>("v")}),
             fixture::slide("s3", {fixture::picture("i3", "p3")})},
            "s0");
        load(p);
        preloadSettings(9);
        const int since = seq();
        SlideEvent jump(SlideEvent::JUMP, "s0");
        jump.dispatch();
        QTRY_VERIFY_WITH_TIMEOUT(chainIdle(1), 10000);
        QTest::qWait(200);
        QCOMPARE(pictureRequests(since), QStringList{"p1"});
    }

    void aPictureIsLoadedOncePerPresentationAndServedFromTheCache()
    {
        // Depth 0 during loading, so that p2 and p3 are requested by the two jumps alone.
        preloadSettings(0);
        load(pictureSlides("s0"));
        preloadSettings(2);
        int since = seq();
        SlideEvent there(SlideEvent::JUMP, "s1");
        there.dispatch();
        QTRY_VERIFY_WITH_TIMEOUT(chainIdle(1), 10000);
        SlideEvent back(SlideEvent::JUMP, "s1");
        // p2 is already loaded and passed over without a request; the next picture is
        // then loaded although it lies beyond the depth.
        back.dispatch();
        QTRY_VERIFY_WITH_TIMEOUT(chainIdle(2), 10000);
        QTest::qWait(200);
        QCOMPARE(pictureRequests(since), QStringList({"p2", "p3"}));

        // The whiteboard's later load of the same address needs no network.
        since = seq();
        // Filled by one callback or the other; the wait below ends on either, so a failure is
        // reported with its reason and not as a timeout.
        std::optional<http::Picture> got;
        std::optional<http::Fault> fault;
        http::HttpService::instance()->getPicture(
            QUrl(JumpToSlideCommand::pictureUrl("p2")), [&](const http::Picture &pic) { got = pic; },
            [&](const http::Fault &f) { fault = f; });
        QTRY_VERIFY_WITH_TIMEOUT(got || fault, 10000);
        QCOMPARE(pictureRequests(since), QStringList());
        // The room service answers every page with "Cache-Control: no-cache".
        QVERIFY2(got && got->fromCache && !got->data.isEmpty(), fault ? qPrintable(fault->reason) : "");
    }

    void aFailedPictureEndsTheChain_data()
    {
        QTest::addColumn<QString>("fileId");
        QTest::newRow("not found") << "missing";
        QTest::newRow("an answer that is no picture") << "not-a-picture";
    }

    void aFailedPictureEndsTheChain()
    {
        // s2 has a picture that would load, so a request for p2 would show that the chain went on
        // after the failure.
        preloadSettings(0);
        QFETCH(QString, fileId);
        const PresentationPtr p = fixture::presentation(
            {fixture::slide("s0"), fixture::slide("s1", {fixture::picture("i1", fileId)}),
             fixture::slide("s2", {fixture::picture("i2", "p2")})},
            "s0");
        load(p);
        preloadSettings(9);
        const int since = seq();
        SlideEvent jump(SlideEvent::JUMP, "s0");
        jump.dispatch();
        QTRY_COMPARE_WITH_TIMEOUT(pictureRequests(since), QStringList{fileId}, 10000);
        QTest::qWait(300);
        QCOMPARE(pictureRequests(since), QStringList{fileId});
        // A picture that failed is not noted as loaded.
        QCOMPARE(model()->cachedImages()->length(), 0);
    }

    void closeDuringADelayRequestsNothing()
    {
        preloadSettings(0);
        load(pictureSlides("s0"));
        // Equal bounds leave nothing to chance: the delay is one second whatever is drawn.
        preloadSettings(3, 1, 1);
        const int since = seq();
        SlideEvent jump(SlideEvent::JUMP, "s0");
        jump.dispatch();
        // The delay comes before the first picture, so closing now catches the chain before it has
        // requested anything.
        QVERIFY(model()->cachingTimer()->isActive());
        QCOMPARE(model()->cachingTimer()->interval(), 1000);
        // A coarse timer may end a whole-second delay early, before the portal's least delay.
        QCOMPARE(model()->cachingTimer()->timerType(), Qt::PreciseTimer);
        PresentationEvent close(PresentationEvent::CLOSE);
        close.dispatch();
        // Longer than the delay of 1000 ms: a timer that survived the close would have fired by
        // now.
        QTest::qWait(1600);
        QCOMPARE(pictureRequests(since), QStringList());
    }

    void delaysComeFromTheRandomSource()
    {
        preloadSettings(0);
        load(pictureSlides("s0"));
        // Two slides ahead with a delay between 1 and 2 seconds before each. The source below
        // returns 0.0, which selects the lower bound, so the steps take 1000 ms each.
        preloadSettings(3, 1, 2);
        QList<int> drawn;
        JumpToSlideCommand::setRandomSource([&] {
            drawn << 1;
            return 0.0;
        }); // 1 s each step
        // Started before the jump, so the measured time includes both delays in full.
        QElapsedTimer elapsed;
        elapsed.start();
        // Each step's delay: a precise one-shot timer of one second.
        QList<std::pair<int, Qt::TimerType>> delays;
        // Each step sets a timer in the model, and its values are read at that moment, as the next
        // step replaces it. A change to no timer is not recorded.
        const QMetaObject::Connection watch = connect(model(), &DataLocator::cachingTimerChanged, this, [&] {
            if (QTimer *t = model()->cachingTimer())
                delays.append({t->interval(), t->timerType()});
        });
        const int since = seq();
        SlideEvent jump(SlideEvent::JUMP, "s0");
        jump.dispatch();
        QTRY_VERIFY_WITH_TIMEOUT(chainIdle(2), 15000);
        // The lambda writes to a local list, so it must be disconnected before the function ends.
        disconnect(watch);
        // Two equal entries, one for each of the two steps.
        const QList<std::pair<int, Qt::TimerType>> precise(2, {1000, Qt::PreciseTimer});
        QCOMPARE(delays, precise);
        QCOMPARE(pictureRequests(since), QStringList({"p1", "p2"}));
        QCOMPARE(drawn.size(), 2); // one draw per step
        // Two delays of one second, neither shorter.
        QVERIFY2(elapsed.elapsed() >= 2000, qPrintable(QString::number(elapsed.elapsed())));
    }

private:
    // Placed under private and not under private slots, since Qt Test would run a slot as a test
    // case.
    void load(const PresentationPtr &p)
    {
        PresentationEvent e(PresentationEvent::LOAD, p);
        e.dispatch();
    }
};

QTEST_GUILESS_MAIN(TestFeaturesPortal)
#include "tst_features_portal.moc"
