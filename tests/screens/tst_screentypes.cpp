// The model, the records, text lookup and portal pictures as seen from QML: bindings follow
// the model, and pictures come through the HTTP client's disk cache.
#include "HttpFileServer.h"
#include "view/types/Pictures.h"
#include "http/HttpService.h"
#include "model/DataLocator.h"
#include "vo/User.h"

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

QByteArray png(QColor colour, QSize size = QSize(8, 6))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestScreenTypes : public QObject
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

    // A picture wider or higher than any portal's is refused before it is decoded.
    void picturesBoundedBeforeDecoding_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("status");
        QTest::newRow("4096 wide") << QSize(4096, 2) << 1;
        QTest::newRow("4097 wide") << QSize(4097, 2) << 3;
        QTest::newRow("4097 high") << QSize(2, 4097) << 3;
    }
    void picturesBoundedBeforeDecoding()
    {
        QFETCH(QSize, size);
        QFETCH(int, status);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QFile f(root.filePath(QStringLiteral("wide.png")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(png(Qt::blue, size));
        f.close();
        HttpFileServer server(root.path());
        auto image = make("Image { required property string address; source: Pictures.source(address) }",
                          {{QStringLiteral("address"), server.baseUrl() + QStringLiteral("/wide.png")}});
        QVERIFY(image);
        QTRY_VERIFY_WITH_TIMEOUT(image->property("status").toInt() % 2 == 1, 10000); // ready or error
        QCOMPARE(image->property("status").toInt(), status);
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

ZV_TEST_MAIN(TestScreenTypes)
#include "tst_screentypes.moc"
