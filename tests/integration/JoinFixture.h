#pragma once

// Shared set-up of the integration tests: the application object (its controllers route
// every event), a room service per test, a model put back to its start between tests.
#include "DropConnection.h"
#include "Lang.h"
#include "adapters/StateLog.h"
#include "RoomService.h"
#include "TestMain.h"
#include "ZelvaneMobile.h"
#include "hostpage/RecordingHostPage.h"
#include "model/DataLocator.h"
#include "store/LocalStore.h"
#include "vo/User.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

inline QString T(const char *key) { return Lang::getConstant(QString::fromLatin1(key)); }

class JoinFixture : public QObject
{
    Q_OBJECT
protected:
    QTemporaryDir storeDir;
    std::unique_ptr<ZelvaneMobile> app;
    std::unique_ptr<RoomService> rs;
    QStringList states; // every currentState the model went through in this test

    DataLocator *model() const { return DataLocator::getInstance(); }

    void setUpApp()
    {
        store::LocalStore::setBaseDirectory(storeDir.path());
        app = std::make_unique<ZelvaneMobile>();
        StateLog::install();
        connect(model(), &DataLocator::currentStateChanged, this,
                [this] { states.append(model()->currentState()); });
    }

    bool startService(const QJsonObject &scenario = {}, bool demo = true)
    {
        rs = std::make_unique<RoomService>();
        return rs->start(scenario, demo);
    }

    // The client answers a server call over its connection.
    bool answersAServerCall(int timeoutMs = 60000)
    {
        const int since = int(rs->results("onBWCheck").size());
        rs->post(
            "/call",
            QJsonObject{
                {"client", "all"}, {"method", "onBWCheck"}, {"args", QJsonArray{1}}, {"expectResult", true}});
        return QTest::qWaitFor([&] { return rs->results("onBWCheck").size() > since; }, timeoutMs);
    }

    // A server call answered within a second of being made. A loaded machine may stall one
    // attempt, so promptAttempts are allowed, each waiting promptWaitMs at most for its answer.
    int promptAttempts = 5;
    int promptWaitMs = 60000;
    bool answersPromptly()
    {
        for (int attempt = 0; attempt < promptAttempts; ++attempt) {
            QElapsedTimer t;
            t.start();
            if (!answersAServerCall(promptWaitMs))
                return false;
            if (t.elapsed() <= 1000)
                return true;
            qInfo("a server call took %lld ms to be answered", qint64(t.elapsed()));
        }
        return false;
    }

    // Invocation by an invitation link, as the device starts the client.
    void invoke(const QString &userId, const QString &roomId = QStringLiteral("demo-room"))
    {
        app->onInvoke({rs->invitationLink(roomId, userId)});
    }

    void resetModel()
    {
        DataLocator *m = model();
        dropConnection(m);
        m->setReconnectServer(false);
        m->setCloseStatus(QStringLiteral(""));
        m->setAppInitialized(false);
        m->setExtConnect(false);
        m->setCaptureCameraImages(false);
        m->setLoginWithCameraOnly(false);
        m->setWindowsMenus({});
        m->setUser(UserPtr::create());
        m->setCurrentState(QStringLiteral(""));
        m->setStatusText(QStringLiteral(""));
        states.clear();
    }

    void tearDownService()
    {
        resetModel();
        rs.reset();
        QTest::qWait(20); // let dropped objects go
    }

    int portalCount(const QString &method) { return rs->portalRequests(method).size(); }
};

// Waits generously: connection attempts may time out before the next transport.
#define WAIT_STATE(name) QTRY_COMPARE_WITH_TIMEOUT(model()->currentState(), QStringLiteral(name), 20000)
