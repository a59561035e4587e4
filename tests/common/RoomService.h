#pragma once

// Test helper: runs tests/roomservice/roomservice.py (portal + media server) on free loopback
// ports and drives its control API synchronously. Links with Qt Core, Network and Test only.
//
//   RoomService rs;
//   QVERIFY2(rs.start(scenario), qPrintable(rs.errorString()));
//   rs.setPortalAnswer("GetServerData", {{"status", "statusNotStarted"}});
//   rs.callClient("ReceiveMessage", {RoomService::record("ChatMessage", {{"text", "hi"}})});
//   QTRY_VERIFY(!rs.calls("init.GetRoomData").isEmpty());

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QProcess;
class QTemporaryFile;

class RoomService : public QObject
{
    Q_DISABLE_COPY_MOVE(RoomService)
public:
    explicit RoomService(QObject *parent = nullptr);
    ~RoomService() override;

    // Starts the service with a scenario (see tests/roomservice/README.md); `demo` first loads
    // the demo room, the scenario's keys then replace its keys. Waits for the ports line.
    bool start(const QJsonObject &scenario = {}, bool demo = false, int timeoutMs = 20000);
    void stop();
    bool isRunning() const;
    QString errorString() const { return m_error; }

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int portalPort() const { return m_portalPort; }
    int rtmpPort() const { return m_rtmpPort; }
    int rtmptPort() const { return m_rtmptPort; }
    int controlPort() const { return m_controlPort; }
    // "http://127.0.0.1:<portal port>", the portal address of invitation links
    QString portalUrl() const;
    // "zelvane://?url=<escaped portal address>&roomId=<room>&userId=<code>"
    QString invitationLink(const QString &roomId, const QString &userId) const;

    // Raw control API: GET or POST a path (with query), JSON in and out. A failure records
    // errorString() and returns an undefined value.
    QJsonValue get(const QString &path);
    QJsonValue post(const QString &path, const QJsonValue &body);

    // Scenario and portal
    void setScenario(const QJsonObject &keys, bool replace = false);
    // Elements of the method's XML answer over its defaults; null removes an element.
    // `once` queues the answer for the next request of that method only.
    void setPortalAnswer(const QString &method, const QJsonObject &answer, bool once = false);
    void resetPortalAnswers();
    QJsonArray portalRequests(const QString &method = {}, int since = 0);
    void setRoom(const QJsonObject &room);

    // Media server: "accept", "reject", "silent", "close", "deaf" or "down" per transport
    void setConnectBehaviour(const QString &rtmp, const QString &rtmpt);
    // Calls `method` in the client(s): "all", a client id ("c1") or a user id. Returns the
    // [{client, txn}] sent. `thenClose` closes each connection after the call.
    QJsonArray callClient(const QString &method, const QJsonArray &args = {},
                          const QString &client = QStringLiteral("all"), bool thenClose = false);
    void closeClient(const QString &client = QStringLiteral("all"));
    void streamStatus(const QString &streamName, const QString &code,
                      const QString &level = QStringLiteral("status"));

    // Records. `typed` writes doubles as {"$double": x} so ints and doubles can be told apart.
    QJsonArray calls(const QString &method = {}, int since = 0, bool typed = false);
    QJsonArray results(const QString &method = {}, int since = 0);
    QJsonArray events(int since = 0);
    QJsonArray clients();
    QJsonObject state();
    void resetRecords();

    // users_so: slot name (user id) -> User record in JSON form
    QJsonObject usersSo();
    void setUsersSoSlot(const QString &key, const QJsonObject &user);
    void patchUsersSoSlot(const QString &key, const QJsonObject &fields);
    void removeUsersSoSlot(const QString &key);
    void clearUsersSo();
    // Fills `count` slots ("g0", "g1", ...) with copies of the record `value` (its ID set to
    // the slot name), sent in messages of `perMessage` slots; waits until all are sent and
    // returns the byte sizes of the messages (empty on time-out).
    QJsonArray fillUsersSo(int count, const QJsonObject &value, int perMessage, int timeoutMs = 300000);

    // Waits (running the event loop) until a call of `method` has been recorded; returns it
    // or an empty object on time-out.
    QJsonObject waitForCall(const QString &method, int timeoutMs = 10000);
    QJsonObject waitForPortalRequest(const QString &method, int timeoutMs = 10000);

    // JSON forms of wire values
    static QJsonObject record(const QString &className, QJsonObject fields = {});
    static QJsonObject dbl(double v);
    static QJsonObject integer(qint64 v);

private:
    QJsonValue request(const QByteArray &verb, const QString &path, const QByteArray &body);
    QString scriptPath() const;

    QProcess *m_process = nullptr;
    QTemporaryFile *m_scenarioFile = nullptr;
    QNetworkAccessManager *m_nam = nullptr;
    QString m_error;
    int m_portalPort = 0;
    int m_rtmpPort = 0;
    int m_rtmptPort = 0;
    int m_controlPort = 0;
};
