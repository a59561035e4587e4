#pragma once

// Real peers for the interop tests: nginx with the RTMP module, ffmpeg and ffprobe.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace peers {

inline quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}

inline bool waitForPort(quint16 port, int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        if (s.waitForConnected(200))
            return true;
        QTest::qWait(100);
    }
    return false;
}

struct FlvTag
{
    quint8 type;
    quint32 timestamp;
    QByteArray body;
};

// Tags of an FLV file (header and back-pointers checked, nothing decoded).
inline QList<FlvTag> readFlv(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    if (all.size() < 13 || !all.startsWith("FLV"))
        return {};
    const auto *u = reinterpret_cast<const uchar *>(all.constData());
    qsizetype at = (quint32(u[5]) << 24 | quint32(u[6]) << 16 | quint32(u[7]) << 8 | u[8]) + 4;
    QList<FlvTag> tags;
    while (all.size() - at >= 11) {
        const quint32 size = quint32(u[at + 1]) << 16 | quint32(u[at + 2]) << 8 | u[at + 3];
        const quint32 ts = quint32(u[at + 7]) << 24 | quint32(u[at + 4]) << 16 | quint32(u[at + 5]) << 8
            | u[at + 6];
        if (all.size() - at < 11 + qsizetype(size) + 4)
            break;
        tags.append({u[at], ts, all.mid(at + 11, size)});
        at += 11 + size + 4;
    }
    return tags;
}

inline QString run(const QString &program, const QStringList &args, int timeoutMs = 60000,
                   int *exitCode = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
    }
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAll());
}

// nginx with the RTMP module on a free loopback port, in a temporary directory; one
// application "live" that records every published stream into rec/, and with a folder
// given, an application "vod" that plays the files of that folder.
class Nginx
{
public:
    // A port taken between choosing and binding it (tests run in parallel) means another try.
    bool start(const QString &vodFolder = QString())
    {
        m_vodFolder = vodFolder;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (startOnce())
                return true;
            stop();
        }
        return false;
    }
    void stop()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.terminate();
            if (!m_proc.waitForFinished(5000)) {
                m_proc.kill();
                m_proc.waitForFinished();
            }
        }
    }
    ~Nginx() { stop(); }

private:
    bool startOnce()
    {
        if (!m_dir.isValid())
            return false;
        m_port = freePort();
        const QString d = m_dir.path();
        QDir().mkpath(d + "/rec");
        QDir().mkpath(d + "/logs");
        // The module may run its work in a worker that drops to nobody: let it write.
        QFile::setPermissions(d, QFileDevice::Permissions(0x7777));
        QFile::setPermissions(d + "/rec", QFileDevice::Permissions(0x7777));
        const QString conf =
            QStringLiteral("load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;\n"
                           "daemon off;\n"
                           "master_process off;\n"
                           "pid %1/nginx.pid;\n"
                           "error_log %1/logs/error.log info;\n"
                           "events { worker_connections 128; }\n"
                           "rtmp {\n"
                           "  server {\n"
                           "    listen 127.0.0.1:%2;\n"
                           "    chunk_size 4096;\n"
                           "    application live {\n"
                           "      live on;\n"
                           "      record all;\n"
                           "      record_path %1/rec;\n"
                           "      record_unique off;\n"
                           "    }\n"
                           "%3"
                           "  }\n"
                           "}\n")
                .arg(d)
                .arg(m_port)
                .arg(m_vodFolder.isEmpty()
                         ? QString()
                         : QStringLiteral("    application vod { play %1; }\n").arg(m_vodFolder));
        QFile f(d + "/nginx.conf");
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(conf.toUtf8());
        f.close();
        m_proc.setProcessChannelMode(QProcess::MergedChannels);
        m_proc.start(QStringLiteral("nginx"),
                     {"-p", d, "-e", d + "/logs/error.log", "-c", d + "/nginx.conf"});
        if (!m_proc.waitForStarted(5000))
            return false;
        return waitForPort(m_port, 10000) && m_proc.state() == QProcess::Running;
    }

public:
    quint16 port() const { return m_port; }
    QString dir() const { return m_dir.path(); }
    QString log() const
    {
        QFile f(m_dir.path() + "/logs/error.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }
    // RTMP connections (their "connect" commands) the server has accepted so far.
    int connectionCount() const { return int(log().count(QStringLiteral(" connect: app="))); }

private:
    QString m_vodFolder;
    QTemporaryDir m_dir;
    QProcess m_proc;
    quint16 m_port = 0;
};

} // namespace peers
