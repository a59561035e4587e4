/*
 * Reports how playing an RTMP address goes by opening a connection and, once that succeeds, a
 * stream whose status codes are sent out as the feed's own signal. start() either keeps the
 * connection it has or builds a new one, and both ways lead to playStream(). m_name carries the
 * file between them, so it is set before playStream() can run. Streams and connections are dropped
 * listener first, so codes raised by closing them are not passed on.
 */
#include "StreamStatusFeed.h"

#include "log/LogMedia.h"
#include "rtmp/RtmpConnection.h"
#include "rtmp/RtmpStream.h"

#include <QPointer>

namespace {

// Plays the address through the project's RTMP client: a connection to the server's
// application and a stream playing the file, whose status codes are passed on. The codes
// of the connection itself are not the stream's and stay here.
class RtmpStatusFeed : public StreamStatusFeed
{
public:
    using StreamStatusFeed::StreamStatusFeed;
    ~RtmpStatusFeed() override { stop(); }

    void start(const QUrl &address) override
    {
        QString connectionUrl, name;
        if (!splitAddress(address, &connectionUrl, &name)) {
            stop();
            return;
        }
        if (m_connection && connectionUrl == m_connectionUrl) {
            m_name = name;
            // While the connection is still being made, storing the name is enough: the success
            // handler reads m_name when it runs, so the last name given is the one played.
            if (m_connection->connected())
                playStream();
            return;
        }
        stop();
        m_connectionUrl = connectionUrl;
        m_name = name;
        m_connection = new rtmp::RtmpConnection(this);
        connect(m_connection, &rtmp::RtmpConnection::netStatus, this,
                [this](const QString &code, const QVariantMap &) {
                    qCDebug(zvMediaLog) << "connection status" << code;
                    if (code == QLatin1String("NetConnection.Connect.Success"))
                        playStream();
                });
        m_connection->connect(connectionUrl);
    }

    void stop() override
    {
        closeStream();
        if (m_connection) {
            m_connection->disconnect(this);
            m_connection->close();
            // Deferred deletion lets a stop() reached from one of the connection's own signals
            // return before the object goes.
            m_connection->deleteLater();
            m_connection = nullptr;
        }
        m_connectionUrl.clear();
    }

private:
    void closeStream()
    {
        if (!m_stream)
            return;
        m_stream->disconnect(this);
        m_stream->close();
        m_stream->deleteLater();
        m_stream = nullptr;
    }

    void playStream()
    {
        closeStream();
        m_stream = new rtmp::RtmpStream(m_connection, this);
        connect(m_stream, &rtmp::RtmpStream::netStatus, this,
                [this](const QString &code, const QVariantMap &) { emit status(code); });
        m_stream->play(m_name);
    }

    QPointer<rtmp::RtmpConnection> m_connection;
    QPointer<rtmp::RtmpStream> m_stream;
    QString m_connectionUrl;
    QString m_name;
};

} // namespace

StreamStatusFeed *StreamStatusFeed::createDefault(QObject *parent) { return new RtmpStatusFeed(parent); }
