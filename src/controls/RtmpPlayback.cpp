#include "RtmpPlayback.h"

#include "codec/StreamPlayback.h"
#include "log/LogMedia.h"
#include "rtmp/Client.h"
#include "rtmp/RtmpConnection.h"
#include "rtmp/RtmpStream.h"

#include <QVideoSink>

bool RtmpPlayback::splitAddress(const QUrl &address, QString *connectionUrl, QString *streamName)
{
    if (!address.isValid() || address.host().isEmpty())
        return false;
    const QStringList segments = address.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.size() < 2)
        return false;
    QUrl conn;
    conn.setScheme(address.scheme());
    conn.setHost(address.host());
    conn.setPort(address.port());
    conn.setPath(QLatin1Char('/') + segments.first());
    QString name = segments.mid(1).join(QLatin1Char('/'));
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    if (dot > slash) {
        const QString type = name.mid(dot + 1).toLower();
        if (type == QLatin1String("flv"))
            name.truncate(dot);
        else
            name = type + QLatin1Char(':') + name;
    }
    if (connectionUrl)
        *connectionUrl = conn.toString();
    if (streamName)
        *streamName = name;
    return true;
}

// The played stream's data calls (onMetaData, onPlayStatus) go to the playback.
class RtmpPlayback::StreamClient : public rtmp::Client
{
public:
    explicit StreamClient(RtmpPlayback *playback)
        : m_playback(playback)
    {}
    QVariant invoke(const QString &method, const QVariantList &args, bool *handled) override
    {
        return m_playback->invoke(method, args, handled);
    }

private:
    RtmpPlayback *m_playback;
};

RtmpPlayback::RtmpPlayback(QObject *parent)
    : QObject(parent)
    , m_client(std::make_unique<StreamClient>(this))
{
    m_stall.setSingleShot(true);
    connect(&m_stall, &QTimer::timeout, this, &RtmpPlayback::checkStall);
    m_seekWait.setSingleShot(true);
    connect(&m_seekWait, &QTimer::timeout, this,
            [this] { endSeek(QStringLiteral("no answer within %1 ms").arg(kSeekWaitMs), false); });
}

RtmpPlayback::~RtmpPlayback() { unload(); }

rtmp::RtmpConnection *RtmpPlayback::connection() const { return m_connection; }

void RtmpPlayback::setState(State s)
{
    if (s == m_state)
        return;
    m_state = s;
    emit stateChanged();
}

void RtmpPlayback::setPosition(qint64 ms)
{
    if (ms == m_position)
        return;
    m_position = ms;
    emit positionChanged(ms);
}

void RtmpPlayback::load(const QUrl &address, bool live)
{
    QString connectionUrl, name;
    closeStream();
    m_wantPlay = false;
    m_live = live;
    setPosition(0);
    if (m_duration) {
        m_duration = 0;
        emit durationChanged();
    }
    if (!splitAddress(address, &connectionUrl, &name)) {
        qCWarning(zvMediaLog).noquote() << "not a playable address:" << address.toString();
        setState(State::Error);
        return;
    }
    m_name = name;
    m_address = address;
    if (m_connection && connectionUrl == m_connectionUrl) {
        setState(m_connected ? State::Ready : State::Loading);
        return;
    }
    if (m_connection) {
        m_connection->disconnect(this);
        m_connection->close();
        m_connection->deleteLater();
    }
    m_connectionUrl = connectionUrl;
    m_connected = false;
    m_connection = new rtmp::RtmpConnection(this);
    connect(m_connection, &rtmp::RtmpConnection::netStatus, this,
            [this](const QString &code, const QVariantMap &) { connectionStatus(code); });
    setState(State::Loading);
    m_connection->connect(connectionUrl);
}

void RtmpPlayback::unload()
{
    closeStream();
    if (m_connection) {
        m_connection->disconnect(this);
        m_connection->close();
        m_connection->deleteLater();
        m_connection = nullptr;
    }
    m_connected = false;
    m_connectionUrl.clear();
    m_name.clear();
    m_address.clear();
    m_wantPlay = false;
    setState(State::Idle);
}

void RtmpPlayback::connectionStatus(const QString &code)
{
    qCDebug(zvMediaLog) << "player connection" << code;
    if (code == QLatin1String("NetConnection.Connect.Success")) {
        m_connected = true;
        if (m_wantPlay)
            openStream();
        else if (m_state == State::Loading)
            setState(State::Ready);
        return;
    }
    // Failed, rejected or closed: nothing plays any more.
    m_connected = false;
    closeStream();
    m_connection->deleteLater();
    m_connection = nullptr;
    m_connectionUrl.clear();
    setState(State::Error);
}

void RtmpPlayback::play()
{
    if (m_name.isEmpty())
        return;
    m_wantPlay = true;
    if (m_stream && m_state == State::Paused) {
        m_stream->resume();
        if (m_playback)
            m_playback->setPaused(false);
        setState(State::Playing);
        // An end told while paused is the viewer's news once it plays again; the pause let go
        // of every picture still to show.
        if (m_ended)
            endReached();
        else
            m_stall.start(kStallMs);
        return;
    }
    if (m_stream && m_state == State::Ready) {
        // The file has ended: it plays again from its start.
        closeStream();
        setPosition(0);
    }
    if (m_stream)
        return;
    if (!m_connection) {
        // After a failure the next play tries again.
        load(m_address);
        m_wantPlay = true;
        return;
    }
    if (m_connected)
        openStream();
    else
        setState(State::Loading);
}

void RtmpPlayback::pause()
{
    m_wantPlay = false;
    // A stream still open while ready has ended: nothing plays to be paused.
    if (!m_stream || m_state == State::Paused || m_state == State::Ready)
        return;
    m_stream->pause();
    if (m_playback)
        m_playback->setPaused(true);
    setState(State::Paused);
}

void RtmpPlayback::stop()
{
    m_wantPlay = false;
    closeStream();
    setPosition(0);
    if (m_state != State::Error && m_state != State::Idle)
        setState(m_connected ? State::Ready : State::Loading);
}

void RtmpPlayback::seek(qint64 ms)
{
    if (m_live) {
        qCDebug(zvMediaLog) << "player stream" << m_name << "is live and does not seek";
        return;
    }
    ms = qMax<qint64>(0, ms);
    setPosition(ms);
    if (!m_stream)
        return;
    // Media already on its way is from before the seek: shown nothing until the server's
    // answer, or for a bounded time when it does not answer.
    m_seeking = true;
    m_ended = false;
    m_lastVideo = -1;
    m_seekWait.start(kSeekWaitMs);
    if (m_playback)
        m_playback->flush();
    m_stream->seek(quint32(ms));
}

// The stream's media is taken again: the seek is done, refused, or never answered. What was
// queued meanwhile is from before the seek. A stream that cannot seek is not asked again.
void RtmpPlayback::endSeek(const QString &why, bool seekable)
{
    if (!m_seeking)
        return;
    m_seeking = false;
    m_seekWait.stop();
    if (!seekable)
        m_live = true;
    if (!why.isEmpty())
        qCWarning(zvMediaLog).noquote() << "player stream" << m_name << "seek given up:" << why;
    if (m_playback)
        m_playback->flush();
}

void RtmpPlayback::setVideoSink(QVideoSink *sink)
{
    if (m_playback && m_sink)
        m_playback->removeVideoSink(m_sink);
    m_sink = sink;
    if (m_playback && sink)
        m_playback->addVideoSink(sink);
}

void RtmpPlayback::setVolume(float volume)
{
    m_volume = volume;
    if (m_playback)
        m_playback->setVolume(volume);
}

void RtmpPlayback::openStream()
{
    closeStream();
    m_stream = new rtmp::RtmpStream(m_connection, this);
    m_stream->setClient(m_client.get());
    m_playback = codec::StreamPlayback::attach(m_stream, m_name);
    m_playback->setVolume(m_volume);
    if (m_sink)
        m_playback->addVideoSink(m_sink);
    connect(m_stream, &rtmp::RtmpStream::netStatus, this,
            [this](const QString &code, const QVariantMap &) { streamStatus(code); });
    connect(m_stream, &rtmp::RtmpStream::audioMessage, this, [this](quint32 ts, const QByteArray &p) {
        if (m_seeking || !m_playback)
            return;
        m_playback->pushAudio(ts, p);
        mediaArrived(ts, false);
    });
    connect(m_stream, &rtmp::RtmpStream::videoMessage, this, [this](quint32 ts, const QByteArray &p) {
        if (m_seeking || !m_playback)
            return;
        m_playback->pushVideo(ts, p);
        mediaArrived(ts, true);
    });
    connect(m_playback, &codec::StreamPlayback::framePresented, this, [this](qint64 time) {
        setPosition(time);
        if (m_ended)
            return; // the last pictures of an ended file
        if (m_state == State::Buffering)
            setBuffering(false);
        else if (m_state == State::Loading || m_state == State::Ready)
            setState(State::Playing);
        if (m_state == State::Playing)
            m_stall.start(kStallMs);
    });
    m_seeking = false;
    m_ended = false;
    m_lastVideo = -1;
    setState(State::Loading);
    m_stream->play(m_name);
}

void RtmpPlayback::closeStream()
{
    if (!m_stream)
        return;
    m_stream->disconnect(this);
    if (m_playback)
        m_playback->release();
    m_stream->close();
    m_stream->deleteLater();
    m_stream = nullptr;
    m_playback = nullptr;
    m_seeking = false;
    m_seekWait.stop();
    m_stall.stop();
}

void RtmpPlayback::mediaArrived(quint32 timestamp, bool video)
{
    if (video)
        m_lastVideo = timestamp;
    if (m_state == State::Buffering && m_lastVideo < 0)
        setBuffering(false); // sound only: its coming back ends the wait
    if (m_state == State::Playing || m_state == State::Buffering)
        m_stall.start(kStallMs);
}

void RtmpPlayback::checkStall()
{
    if (m_state != State::Playing || !m_playback)
        return;
    if (m_ended) {
        checkPlayedOut();
        return;
    }
    // Pictures still waiting for their time are still being played.
    if (m_lastVideo >= 0 && m_playback->position() < m_lastVideo) {
        m_stall.start(kStallMs / 4);
        return;
    }
    setBuffering(true);
}

// The media that is left plays out; nothing more comes, so nothing is waited for. The
// server may tell the end twice ("NetStream.Play.Stop", then onPlayStatus's
// "NetStream.Play.Complete"): the media ends once.
void RtmpPlayback::streamEnded()
{
    if (m_ended)
        return;
    m_ended = true;
    m_endPolled = -1;
    m_stall.stop();
    if (m_state == State::Buffering)
        endReached(); // every picture has been shown
    else if (m_state == State::Playing)
        checkPlayedOut();
}

// The end comes once the last picture received is shown, or once pictures stop being shown.
void RtmpPlayback::checkPlayedOut()
{
    const qint64 shown = m_playback ? m_playback->position() : -1;
    if (m_lastVideo >= 0 && shown < m_lastVideo && shown != m_endPolled) {
        m_endPolled = shown;
        m_stall.start(kStallMs / 4);
        return;
    }
    endReached();
}

// Ready again, as a file that has not started: the next play starts it over.
void RtmpPlayback::endReached()
{
    m_stall.stop();
    m_wantPlay = false;
    setState(State::Ready);
    emit ended();
}

void RtmpPlayback::setBuffering(bool on)
{
    qCDebug(zvMediaLog) << "player stream" << m_name << (on ? "buffering" : "playing again");
    setState(on ? State::Buffering : State::Playing);
    emit status(on ? QStringLiteral("NetStream.Buffer.Empty") : QStringLiteral("NetStream.Buffer.Full"));
}

void RtmpPlayback::streamStatus(const QString &code)
{
    qCDebug(zvMediaLog) << "player stream" << m_name << code;
    if (code == QLatin1String("NetStream.Seek.Notify")) {
        endSeek(QString(), true);
    } else if (code == QLatin1String("NetStream.Seek.Failed")
               || code == QLatin1String("NetStream.Seek.InvalidTime")) {
        // A time outside the file is the seek's fault, not the stream's.
        endSeek(QStringLiteral("the server answered ") + code,
                code == QLatin1String("NetStream.Seek.InvalidTime"));
    } else if (code == QLatin1String("NetStream.Play.StreamNotFound")
               || code == QLatin1String("NetStream.Play.Failed")) {
        closeStream();
        setState(State::Error);
    } else if (code == QLatin1String("NetStream.Play.Stop")
               || code == QLatin1String("NetStream.Play.Complete")) {
        streamEnded();
    }
    emit status(code);
}

QVariant RtmpPlayback::invoke(const QString &method, const QVariantList &args, bool *handled)
{
    *handled = true;
    if (method == QLatin1String("onMetaData") && !args.isEmpty()) {
        const double seconds = args.first().toMap().value(QStringLiteral("duration")).toDouble();
        const qint64 ms = seconds > 0 && seconds < 1e7 ? qint64(seconds * 1000) : 0;
        if (ms == 0)
            m_live = true;
        if (ms != m_duration) {
            m_duration = ms;
            emit durationChanged();
        }
    } else if (method == QLatin1String("onPlayStatus") && !args.isEmpty()) {
        const QString code = args.first().toMap().value(QStringLiteral("code")).toString();
        if (code == QLatin1String("NetStream.Play.Complete"))
            streamEnded();
    } else {
        *handled = false;
    }
    return {};
}
