#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <memory>

class QVideoSink;
namespace rtmp {
class RtmpConnection;
class RtmpStream;
} // namespace rtmp
namespace codec {
class StreamPlayback;
}

// Plays an "rtmp://" or "rtmpt://" file through the project's RTMP client and codec layer,
// on one connection for the player's life: a file of the same application is played on the
// connection already open. Status codes, duration (the stream's metadata), seeking and pause
// are the played stream's own. A stream that stops bringing media while it plays is
// buffering ("NetStream.Buffer.Empty") until its next picture is shown ("NetStream.Buffer.Full").
// A file that has ended, once its last picture is shown, is ready again (not playing), and
// plays again from its start.
class RtmpPlayback : public QObject
{
    Q_OBJECT
public:
    enum class State { Idle, Loading, Ready, Playing, Buffering, Paused, Error };

    // How long a playing stream may bring no media before it counts as buffering (ms).
    static constexpr int kStallMs = 1000;
    // How long a seek may go unanswered before the stream's media is shown again (ms); a
    // server answers a seek within a round trip and a file read.
    static constexpr int kSeekWaitMs = 3000;

    explicit RtmpPlayback(QObject *parent = nullptr);
    ~RtmpPlayback() override;

    // How "rtmp://host[:port]/app/path/name.type" is played: the connection's address
    // ("rtmp://host[:port]/app") and the stream name ("mp4:path/name.mp4", or "path/name"
    // for FLV files). False when the address has no host, application or name.
    static bool splitAddress(const QUrl &address, QString *connectionUrl, QString *streamName);

    // Makes the address the one to play; nothing is played before play(). `live`: the file
    // is known not to seek (another quality of a live stream).
    void load(const QUrl &address, bool live = false);
    // Forgets the address and closes the connection.
    void unload();
    void play();
    void pause();
    void stop();
    void seek(qint64 ms);

    State state() const { return m_state; }
    // Playback position and length (ms); the length is 0 until the metadata tell it.
    qint64 position() const { return m_position; }
    qint64 duration() const { return m_duration; }
    // The stream cannot seek: a live stream, whose metadata give it no length, one loaded as
    // live, or one that left a seek unanswered or refused it. Its seeks are not sent.
    bool live() const { return m_live; }
    // A seek is waiting for the server's answer; the media meanwhile is from before it.
    bool seeking() const { return m_seeking; }
    void setVideoSink(QVideoSink *sink);
    void setVolume(float volume);
    rtmp::RtmpConnection *connection() const;

signals:
    // Status codes of the played stream ("NetStream.Play.Start", ...), and the player's own
    // "NetStream.Buffer.Empty" and "NetStream.Buffer.Full".
    void status(const QString &code);
    void stateChanged();
    void positionChanged(qint64 ms);
    void durationChanged();
    void ended();

private:
    class StreamClient;
    QVariant invoke(const QString &method, const QVariantList &args, bool *handled);
    void connectionStatus(const QString &code);
    void streamStatus(const QString &code);
    void openStream();
    void closeStream();
    void setState(State s);
    void setPosition(qint64 ms);
    void mediaArrived(quint32 timestamp, bool video);
    void checkStall();
    void setBuffering(bool on);
    void streamEnded();
    void checkPlayedOut();
    void endReached();
    void endSeek(const QString &why, bool seekable);

    std::unique_ptr<StreamClient> m_client;
    QPointer<rtmp::RtmpConnection> m_connection;
    QPointer<rtmp::RtmpStream> m_stream;
    QPointer<codec::StreamPlayback> m_playback;
    QPointer<QVideoSink> m_sink;
    QUrl m_address;
    QString m_connectionUrl;
    QString m_name;
    State m_state = State::Idle;
    qint64 m_position = 0;
    qint64 m_duration = 0;
    float m_volume = 1;
    bool m_connected = false;
    bool m_wantPlay = false;
    bool m_seeking = false;
    bool m_live = false;
    QTimer m_seekWait;
    // Restarted by every media message; when it runs out the stream may have stalled.
    QTimer m_stall;
    qint64 m_lastVideo = -1; // timestamp of the last picture received
    bool m_ended = false;    // the server said the stream is over
    qint64 m_endPolled = -1; // position when the end last looked for pictures still to show
};
