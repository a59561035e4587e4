/*
 * Writes a private nginx configuration into a temporary folder, runs nginx on it as a child
 * process, and reports success once the RTMP port takes a connection. start() must succeed before
 * port() is of use, and connectionCount() works by searching the log that the same nginx writes.
 * The destructor stops the process before the folder with its configuration and log goes.
 */
#pragma once

// nginx with the RTMP module on a free loopback port, serving the files of one folder as
// the application "vod".

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

class NginxVod
{
public:
    bool start(const QString &filesDir)
    {
        const QString nginx = QStandardPaths::findExecutable(QStringLiteral("nginx"),
                                                             {"/usr/sbin", "/usr/bin"});
        const QString module = QStringLiteral("/usr/lib/nginx/modules/ngx_rtmp_module.so");
        if (nginx.isEmpty() || !QFileInfo::exists(module) || !m_dir.isValid())
            return false;
        {
            // For port 0 the system picks a free port. The braces close the probe before nginx
            // starts, since nginx could not bind the port while it is held.
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0))
                return false;
            m_port = probe.serverPort();
        }
        const QString d = m_dir.path();
        QDir().mkpath(d + "/logs");
        // The module's worker may drop to nobody: the files must be readable by it.
        QFile::setPermissions(d, QFileDevice::Permissions(0x7777));
        // arg() fills the lowest marker left: the folder for %1, the port for %2, then module and
        // files folder for %3 and %4. connectionCount() needs the info level, at which its lines
        // are logged.
        const QString conf = QStringLiteral("load_module %3;\n"
                                            "daemon off;\nmaster_process off;\npid %1/nginx.pid;\n"
                                            "error_log %1/logs/error.log info;\n"
                                            "events { worker_connections 64; }\n"
                                            "rtmp { server { listen 127.0.0.1:%2; chunk_size 4096;\n"
                                            "  application vod { play %4; } } }\n")
                                 .arg(d)
                                 .arg(m_port)
                                 .arg(module, filesDir);
        QFile f(d + "/nginx.conf");
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(conf.toUtf8());
        f.close();
        m_proc.setProcessChannelMode(QProcess::MergedChannels);
        m_proc.start(nginx, {"-p", d, "-e", d + "/logs/error.log", "-c", d + "/nginx.conf"});
        if (!m_proc.waitForStarted(5000))
            return false;
        // A started process need not be listening yet, so connect until it answers. The pauses
        // alone add up to 10 s (200 times 50 ms); a process that has exited ends the wait early.
        for (int i = 0; i < 200; ++i) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, m_port);
            if (s.waitForConnected(100))
                return true;
            if (m_proc.state() != QProcess::Running)
                return false;
            QThread::msleep(50);
        }
        return false;
    }
    ~NginxVod()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.terminate();
            if (!m_proc.waitForFinished(5000)) {
                m_proc.kill();
                m_proc.waitForFinished();
            }
        }
    }
    quint16 port() const { return m_port; }
    // RTMP connections (their "connect" commands) the server has accepted so far.
    int connectionCount() const
    {
        QFile log(m_dir.path() + "/logs/error.log");
        // -1 keeps a log that cannot be opened apart from a count of 0.
        if (!log.open(QIODevice::ReadOnly))
            return -1;
        return int(log.readAll().count(" connect: app="));
    }

private:
    QTemporaryDir m_dir;
    QProcess m_proc;
    quint16 m_port = 0;
};
