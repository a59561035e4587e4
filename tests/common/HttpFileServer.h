/*
 * Accepts connections on a private thread, gathers each request until its blank line, then answers
 * it from a file under the root and closes the socket. The path runs from accept() through
 * onReadable() to answer(), all on the server's thread, so the table of half-read requests needs
 * no lock. The list of requested paths is also read by the test's thread and is therefore guarded
 * by the mutex. The constructor returns only after the listen call has run, so port() and
 * baseUrl() can be used at once.
 */
#pragma once

// A small HTTP/1.1 file server on 127.0.0.1 for the player's tests: GET and HEAD with byte
// ranges, 404 for anything missing, one request per connection. It runs on its own thread so
// that the media engine may wait on it while the test's thread is busy.

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QThread>

class HttpFileServer : public QObject
{
    Q_OBJECT
public:
    explicit HttpFileServer(const QString &root)
        : m_root(QDir(root).absolutePath())
    {
        m_thread.setObjectName(QStringLiteral("http-files"));
        m_server = new QTcpServer;
        // The server has no parent, since Qt refuses to move an object that has one to another
        // thread.
        m_server->moveToThread(&m_thread);
        connect(
            m_server, &QTcpServer::newConnection, m_server, [this] { accept(); }, Qt::DirectConnection);
        // Objects posted for deletion as a thread finishes are still deleted by it, so the server
        // and the sockets it owns go away on the thread they live in.
        connect(&m_thread, &QThread::finished, m_server, &QObject::deleteLater);
        m_thread.start();
        // Port 0 lets the system pick a free port. The blocking call has to come after the thread
        // is started, or nothing would run it and the constructor would hang.
        QMetaObject::invokeMethod(
            m_server, [this] { m_server->listen(QHostAddress::LocalHost, 0); }, Qt::BlockingQueuedConnection);
    }
    ~HttpFileServer() override
    {
        m_thread.quit();
        // Waiting here keeps the members alive until no handler can be using them.
        m_thread.wait();
    }

    quint16 port() const { return m_server->serverPort(); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

    // Paths asked for so far, in order.
    QStringList requests() const
    {
        QMutexLocker l(&m_mutex);
        return m_requests;
    }
    // Matches by the end of the path: "a.mp4" also counts "/ba.mp4", while "/a.mp4" does not.
    int requestCount(const QString &pathSuffix) const
    {
        QMutexLocker l(&m_mutex);
        int n = 0;
        for (const QString &p : m_requests)
            n += p.endsWith(pathSuffix) ? 1 : 0;
        return n;
    }

private:
    void accept()
    {
        // One signal can stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket *s = m_server->nextPendingConnection()) {
            connect(
                s, &QTcpSocket::readyRead, s, [this, s] { onReadable(s); }, Qt::DirectConnection);
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    }

    void onReadable(QTcpSocket *s)
    {
        // A request may arrive in pieces, so bytes are kept per socket until the header is
        // complete. More than 65536 bytes drops the connection without an answer.
        QByteArray &buf = m_pending[s];
        buf += s->readAll();
        if (buf.size() > 64 * 1024) {
            s->abort();
            return;
        }
        const int end = buf.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // The header is copied out first, because buf refers to the hash entry that the next line
        // removes.
        const QByteArray head = buf.left(end);
        m_pending.remove(s);
        answer(s, head);
    }

    void answer(QTcpSocket *s, const QByteArray &head)
    {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        const QByteArray method = first.value(0);
        QString path = QUrl::fromPercentEncoding(first.value(1));
        path = path.section(QLatin1Char('?'), 0, 0);
        QByteArray range;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes
        // off. If the header is repeated, the last one counts.
        for (const QByteArray &l : lines) {
            if (l.toLower().startsWith("range:"))
                range = l.mid(6).trimmed();
        }
        {
            QMutexLocker l(&m_mutex);
            // Recorded before the file is looked up, so requests that end in 404 and HEAD requests
            // are listed too, without their query string.
            m_requests << path;
        }
        const QString clean = QDir::cleanPath(m_root + QLatin1Char('/') + path);
        QFile f(clean);
        if ((method != "GET" && method != "HEAD") || !clean.startsWith(m_root)
            || !f.open(QIODevice::ReadOnly)) {
            s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            s->disconnectFromHost();
            return;
        }
        const qint64 size = f.size();
        // Both ends are inclusive. An empty file asked for without a range gives to = -1 and thus
        // a length of 0.
        qint64 from = 0, to = size - 1;
        bool partial = false;
        static const QRegularExpression re(QStringLiteral("bytes=(\\d*)-(\\d*)"));
        const auto m = re.match(QString::fromLatin1(range));
        // For a file of 1000 bytes, "bytes=200-" gives 200 to 999, and "bytes=0-4999" is cut to 0
        // to 999.
        if (m.hasMatch()) {
            partial = true;
            if (!m.captured(1).isEmpty())
                from = m.captured(1).toLongLong();
            if (!m.captured(2).isEmpty())
                to = qMin(size - 1, m.captured(2).toLongLong());
            // A lone second number is a count from the end: "bytes=-100" of 1000 bytes gives 900
            // to 999, replacing the end set just above. A count larger than the file starts at 0.
            if (m.captured(1).isEmpty() && !m.captured(2).isEmpty()) {
                from = qMax<qint64>(0, size - m.captured(2).toLongLong());
                to = size - 1;
            }
            // Reached for a start at or past the end, such as "bytes=1000-" of 1000 bytes, and for
            // every range on an empty file.
            if (from >= size || from > to) {
                s->write(QStringLiteral("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: "
                                        "bytes */%1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
                             .arg(size)
                             .toLatin1());
                s->disconnectFromHost();
                return;
            }
        }
        const qint64 len = to - from + 1;
        QByteArray h = partial ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
        h += "Content-Type: video/mp4\r\nAccept-Ranges: bytes\r\nConnection: close\r\n";
        h += "Content-Length: " + QByteArray::number(len) + "\r\n";
        if (partial)
            h += "Content-Range: bytes " + QByteArray::number(from) + '-' + QByteArray::number(to) + '/'
                + QByteArray::number(size) + "\r\n";
        h += "\r\n";
        s->write(h);
        // HEAD gets the same headers, including the length of the body it leaves out.
        if (method == "GET") {
            f.seek(from);
            s->write(f.read(len));
        }
        // Closes only after the queued bytes have been written, unlike abort(), which would
        // discard them.
        s->disconnectFromHost();
    }

    QString m_root;
    QThread m_thread;
    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, QByteArray> m_pending;
    mutable QMutex m_mutex;
    QStringList m_requests;
};
