#include "rtmp/Internal.h"
#include "rtmp/MediaSource.h"

namespace rtmp {

MediaSource::~MediaSource() = default;

RtmpStream::RtmpStream(RtmpConnection *connection, QObject *parent)
    : QObject(parent ? parent : connection)
    , d(std::make_unique<Private>())
{
    d->q = this;
    d->connection = connection;
    if (connection) {
        d->requested = true;
        connection->d->requestStream(this);
    }
}

RtmpStream::~RtmpStream()
{
    if (d->connection) {
        auto *cd = d->connection->d.get();
        if (d->id && cd->streams.value(d->id) == this)
            cd->streams.remove(d->id);
        cd->awaitingStream.removeAll(QPointer<RtmpStream>(this));
    }
}

RtmpConnection *RtmpStream::connection() const { return d->connection; }
quint32 RtmpStream::streamId() const { return d->id; }
void RtmpStream::setClient(Client *client) { d->client = client; }
Client *RtmpStream::client() const { return d->client; }
int RtmpStream::bufferTime() const { return d->bufferTime; }
void RtmpStream::setCheckPolicyFile(bool check) { d->checkPolicy = check; }
bool RtmpStream::checkPolicyFile() const { return d->checkPolicy; }
MediaSource *RtmpStream::camera() const { return d->camera; }
MediaSource *RtmpStream::microphone() const { return d->microphone; }
bool RtmpStream::publishing() const { return d->publishing; }
bool RtmpStream::playing() const { return d->playing; }

void RtmpStream::Private::whenReady(std::function<void()> action)
{
    if (closed)
        return;
    if (id && connection && connection->connected())
        action();
    else
        queued.append(std::move(action));
}

void RtmpStream::Private::created(quint32 streamId)
{
    id = streamId;
    QPointer<RtmpStream> guard(q);
    emit q->ready(streamId);
    if (!guard)
        return;
    const auto actions = std::exchange(queued, {});
    for (const auto &a : actions) {
        if (!guard || closed)
            return;
        a();
    }
}

void RtmpStream::Private::lost()
{
    id = 0;
    publishing = false;
    playing = false;
    emit q->asyncError(QStringLiteral("the connection of the stream was closed"));
}

void RtmpStream::setBufferTime(int ms)
{
    d->bufferTime = qMax(0, ms);
    if (d->playing && d->id && d->connection)
        d->connection->d->sendUserControl(3, d->id, d->bufferTime);
}

void RtmpStream::publish(const QString &name, const QString &mode)
{
    d->whenReady([this, name, mode] {
        auto *cd = d->connection->d.get();
        cd->sendCommand(d->csidBase(), d->id, QStringLiteral("publish"), 0, {name, mode});
        d->publishing = true;
        d->configSent = false;
        d->sendConfig();
    });
}

void RtmpStream::play(const QString &name)
{
    d->whenReady([this, name] {
        auto *cd = d->connection->d.get();
        // -2000: a live stream if there is one, else a recorded one.
        cd->sendCommand(d->csidBase(), d->id, QStringLiteral("play"), 0, {name, -2000.0});
        cd->sendUserControl(3, d->id, d->bufferTime);
        d->playing = true;
        d->paused = false;
    });
}

void RtmpStream::pause()
{
    d->whenReady([this] {
        if (!d->playing || d->paused)
            return;
        d->paused = true;
        d->connection->d->sendCommand(d->csidBase(), d->id, QStringLiteral("pause"), 0,
                                      {true, double(d->lastTimestamp)});
    });
}

void RtmpStream::resume()
{
    d->whenReady([this] {
        if (!d->playing || !d->paused)
            return;
        d->paused = false;
        d->connection->d->sendCommand(d->csidBase(), d->id, QStringLiteral("pause"), 0,
                                      {false, double(d->lastTimestamp)});
    });
}

void RtmpStream::seek(quint32 ms)
{
    d->whenReady([this, ms] {
        if (!d->playing)
            return;
        d->lastTimestamp = ms;
        d->connection->d->sendCommand(d->csidBase(), d->id, QStringLiteral("seek"), 0, {double(ms)});
    });
}

void RtmpStream::close()
{
    if (d->closed)
        return;
    attachCamera(nullptr);
    attachAudio(nullptr);
    d->queued.clear();
    if (d->id && d->connection && d->connection->connected()) {
        auto *cd = d->connection->d.get();
        cd->sendCommand(d->csidBase(), d->id, QStringLiteral("closeStream"), 0, {});
        cd->sendCommand(3, 0, QStringLiteral("deleteStream"), 0, {double(d->id)});
        cd->streams.remove(d->id);
    }
    if (d->connection)
        d->connection->d->awaitingStream.removeAll(QPointer<RtmpStream>(this));
    d->closed = true;
    d->publishing = false;
    d->playing = false;
}

void RtmpStream::Private::sendConfig()
{
    if (configSent || !publishing)
        return;
    configSent = true;
    if (camera && !camera->videoConfig().isEmpty())
        q->sendVideo(0, camera->videoConfig());
    if (microphone && !microphone->audioConfig().isEmpty())
        q->sendAudio(0, microphone->audioConfig());
}

void RtmpStream::attachCamera(MediaSource *source)
{
    if (d->cameraLink)
        QObject::disconnect(d->cameraLink);
    d->camera = source;
    if (source) {
        d->cameraLink = QObject::connect(source, &MediaSource::videoFrame, this,
                                         [this](quint32 ts, const QByteArray &p) { sendVideo(ts, p); });
        if (d->publishing && !source->videoConfig().isEmpty())
            sendVideo(0, source->videoConfig());
    }
}

void RtmpStream::attachAudio(MediaSource *source)
{
    if (d->microphoneLink)
        QObject::disconnect(d->microphoneLink);
    d->microphone = source;
    if (source) {
        d->microphoneLink = QObject::connect(source, &MediaSource::audioFrame, this,
                                             [this](quint32 ts, const QByteArray &p) { sendAudio(ts, p); });
        if (d->publishing && !source->audioConfig().isEmpty())
            sendAudio(0, source->audioConfig());
    }
}

void RtmpStream::sendAudio(quint32 timestamp, const QByteArray &payload)
{
    if (!d->publishing || !d->id || !d->connection || !d->connection->connected())
        return;
    d->connection->d->sendRaw(d->csidBase() + 1, MessageType::Audio, d->id, timestamp, payload);
}

void RtmpStream::sendVideo(quint32 timestamp, const QByteArray &payload)
{
    if (!d->publishing || !d->id || !d->connection || !d->connection->connected())
        return;
    d->connection->d->sendRaw(d->csidBase() + 2, MessageType::Video, d->id, timestamp, payload);
}

void RtmpStream::sendData(const QVariantList &values)
{
    if (!d->publishing || !d->id || !d->connection || !d->connection->connected())
        return;
    auto *cd = d->connection->d.get();
    cd->sendRaw(d->csidBase(), MessageType::DataAmf0, d->id, 0, encodeValues(values, false, cd->registry));
}

void RtmpStream::Private::handle(const Message &m, const QVariantList &values)
{
    if (closed)
        return;
    switch (m.type) {
    case MessageType::Audio:
        lastTimestamp = m.timestamp;
        emit q->audioMessage(m.timestamp, m.payload);
        break;
    case MessageType::Video:
        lastTimestamp = m.timestamp;
        emit q->videoMessage(m.timestamp, m.payload);
        break;
    default: {
        // A data message: handler name, then its arguments.
        if (values.isEmpty() || !client)
            return;
        QVariantList args = values.mid(1);
        QString handler = values[0].toString();
        if (handler == QLatin1String("@setDataFrame") && !args.isEmpty()) {
            handler = args.takeFirst().toString();
        }
        bool handled = false;
        client->invoke(handler, args, &handled);
        break;
    }
    }
}

} // namespace rtmp
