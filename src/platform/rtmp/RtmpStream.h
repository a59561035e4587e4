#pragma once

#include "rtmp/Client.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <memory>

namespace rtmp {

namespace detail {
struct Access;
}

class RtmpConnection;
class MediaSource;

// A media stream on a connection. Constructing it asks the server for a stream id
// (createStream); publish() and play() made before the id arrives are sent once it does.
// Status codes arrive on netStatus ("NetStream.Publish.Start", "NetStream.Play.Start",
// "NetStream.Play.InsufficientBW", "NetStream.Pause.Notify", ...); errors of the stream
// itself (a failed createStream, a closed connection) on asyncError.
class RtmpStream : public QObject
{
    Q_OBJECT
    Q_PROPERTY(quint32 streamId READ streamId NOTIFY ready)

public:
    explicit RtmpStream(RtmpConnection *connection, QObject *parent = nullptr);
    ~RtmpStream() override;

    RtmpConnection *connection() const;
    // 0 until the server has created the stream.
    quint32 streamId() const;

    // mode: "live", "append" or "record".
    void publish(const QString &name, const QString &mode = QStringLiteral("live"));
    void play(const QString &name);
    void pause();
    void resume();
    // Moves a played recorded stream to `ms`; the server answers "NetStream.Seek.Notify".
    void seek(quint32 ms);
    // Stops publishing or playing and deletes the stream on the server. The object stays
    // usable for nothing else.
    void close();

    // Receives the stream's data calls (onMetaData, onPlayStatus, ...); not owned.
    void setClient(Client *client);
    Client *client() const;
    // Buffer length the server is told for played streams (ms).
    void setBufferTime(int ms);
    int bufferTime() const;
    // Whether the server's access policy must allow reading the played frames; kept for
    // callers that set it, the frames are delivered as received either way.
    void setCheckPolicyFile(bool check);
    bool checkPolicyFile() const;

    // Attach an encoded media source (nullptr detaches). Its frames are sent while
    // publishing; its configuration is sent first.
    void attachCamera(MediaSource *source);
    void attachAudio(MediaSource *source);
    MediaSource *camera() const;
    MediaSource *microphone() const;

    // Sends one FLV audio / video tag body with its timestamp (ms) while publishing.
    void sendAudio(quint32 timestamp, const QByteArray &payload);
    void sendVideo(quint32 timestamp, const QByteArray &payload);
    // Sends a data message (e.g. "@setDataFrame", "onMetaData", {...}) while publishing.
    void sendData(const QVariantList &values);

    bool publishing() const;
    bool playing() const;

signals:
    void ready(quint32 streamId);
    void netStatus(const QString &code, const QVariantMap &info);
    void asyncError(const QString &text);
    void audioMessage(quint32 timestamp, const QByteArray &payload);
    void videoMessage(quint32 timestamp, const QByteArray &payload);

private:
    friend class RtmpConnection;
    friend struct detail::Access; // fuzz targets and benchmarks reach the session
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace rtmp
