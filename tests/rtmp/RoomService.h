/*
 * Runs the Python service as a child process and lets a test steer it over HTTP. start() launches
 * the script and reads one JSON line from its standard output, which gives the RTMP and RTMPT
 * ports and the address of the control API. The ports and control() are of use only after start()
 * has returned true; when it returns false, error() tells why. The destructor ends the process, so
 * the service lives no longer than this object.
 */
#pragma once

// The project's room service (tests/roomservice, Python) started on free loopback ports,
// with its control API.
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

class RoomService
{
public:
    bool start()
    {
        const QString script = qEnvironmentVariable("ZV_TESTS_DIR", QStringLiteral(ZV_TESTS_DIR_FALLBACK))
            + QStringLiteral("/roomservice/roomservice.py");
        if (!QFile::exists(script)) {
            m_error = "no room service at " + script;
            return false;
        }
        // Keeps error output out of standard output, where the JSON line is expected, and lets it
        // be quoted on failure.
        m_proc.setProcessChannelMode(QProcess::SeparateChannels);
        m_proc.start(
            QStringLiteral("python3"),
            {script, "--portal-port", "0", "--rtmp-port", "0", "--rtmpt-port", "0", "--control-port", "0"});
        if (!m_proc.waitForStarted(10000)) {
            m_error = "python3 did not start";
            return false;
        }
        QElapsedTimer t;
        t.start();
        // Waits up to 20 seconds for a whole line, in slices of 500 ms, and stops early if the
        // process exits.
        while (!m_proc.canReadLine() && t.elapsed() < 20000 && m_proc.state() == QProcess::Running)
            m_proc.waitForReadyRead(500);
        const QJsonObject info = QJsonDocument::fromJson(m_proc.readLine()).object();
        m_rtmp = quint16(info.value("rtmp").toInt());
        m_rtmpt = quint16(info.value("rtmpt").toInt());
        m_control = info.value("controlUrl").toString();
        // Also catches a missing or malformed line: it parses to an empty object, which leaves the
        // ports at 0 and the address empty.
        if (!m_rtmp || !m_rtmpt || m_control.isEmpty()) {
            m_error = "room service did not report its ports: "
                + QString::fromLocal8Bit(m_proc.readAllStandardError());
            return false;
        }
        return true;
    }
    ~RoomService()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.closeWriteChannel(); // the service ends with its stdin
            if (!m_proc.waitForFinished(5000)) {
                m_proc.kill();
                m_proc.waitForFinished();
            }
        }
    }
    QString error() const { return m_error; }
    quint16 rtmpPort() const { return m_rtmp; }
    quint16 rtmptPort() const { return m_rtmpt; }

    // One request to the control API; the JSON answer.
    QJsonValue control(const QString &path, const QJsonValue &body = QJsonValue::Undefined)
    {
        QNetworkRequest req(QUrl(m_control + path));
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *r;
        // No body means GET; an object or array is sent as JSON by POST.
        if (body.isUndefined()) {
            r = m_nam.get(req);
        } else {
            const QByteArray data = body.isObject() ? QJsonDocument(body.toObject()).toJson()
                                                    : QJsonDocument(body.toArray()).toJson();
            r = m_nam.post(req, data);
        }
        QEventLoop loop;
        QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Limits the wait to 10 seconds.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray answer = r->readAll();
        r->deleteLater();
        const QJsonDocument doc = QJsonDocument::fromJson(answer);
        // After a timeout, or when the answer isn't JSON, the caller gets an empty object.
        return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    }

private:
    QProcess m_proc;
    QNetworkAccessManager m_nam;
    QString m_control;
    QString m_error;
    quint16 m_rtmp = 0;
    quint16 m_rtmpt = 0;
};
