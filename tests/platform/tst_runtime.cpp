/*
 * Checks the object that connects the program to its desktop: start arguments, hand-over between
 * two starts, screen and system values, opening of addresses and quitting. The first start on a
 * socket name becomes the primary and listens, and a later start passes its arguments to it and
 * ends. Invocations that arrive before anyone listens are kept and delivered later. The two tests
 * with a second process need a probe program named in an environment variable and are skipped
 * without it.
 */
#include "runtime/Runtime.h"

#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include "TestMain.h"

using runtime::Runtime;

class TestRuntime : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Each call gives a new name, with 8 hex digits of a random UUID, so a test does not meet the
    // socket of another test or of a running client. The name stays short because Unix limits
    // socket paths to about 100 bytes.
    QString freshSocket() const
    {
        return m_dir.path() + "/rt-" + QUuid::createUuid().toString(QUuid::Id128).left(8) + ".sock";
    }

private slots:
    void laterListenerGetsTheStartInvocation()
    {
        Runtime rt;
        rt.setSocketName(freshSocket());
        QCOMPARE(rt.start({"zelvane://?url=http%3A%2F%2F127.0.0.1&roomId=1&userId=abc"}), Runtime::Primary);
        rt.invoke({"zelvane://second"});
        // One entry comes from start() and one from invoke(). Both wait because no handler is set.
        QCOMPARE(rt.pendingInvocations().size(), 2);

        QList<QStringList> got;
        rt.setInvokeHandler([&](const QStringList &a) { got.append(a); });
        // Setting the handler delivers the waiting entries at once and in order, before the call
        // returns.
        QCOMPARE(got.size(), 2);
        QCOMPARE(got.at(0), QStringList{"zelvane://?url=http%3A%2F%2F127.0.0.1&roomId=1&userId=abc"});
        QCOMPARE(got.at(1), QStringList{"zelvane://second"});
        QVERIFY(rt.pendingInvocations().isEmpty());

        // With a handler in place delivery is immediate, and an empty argument list still counts
        // as an invocation.
        rt.invoke({});
        QCOMPARE(got.size(), 3);
        QCOMPARE(got.at(2), QStringList{});
    }

    void laterSignalListenerGetsItToo()
    {
        Runtime rt;
        rt.invoke({"zelvane://first"});
        QSignalSpy spy(&rt, &Runtime::invoked);
        // The spy is connected after the invocation, so the waiting entry arrives only once the
        // event loop runs. The second invoke further down is delivered directly and needs no
        // waiting.
        QTRY_COMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toStringList(), QStringList{"zelvane://first"});
        rt.invoke({"zelvane://next"});
        QCOMPARE(spy.size(), 2);
    }

    void secondStartHandsItsLinkOver_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("link") << QStringList{
            "zelvane://host?url=http%3A%2F%2F127.0.0.1%3A8080&roomId=77&userId=c0de"};
        QTest::newRow("no argument") << QStringList{};
        // Non-ASCII text, an argument that looks like an option and an empty last argument all
        // have to arrive unchanged.
        QTest::newRow("text and several arguments")
            << QStringList{QString::fromUtf8("zelvane://комната?x=1"), "--second", ""};
    }
    void secondStartHandsItsLinkOver()
    {
        QFETCH(QStringList, arguments);
        const QString probe = qEnvironmentVariable("ZV_RUNTIME_PROBE");
        if (probe.isEmpty())
            QSKIP("ZV_RUNTIME_PROBE not set");
        Runtime first;
        const QString socket = freshSocket();
        first.setSocketName(socket);
        QCOMPARE(first.start({"zelvane://first"}), Runtime::Primary);
        QList<QStringList> got;
        first.setInvokeHandler([&](const QStringList &a) { got.append(a); });
        // This is the invocation of the first start itself, so the one handed over below is
        // expected at index 1.
        QCOMPARE(got.size(), 1);

        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZV_PROBE_SOCKET", socket);
        second.setProcessEnvironment(env);
        second.start(probe, arguments);
        QVERIFY(second.waitForStarted(20000));
        // Waits with a running event loop instead of waitForFinished, because the primary in this
        // process has to accept the connection while the probe is still running.
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 30000);
        // The probe ends with 3 after handing over its arguments. In the next test, where no
        // client is running, it ends with 1.
        QCOMPARE(second.exitCode(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(got.size(), 2, 20000);
        QCOMPARE(got.at(1), arguments);
    }

    void startWithoutRunningClientListens()
    {
        const QString probe = qEnvironmentVariable("ZV_RUNTIME_PROBE");
        if (probe.isEmpty())
            QSKIP("ZV_RUNTIME_PROBE not set");
        // A socket file left behind by a client that died does not block the next start.
        const QString socket = freshSocket();
        {
            // An ordinary empty file stands in the place of the socket. Nobody answers there, so
            // the probe has to become the primary itself.
            QFile stale(socket);
            QVERIFY(stale.open(QIODevice::WriteOnly));
        }
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZV_PROBE_SOCKET", socket);
        p.setProcessEnvironment(env);
        p.start(probe, {"zelvane://x"});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 1);
    }

    void malformedHandOverIsDropped()
    {
        Runtime rt;
        rt.setSocketName(freshSocket());
        // Starts without arguments, which still makes one invocation with an empty list. It is the
        // single entry counted at the end.
        QCOMPARE(rt.start({}), Runtime::Primary);
        QList<QStringList> got;
        rt.setInvokeHandler([&](const QStringList &a) { got.append(a); });
        QLocalSocket peer;
        peer.connectToServer(rt.socketName());
        QVERIFY(peer.waitForConnected(5000));
        QTest::ignoreMessage(QtWarningMsg, "malformed hand-over dropped");
        // Valid JSON and a complete line, but an object where a list is expected. The runtime has
        // to warn, close the connection and not call the handler.
        peer.write("{\"not\": \"a list\"}\n");
        QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QLocalSocket::UnconnectedState, 20000);
        QCOMPARE(got.size(), 1); // only the start's own
    }

    void requestedStatesAreObservable()
    {
        Runtime rt;
        QSignalSpy orientation(&rt, &Runtime::requestedOrientationChanged);
        QCOMPARE(rt.requestedOrientation(), Runtime::AnyOrientation);
        rt.requestOrientation(Runtime::LandscapeOrientation);
        QCOMPARE(rt.requestedOrientation(), Runtime::LandscapeOrientation);
        rt.requestOrientation(Runtime::LandscapeOrientation);
        rt.requestOrientation(Runtime::AnyOrientation);
        // Three requests but two changes: any to landscape, landscape again without a signal, and
        // back to any.
        QCOMPARE(orientation.size(), 2);

        rt.setKeepAwake(true);
        rt.setBackgroundRunning(true);
        QVERIFY(rt.keepAwake());
        QVERIFY(rt.backgroundRunning());
        rt.setKeepAwake(false);
        QVERIFY(!rt.keepAwake());
    }

    void systemTexts()
    {
        Runtime rt;
        // A text is available before anything is set, and the setters below replace it.
        QVERIFY(!rt.operatingSystem().isEmpty());
#ifdef Q_OS_LINUX
        QCOMPARE(rt.version(), QString("LNX 3.1"));
#endif
        rt.setOperatingSystem("iPad OS 17");
        rt.setVersion("AND 11,1,0,0");
        QCOMPARE(rt.operatingSystem(), QString("iPad OS 17"));
        QCOMPARE(rt.version(), QString("AND 11,1,0,0"));
    }

    void screen()
    {
        Runtime rt;
        // Size and resolution need usable values without a setter call, even though this test
        // opens no window.
        QVERIFY(!rt.screenResolution().isEmpty());
        QVERIFY(rt.screenDPI() > 0);
        rt.setScreenResolution(QSize(2048, 1536));
        rt.setScreenDPI(401);
        QCOMPARE(rt.screenResolution(), QSize(2048, 1536));
        QCOMPARE(rt.screenDPI(), 401.0);
    }

    void openUrlOpensWebAddressesOnly_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        QTest::newRow("http") << "http://127.0.0.1:8080/webinar.html?room=2&code=x" << true;
        QTest::newRow("https") << "https://127.0.0.1/report.html" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        // The program's own scheme is refused as well, so a link cannot start the client again
        // through openUrl.
        QTest::newRow("other scheme") << "zelvane://?roomId=1" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("empty") << "" << false;
    }
    void openUrlOpensWebAddressesOnly()
    {
        QFETCH(QString, url);
        QFETCH(bool, opened);
        Runtime rt;
        QList<QUrl> seen;
        // Replaces the real opener, so no browser starts, and records each address that gets
        // through. Its true becomes the result of openUrl.
        rt.setUrlOpener([&](const QUrl &u) {
            seen.append(u);
            return true;
        });
        // Announced for refused addresses only, because an announced message that does not appear
        // fails the test.
        if (!opened)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not opened"));
        QCOMPARE(rt.openUrl(QUrl(url)), opened);
        // A refused address must not reach the opener at all; a false result alone would not show
        // that.
        QCOMPARE(seen.size(), opened ? 1 : 0);
    }

    void quitAsksToEnd()
    {
        Runtime rt;
        QSignalSpy spy(&rt, &Runtime::quitRequested);
        // Only emits a signal and leaves the ending to whoever is connected, so the test goes on
        // afterwards.
        rt.quit();
        QCOMPARE(spy.size(), 1);
    }

    void desktopFileRegistersTheScheme()
    {
        // The source directory comes from the environment. Without it the path starts at /src and
        // the open below fails.
        QFile f(qEnvironmentVariable("ZV_SOURCE_DIR") + "/src/platform/runtime/zelvane-mobile.desktop");
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        // This entry makes the desktop offer zelvane: links to the program, and %u in the Exec
        // line passes the clicked link as one argument.
        QVERIFY(text.contains("MimeType=x-scheme-handler/zelvane;"));
        QVERIFY(text.contains("Exec=zelvane-mobile %u"));
    }
};

ZV_TEST_MAIN(TestRuntime)
#include "tst_runtime.moc"
