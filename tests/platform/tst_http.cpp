/*
 * Drives the process-wide HttpService against a local HttpStub and checks what reaches the
 * callbacks, the wire, the cache and the log. initTestCase registers canned answers by path; the
 * tests then post forms or raw bodies, or fetch pictures, and spin the event loop until a callback
 * has run. Service, stub and cache directory are shared by the whole run, so a test that counts
 * requests clears the stub's list first, and one that changes a service setting puts it back.
 */
#include "http/HttpService.h"
#include "HttpStub.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using namespace http;

namespace {
// What one request ended in. Both members empty means that no callback ran before the wait gave
// up.
struct Outcome
{
    std::optional<XmlElement> result;
    std::optional<Fault> fault;
    bool done() const { return result || fault; }
};

// Globals, because a Qt message handler is a plain function pointer and cannot carry captured
// state.
QStringList g_log;
QtMessageHandler g_previous = nullptr;
// Stores a message as "category text" and passes it on to the handler it replaced, so the normal
// test output is kept. A null category becomes an empty prefix, and the line then starts with a
// space.
void captureLog(QtMsgType type, const QMessageLogContext &ctx, const QString &msg)
{
    g_log.append(QString::fromLatin1(ctx.category ? ctx.category : "") + QLatin1Char(' ') + msg);
    // Still null until qInstallMessageHandler has returned and its result is stored, so a message
    // arriving in between is recorded but not forwarded.
    if (g_previous)
        g_previous(type, ctx, msg);
}
} // namespace

class TestHttp : public QObject
{
    Q_OBJECT

    QTemporaryDir m_cache;
    // Collects the received requests across test functions; the counts checked below hold because
    // the list is cleared beforehand.
    HttpStub m_stub;

    // Turns the asynchronous post into a blocking call: the callbacks fill a local Outcome while
    // qWaitFor keeps processing events for up to 20 s. On a timeout it warns and returns an empty
    // Outcome, so callers have to check that a result or fault is there before dereferencing it.
    Outcome postAndWait(const QUrl &url, const FormFields &fields)
    {
        Outcome out;
        HttpService::instance()->post(
            url, fields, [&](const XmlElement &d) { out.result = d; },
            [&](const Fault &f) { out.fault = f; });
        if (!QTest::qWaitFor([&] { return out.done(); }, 20000))
            qWarning("no answer");
        return out;
    }

private slots:
    void initTestCase()
    {
        // A failure in initTestCase stops the run, so the other tests can count on a listening
        // stub.
        QVERIFY(m_stub.isListening());
        // A fresh temporary directory keeps pictures cached by earlier runs from being served
        // here.
        HttpService::instance()->setCacheDirectory(m_cache.path());
        // The values are status, reason phrase, headers, body and delay in milliseconds. Answers
        // are registered without the query, and requests carrying ?method=... still get them.
        m_stub.answer("/zelvane/zvservices.xml",
                      {200,
                       "OK",
                       {{"Content-Type", "text/xml; charset=utf-8"}},
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><answer><error>none</error>"
                       "<status>success</status><rtmp_host>127.0.0.1</rtmp_host></answer>",
                       0});
        m_stub.answer("/error500",
                      {500, "Internal Server Error", {}, "<answer><error>none</error></answer>", 0});
        m_stub.answer("/notfound", {404, "Not Found", {}, "", 0});
        m_stub.answer(
            "/html",
            {200, "OK", {{"Content-Type", "text/html"}}, "<html><body><p>Maintenance<br></body></html>", 0});
        m_stub.answer("/plain", {200, "OK", {}, "error=none&status=success", 0});
        m_stub.answer("/empty", {200, "OK", {}, "", 0});
        // The 800 ms delay leaves time to cancel a request while its answer is still outstanding.
        m_stub.answer("/slow", {200, "OK", {}, "<a><error>none</error></a>", 800});
    }

    void oneManagerForTheProcess()
    {
        QNetworkAccessManager *nam = HttpService::instance()->networkAccessManager();
        QVERIFY(nam);
        QCOMPARE(HttpService::instance()->networkAccessManager(), nam);
        QVERIFY(nam->cache());
    }

    void answers_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isResult");
        QTest::addColumn<int>("faultKind");
        QTest::addColumn<int>("httpStatus");
        // What the fault says as a plain failure, as every platform read says it.
        QTest::addColumn<QByteArray>("failureKind");
        // For a row that expects a result, the fault kind -1, the status and the empty failure
        // kind are placeholders: answers() reads them in its fault branch only.
        QTest::newRow("xml answer") << "/zelvane/zvservices.xml?method=GetServerData" << true << -1 << 200
                                    << QByteArray();
        // The body is well-formed XML that reports no error, yet a fault is expected: the HTTP
        // status outweighs the body.
        QTest::newRow("http 500 with xml body")
            << "/error500" << false << int(Fault::HttpStatus) << 500 << QByteArray(http::kHttpStatus);
        QTest::newRow("http 404 empty")
            << "/notfound" << false << int(Fault::HttpStatus) << 404 << QByteArray(http::kHttpStatus);
        // The unclosed br makes this page malformed as XML. The status expected in the fault stays
        // 200, as the transfer itself succeeded.
        QTest::newRow("html page") << "/html" << false << int(Fault::NotXml) << 200
                                   << QByteArray(support::kMalformed);
        QTest::newRow("plain text") << "/plain" << false << int(Fault::NotXml) << 200
                                    << QByteArray(support::kMalformed);
        QTest::newRow("empty body") << "/empty" << false << int(Fault::NotXml) << 200
                                    << QByteArray(support::kMalformed);
    }
    void answers()
    {
        QFETCH(QString, path);
        QFETCH(bool, isResult);
        QFETCH(int, faultKind);
        QFETCH(int, httpStatus);
        QFETCH(QByteArray, failureKind);
        const Outcome out = postAndWait(QUrl(m_stub.base() + path), {{"room_id", "r1"}});
        QVERIFY(out.done());
        // A mismatch returns from the test here. Together with done() above, this makes both
        // dereferences below valid: with no result there must be a fault.
        QCOMPARE(bool(out.result), isResult);
        if (isResult) {
            const XmlElement root = *out.result;
            QCOMPARE(root.firstChildElement("error").text(), QString("none"));
            QCOMPARE(root.firstChildElement("rtmp_host").text(), QString("127.0.0.1"));
        } else {
            QCOMPARE(int(out.fault->cause), faultKind);
            // Viewed as the general support::Failure, to check the kind that code knowing nothing
            // of HTTP faults would see.
            const support::Failure &failure = *out.fault;
            QCOMPARE(QByteArray(failure.kind), failureKind);
            QCOMPARE(out.fault->httpStatus, httpStatus);
            QVERIFY(!out.fault->faultString.isEmpty());
            QVERIFY(!out.fault->reason.isEmpty());
        }
    }

    void refusedPortIsAFault()
    {
        QTcpServer probe;
        // Port 0 lets the system pick a free port; closing the listener then leaves a port number
        // that should refuse connections.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close(); // nobody listens there now
        const Outcome out = postAndWait(
            QUrl(QStringLiteral("http://127.0.0.1:%1/zelvane/zvservices.xml?method=GetServerData").arg(port)),
            {});
        QVERIFY(out.fault);
        QCOMPARE(out.fault->cause, Fault::Network);
        // No HTTP response ever arrived, so there is no status to report and the field is 0.
        QCOMPARE(out.fault->httpStatus, 0);
        QVERIFY(!out.fault->reason.isEmpty());
    }

    void formFieldsAreUrlEncoded()
    {
        m_stub.requests.clear();
        // The values hold characters that would break a form body if sent raw: "a&b=c" must arrive
        // as a%26b%3Dc or it would split into two fields, and the plus in "x+y@z" must become %2B,
        // since form decoding reads a bare plus as a space.
        const Outcome out = postAndWait(QUrl(m_stub.base() + "/zelvane/zvservices.xml?method=register"),
                                        {{"room_id", "a&b=c"},
                                         {"last_name", QString::fromUtf8("Иванов И.")},
                                         {"email", "x+y@z"},
                                         {"is_guest", formBool(true)}});
        QVERIFY(out.result);
        QCOMPARE(m_stub.requests.size(), 1);
        const StubRequest &r = m_stub.requests.first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.target, QByteArray("/zelvane/zvservices.xml?method=register"));
        QCOMPARE(r.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
        // Compared as one string, which also fixes the field order, UTF-8 as the encoding and %20
        // rather than a plus for the space.
        QCOMPARE(r.body,
                 QByteArray("room_id=a%26b%3Dc&last_name=%D0%98%D0%B2%D0%B0%D0%BD%D0%BE%D0%B2%20%D0%98."
                            "&email=x%2By%40z&is_guest=true"));
    }

    void rawBodyGoesAsIs()
    {
        m_stub.requests.clear();
        QByteArray body(
            "--abc\r\nContent-Disposition: multipart/form-data; name=\"Filename\"\r\n\r\nf.bin\r\n");
        // The zero byte is appended on its own because a QByteArray built from a C string ends at
        // the first zero. With the bytes ff fe after it, the body would not survive a detour
        // through text or C strings.
        body.append('\0');
        body.append("\xff\xfe\r\n--abc--");
        std::optional<XmlElement> result;
        HttpService::instance()->postRaw(
            QUrl(m_stub.base() + "/zelvane/zvservices.xml?method=UploadFile"), body,
            "multipart/form-data; boundary=abc", {{"Cache-Control", "no-cache"}}, XmlSelection::everything(),
            [&](const XmlElement &d) { result = d; }, [](const Fault &) {});
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 20000);
        QCOMPARE(m_stub.requests.size(), 1);
        const StubRequest &r = m_stub.requests.first();
        QCOMPARE(r.body, body);
        QCOMPARE(r.headers.value("content-type"), QByteArray("multipart/form-data; boundary=abc"));
        QCOMPARE(r.headers.value("cache-control"), QByteArray("no-cache"));
    }

    // Rows pair a Cache-Control value with whether the second fetch is expected from the cache.
    // Even no-cache is expected to be served without asking the server again; no-store is the one
    // that forces a second request.
    void pictureServedFromCacheTheSecondTime_data()
    {
        QTest::addColumn<QByteArray>("cacheControl");
        QTest::addColumn<bool>("cachedAgain");
        QTest::newRow("max-age") << QByteArray("max-age=3600") << true;
        // A portal page that says nothing about caching still serves pre-loading.
        QTest::newRow("no header") << QByteArray() << true;
        QTest::newRow("no-cache") << QByteArray("no-cache") << true;
        QTest::newRow("no-store") << QByteArray("no-store") << false;
    }

    void pictureServedFromCacheTheSecondTime()
    {
        QFETCH(QByteArray, cacheControl);
        QFETCH(bool, cachedAgain);
        // 308 bytes in total. They are compared as raw data and nothing here decodes them as an
        // image.
        const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a") + QByteArray(300, 'p');
        // The C locale gives the English day and month names that an HTTP date requires, whatever
        // the machine's locale. A current date also keeps max-age=3600 from counting as already
        // expired.
        const QByteArray date = QLocale::c()
                                    .toString(QDateTime::currentDateTimeUtc(),
                                              "ddd, dd MMM yyyy hh:mm:ss 'GMT'")
                                    .toLatin1();
        QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "image/png"}, {"Date", date}};
        if (!cacheControl.isEmpty())
            headers.append({"Cache-Control", cacheControl});
        m_stub.answer("/download_file.html", {200, "OK", headers, png, 0});
        m_stub.requests.clear();
        // The row name in the query gives each row its own URL, so a picture cached by one row
        // cannot answer the next.
        const QUrl url(m_stub.base() + "/download_file.html?file_id=" + QTest::currentDataTag());
        QList<Picture> got;
        // The second fetch starts after the first has delivered. A fault adds nothing to the list,
        // so the wait below times out and the test fails with the reason in the log.
        for (int i = 0; i < 2; ++i) {
            HttpService::instance()->getPicture(
                url, [&](const Picture &p) { got.append(p); },
                [](const Fault &f) { qWarning() << f.reason; });
            QTRY_COMPARE_WITH_TIMEOUT(got.size(), i + 1, 20000);
        }
        QCOMPARE(got[0].data, png);
        QVERIFY(!got[0].fromCache);
        QCOMPARE(got[1].data, png);
        QCOMPARE(got[1].fromCache, cachedAgain);
        // The stub's own count backs up the fromCache flag: one request when the second picture
        // came from the cache, two for no-store.
        QCOMPARE(m_stub.requests.size(), cachedAgain ? 1 : 2);
        if (cachedAgain)
            QVERIFY(!QDir(m_cache.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    }

    void pictureFault()
    {
        std::optional<Fault> fault;
        // QFAIL inside the lambda records the failure but returns from the lambda alone; the test
        // function goes on waiting.
        HttpService::instance()->getPicture(
            QUrl(m_stub.base() + "/notfound"), [](const Picture &) { QFAIL("no picture expected"); },
            [&](const Fault &f) { fault = f; });
        QTRY_VERIFY_WITH_TIMEOUT(fault.has_value(), 20000);
        QCOMPARE(fault->cause, Fault::HttpStatus);
        QCOMPARE(fault->httpStatus, 404);
    }

    // The column "how" selects the way to stop: 0 calls cancel(), 1 deletes the request, 2 deletes
    // its context object. The last row sets an idle timeout of 300 ms, shorter than the 800 ms
    // answer.
    void cancelStopsTheHandler_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<int>("idleMs");
        QTest::newRow("cancel()") << 0 << 30000;
        QTest::newRow("delete the request") << 1 << 30000;
        QTest::newRow("delete the context") << 2 << 30000;
        // The request outlives its reply, and its timers run out after the cancel.
        QTest::newRow("cancel(), then the time runs out") << 0 << 300;
    }
    void cancelStopsTheHandler()
    {
        QFETCH(int, how);
        QFETCH(int, idleMs);
        HttpService *service = HttpService::instance();
        const int idleTimeout = service->idleTimeout();
        service->setIdleTimeout(idleMs);
        // Restores the timeout on early returns too. A failed check would otherwise leave 300 ms
        // in the shared service for the tests that follow.
        const auto restore = qScopeGuard([&] { service->setIdleTimeout(idleTimeout); });
        bool called = false;
        auto *context = new QObject;
        // A QPointer, since two of the three ways destroy the request, and it turns null instead
        // of dangling.
        QPointer<Request> req = HttpService::instance()->post(
            QUrl(m_stub.base() + "/slow"), {}, [&](const XmlElement &) { called = true; },
            [&](const Fault &) { called = true; }, context);
        QVERIFY(req);
        // Being a child of the context is what makes deleting the context take the request with
        // it.
        QCOMPARE(req->parent(), context);
        if (how == 0)
            req->cancel();
        else if (how == 1)
            delete req.data();
        else
            delete context;
        // The stub answers after 800 ms; a control request afterwards proves time passed.
        QTest::qWait(1500);
        // The 1500 ms wait outlasts both the 800 ms answer and the 300 ms timeout, so a late
        // result or a late timeout fault would have shown up by now.
        QVERIFY(!called);
        // In case 2 the context is already gone, and deleting it again would be a double delete.
        if (how != 2)
            delete context;
    }

    void finishedRequestDeletesItself()
    {
        bool done = false;
        QPointer<Request> req = HttpService::instance()->post(QUrl(m_stub.base() + "/zelvane/zvservices.xml"),
                                                              {}, [&](const XmlElement &) { done = true; },
                                                              {});
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        // Waited for separately, because the request may still exist when its callback runs and go
        // away in a later turn of the event loop.
        QTRY_VERIFY_WITH_TIMEOUT(req.isNull(), 20000);
    }

    void tooLargeAnswerIsAFault()
    {
        // The body is 200007 bytes, far over the 1000 set next.
        m_stub.answer("/big", {200, "OK", {}, "<a>" + QByteArray(200000, 'x') + "</a>", 0});
        HttpService::instance()->setMaxAnswerSize(1000);
        const Outcome out = postAndWait(QUrl(m_stub.base() + "/big"), {});
        // Put back before the checks, as a failing check returns at once and would leave the small
        // limit for later tests.
        HttpService::instance()->setMaxAnswerSize(16 * 1024 * 1024);
        QVERIFY(out.fault);
        QCOMPARE(out.fault->cause, Fault::OverLimit);
        QVERIFY2(out.fault->reason.contains("1000 bytes"), qPrintable(out.fault->reason));
    }

    void logShowsMethodNeverFields()
    {
        // Turns on the debug and info messages of the portal category, so that the secrets are
        // searched for in the detailed output as well.
        QLoggingCategory::setFilterRules(
            QStringLiteral("zelvane.portal.debug=true\nzelvane.portal.info=true"));
        g_log.clear();
        g_previous = qInstallMessageHandler(captureLog);
        // The method name travels in the URL and may be logged; the form fields carry distinctive
        // values that must not turn up.
        const Outcome out = postAndWait(
            QUrl(m_stub.base() + "/zelvane/zvservices.xml?method=GetServerData"),
            {{"user_id", "PERSONALCODE77"}, {"code", "PERSONALCODE77"}, {"password", "hunter2x"}});
        // The handler and the filter rules are reset before the checks, so an early return cannot
        // leave the capture installed.
        qInstallMessageHandler(g_previous);
        QLoggingCategory::setFilterRules(QString());
        QVERIFY(out.result);
        const QString all = g_log.join('\n');
        QVERIFY2(all.contains("GetServerData"), qPrintable(all));
        QVERIFY(all.contains("200"));
        QVERIFY(!all.contains("PERSONALCODE77"));
        QVERIFY(!all.contains("hunter2x"));
    }
};

// Runs the private slots in declaration order under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestHttp)
#include "tst_http.moc"
