#include "RoomService.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <cmath>

RoomService::RoomService(QObject *parent)
    : QObject(parent)
    , m_nam(new QNetworkAccessManager(this))
{}

RoomService::~RoomService() { stop(); }

QString RoomService::scriptPath() const
{
    const QString rel = QStringLiteral("/roomservice/roomservice.py");
    const QString testsDir = qEnvironmentVariable("ZV_TESTS_DIR");
    if (!testsDir.isEmpty() && QFileInfo::exists(testsDir + rel))
        return testsDir + rel;
    const QString srcDir = qEnvironmentVariable("ZV_SOURCE_DIR");
    if (!srcDir.isEmpty() && QFileInfo::exists(srcDir + QStringLiteral("/tests") + rel))
        return srcDir + QStringLiteral("/tests") + rel;
    // this file lives in tests/common
    return QDir::cleanPath(QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/..") + rel);
}

bool RoomService::start(const QJsonObject &scenario, bool demo, int timeoutMs)
{
    stop();
    m_error.clear();
    const QString script = scriptPath();
    if (!QFileInfo::exists(script)) {
        m_error = QStringLiteral("room service script not found: ") + script;
        return false;
    }
    QStringList args{script,
                     QStringLiteral("--portal-port"),
                     QStringLiteral("0"),
                     QStringLiteral("--rtmp-port"),
                     QStringLiteral("0"),
                     QStringLiteral("--rtmpt-port"),
                     QStringLiteral("0"),
                     QStringLiteral("--control-port"),
                     QStringLiteral("0")};
    if (demo)
        args << QStringLiteral("--demo");
    if (!scenario.isEmpty()) {
        m_scenarioFile = new QTemporaryFile(QDir::tempPath() + QStringLiteral("/roomservice-XXXXXX.json"),
                                            this);
        if (!m_scenarioFile->open()) {
            m_error = QStringLiteral("cannot write the scenario file");
            return false;
        }
        m_scenarioFile->write(QJsonDocument(scenario).toJson(QJsonDocument::Compact));
        m_scenarioFile->flush();
        args << QStringLiteral("--scenario") << m_scenarioFile->fileName();
    }
    const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
        ? QStringLiteral("/usr/bin/python3")
        : QStringLiteral("python3");
    m_process = new QProcess(this);
    m_process->setReadChannel(QProcess::StandardOutput);
    m_process->setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(python, args);
    if (!m_process->waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("cannot start the room service: ") + m_process->errorString();
        stop();
        return false;
    }
    QDeadlineTimer deadline(timeoutMs);
    QByteArray line;
    while (!m_process->canReadLine()) {
        if (deadline.hasExpired() || m_process->state() != QProcess::Running) {
            m_error = QStringLiteral("the room service printed no ports line");
            stop();
            return false;
        }
        m_process->waitForReadyRead(100);
    }
    line = m_process->readLine();
    const QJsonObject info = QJsonDocument::fromJson(line).object();
    m_portalPort = info.value(QStringLiteral("portal")).toInt();
    m_rtmpPort = info.value(QStringLiteral("rtmp")).toInt();
    m_rtmptPort = info.value(QStringLiteral("rtmpt")).toInt();
    m_controlPort = info.value(QStringLiteral("control")).toInt();
    if (!m_portalPort || !m_rtmpPort || !m_rtmptPort || !m_controlPort) {
        m_error = QStringLiteral("bad ports line: ") + QString::fromUtf8(line);
        stop();
        return false;
    }
    return true;
}

void RoomService::stop()
{
    if (m_process) {
        if (m_process->state() != QProcess::NotRunning) {
            m_process->closeWriteChannel(); // the end of stdin stops the service
            if (!m_process->waitForFinished(5000)) {
                m_process->terminate();
                if (!m_process->waitForFinished(3000)) {
                    m_process->kill();
                    m_process->waitForFinished(3000);
                }
            }
        }
        delete m_process;
        m_process = nullptr;
    }
    delete m_scenarioFile;
    m_scenarioFile = nullptr;
    m_portalPort = m_rtmpPort = m_rtmptPort = m_controlPort = 0;
}

bool RoomService::isRunning() const { return m_process && m_process->state() == QProcess::Running; }

QString RoomService::portalUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_portalPort); }

QString RoomService::invitationLink(const QString &roomId, const QString &userId) const
{
    return QStringLiteral("zelvane://?url=%1&roomId=%2&userId=%3")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(portalUrl())),
             QString::fromLatin1(QUrl::toPercentEncoding(roomId)),
             QString::fromLatin1(QUrl::toPercentEncoding(userId)));
}

QJsonValue RoomService::request(const QByteArray &verb, const QString &path, const QByteArray &body)
{
    if (!m_controlPort) {
        m_error = QStringLiteral("room service not running");
        return QJsonValue(QJsonValue::Undefined);
    }
    QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_controlPort).arg(path)));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = verb == "POST" ? m_nam->post(req, body) : m_nam->get(req);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(15000);
    loop.exec();
    if (!reply->isFinished()) {
        reply->abort();
        m_error = QStringLiteral("control request timed out: ") + path;
        reply->deleteLater();
        return QJsonValue(QJsonValue::Undefined);
    }
    const QByteArray data = reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    QJsonParseError perr{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &perr);
    if (status != 200 || perr.error != QJsonParseError::NoError) {
        m_error = QStringLiteral("control %1 %2 answered %3: %4")
                      .arg(QString::fromLatin1(verb), path)
                      .arg(status)
                      .arg(QString::fromUtf8(data));
        qWarning("RoomService: %s", qPrintable(m_error));
        return QJsonValue(QJsonValue::Undefined);
    }
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

QJsonValue RoomService::get(const QString &path) { return request("GET", path, {}); }

QJsonValue RoomService::post(const QString &path, const QJsonValue &body)
{
    const QByteArray data = body.isArray() ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                                           : QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    return request("POST", path, data);
}

void RoomService::setScenario(const QJsonObject &keys, bool replace)
{
    post(replace ? QStringLiteral("/scenario?replace=1") : QStringLiteral("/scenario"), keys);
}

void RoomService::setPortalAnswer(const QString &method, const QJsonObject &answer, bool once)
{
    post(QStringLiteral("/portal/answer"),
         QJsonObject{{QStringLiteral("method"), method},
                     {QStringLiteral("answer"), answer},
                     {QStringLiteral("once"), once}});
}

void RoomService::resetPortalAnswers() { post(QStringLiteral("/portal/reset"), QJsonObject{}); }

static QString listQuery(const QString &base, const QString &method, int since, bool typed = false)
{
    QUrlQuery q;
    if (!method.isEmpty())
        q.addQueryItem(QStringLiteral("method"), method);
    if (since)
        q.addQueryItem(QStringLiteral("since"), QString::number(since));
    if (typed)
        q.addQueryItem(QStringLiteral("typed"), QStringLiteral("1"));
    const QString s = q.toString(QUrl::FullyEncoded);
    return s.isEmpty() ? base : base + QLatin1Char('?') + s;
}

QJsonArray RoomService::portalRequests(const QString &method, int since)
{
    return get(listQuery(QStringLiteral("/portal/requests"), method, since)).toArray();
}

void RoomService::setRoom(const QJsonObject &room) { post(QStringLiteral("/room"), room); }

void RoomService::setConnectBehaviour(const QString &rtmp, const QString &rtmpt)
{
    post(QStringLiteral("/connect"),
         QJsonObject{{QStringLiteral("rtmp"), rtmp}, {QStringLiteral("rtmpt"), rtmpt}});
}

QJsonArray RoomService::callClient(const QString &method, const QJsonArray &args, const QString &client,
                                   bool thenClose)
{
    return post(QStringLiteral("/call"),
                QJsonObject{{QStringLiteral("method"), method},
                            {QStringLiteral("args"), args},
                            {QStringLiteral("client"), client},
                            {QStringLiteral("thenClose"), thenClose}})
        .toObject()
        .value(QStringLiteral("sent"))
        .toArray();
}

void RoomService::closeClient(const QString &client)
{
    post(QStringLiteral("/close"), QJsonObject{{QStringLiteral("client"), client}});
}

void RoomService::streamStatus(const QString &streamName, const QString &code, const QString &level)
{
    post(QStringLiteral("/stream/status"),
         QJsonObject{{QStringLiteral("name"), streamName},
                     {QStringLiteral("code"), code},
                     {QStringLiteral("level"), level}});
}

QJsonArray RoomService::calls(const QString &method, int since, bool typed)
{
    return get(listQuery(QStringLiteral("/calls"), method, since, typed)).toArray();
}

QJsonArray RoomService::results(const QString &method, int since)
{
    return get(listQuery(QStringLiteral("/results"), method, since)).toArray();
}

QJsonArray RoomService::events(int since)
{
    return get(listQuery(QStringLiteral("/events"), {}, since)).toArray();
}

QJsonArray RoomService::clients() { return get(QStringLiteral("/clients")).toArray(); }

QJsonObject RoomService::state() { return get(QStringLiteral("/state")).toObject(); }

void RoomService::resetRecords() { post(QStringLiteral("/reset"), QJsonObject{}); }

QJsonObject RoomService::usersSo() { return get(QStringLiteral("/users_so")).toObject(); }

void RoomService::setUsersSoSlot(const QString &key, const QJsonObject &user)
{
    QJsonObject value = user;
    if (!value.contains(QStringLiteral("$class")))
        value.insert(QStringLiteral("$class"), QStringLiteral("User"));
    post(QStringLiteral("/users_so"),
         QJsonObject{{QStringLiteral("key"), key}, {QStringLiteral("value"), value}});
}

void RoomService::patchUsersSoSlot(const QString &key, const QJsonObject &fields)
{
    post(QStringLiteral("/users_so"),
         QJsonObject{{QStringLiteral("key"), key}, {QStringLiteral("patch"), fields}});
}

void RoomService::removeUsersSoSlot(const QString &key)
{
    post(QStringLiteral("/users_so"), QJsonObject{{QStringLiteral("remove"), key}});
}

void RoomService::clearUsersSo()
{
    post(QStringLiteral("/users_so"), QJsonObject{{QStringLiteral("clear"), true}});
}

QJsonArray RoomService::fillUsersSo(int count, const QJsonObject &value, int perMessage, int timeoutMs)
{
    const QJsonValue fill = post(QStringLiteral("/users_so"),
                                 QJsonObject{{QStringLiteral("fill"),
                                              QJsonObject{{QStringLiteral("count"), count},
                                                          {QStringLiteral("prefix"), "g"},
                                                          {QStringLiteral("value"), value},
                                                          {QStringLiteral("perMessage"), perMessage}}}})
                                .toObject()
                                .value(QStringLiteral("fill"));
    if (fill.isUndefined())
        return {};
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        for (const QJsonValue &e : events()) {
            const QJsonObject event = e.toObject();
            if (event.value(QStringLiteral("event")) == QLatin1String("so-filled")
                && event.value(QStringLiteral("fill")) == fill)
                return event.value(QStringLiteral("messageBytes")).toArray();
        }
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return {};
}

template <typename F>
static QJsonObject waitFor(F fetch, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        const QJsonArray a = fetch();
        if (!a.isEmpty())
            return a.last().toObject();
        if (t.elapsed() > timeoutMs)
            return {};
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

QJsonObject RoomService::waitForCall(const QString &method, int timeoutMs)
{
    return waitFor([&] { return calls(method); }, timeoutMs);
}

QJsonObject RoomService::waitForPortalRequest(const QString &method, int timeoutMs)
{
    return waitFor([&] { return portalRequests(method); }, timeoutMs);
}

QJsonObject RoomService::record(const QString &className, QJsonObject fields)
{
    fields.insert(QStringLiteral("$class"), className);
    return fields;
}

QJsonObject RoomService::dbl(double v)
{
    // JSON has no NaN or infinity: the service reads these texts
    if (std::isnan(v))
        return QJsonObject{{QStringLiteral("$double"), QStringLiteral("NaN")}};
    if (std::isinf(v))
        return QJsonObject{
            {QStringLiteral("$double"), v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity")}};
    return QJsonObject{{QStringLiteral("$double"), v}};
}

QJsonObject RoomService::integer(qint64 v) { return QJsonObject{{QStringLiteral("$int"), v}}; }
