#include "commands/uservideo/PlayedStreams.h"

#include "adapters/CallbackAdapter.h"
#include "codec/StreamPlayback.h"
#include "framework/BindableList.h"
#include "log/LogMedia.h"
#include "model/DataLocator.h"
#include "vo/SoundStream.h"
#include "vo/VideoStream.h"

namespace playedstreams {

namespace {

// Client object, error handling and media shared by every played stream.
void wire(rtmp::RtmpStream *stream, const QString &streamName)
{
    stream->setClient(CallbackAdapter::getInstance());
    // Asynchronous errors go to the adapter's handler, which ignores them.
    QObject::connect(stream, &rtmp::RtmpStream::asyncError, CallbackAdapter::getInstance(),
                     [](const QString &) { CallbackAdapter::getInstance()->asyncErrorHandler(); });
    // The status codes are followed in the log only; no code changes the lists.
    QObject::connect(stream, &rtmp::RtmpStream::netStatus, stream,
                     [streamName](const QString &code, const QVariantMap &) {
                         qCDebug(zvMediaLog).noquote() << "played stream" << streamName << code;
                     });
    codec::StreamPlayback *playback = codec::StreamPlayback::attach(stream, streamName);
    QObject::connect(stream, &rtmp::RtmpStream::audioMessage, playback, &codec::StreamPlayback::pushAudio);
    QObject::connect(stream, &rtmp::RtmpStream::videoMessage, playback, &codec::StreamPlayback::pushVideo);
    // A stream whose connection went (or that never got an id) brings no more media.
    QObject::connect(stream, &rtmp::RtmpStream::asyncError, playback, &codec::StreamPlayback::release);
    // A tile's picture surface always deblocks Sorenson H.263 pictures.
    playback->setDeblocking(2);
}

rtmp::RtmpConnection *currentConnection(DataLocator *model) { return model->connection().data(); }

template <class S>
void dropStaleIn(BindableList *list, rtmp::RtmpConnection *current)
{
    if (!list)
        return;
    for (int i = 0; i < list->length();) {
        const QSharedPointer<S> stream = list->at<S>(i);
        if (stream && stream->connection() == current) {
            ++i;
            continue;
        }
        list->removeItemAt(i);
        if (stream)
            closeStream(stream.data());
    }
}

template <class S, class R>
int stopOfUser(BindableList *list, const QString &userId, QSharedPointer<R> S::*record)
{
    if (!list)
        return 0;
    int removed = 0;
    for (int i = 0; i < list->length();) {
        const QSharedPointer<S> stream = list->at<S>(i);
        const QSharedPointer<R> data = stream ? (*stream).*record : QSharedPointer<R>();
        if (!data || data->userId != userId) {
            ++i;
            continue;
        }
        list->removeItemAt(i);
        closeStream(stream.data());
        ++removed;
    }
    return removed;
}

} // namespace

SoundStreamPtr openSound(DataLocator *model, const SoundDataPtr &record)
{
    // Owned by the list entry; deleteLater so a status signal in flight can finish.
    SoundStreamPtr stream(new SoundStream(currentConnection(model)), &QObject::deleteLater);
    stream->soundData = record;
    wire(stream.data(), record->streamName);
    return stream;
}

VideoStreamPtr openVideo(DataLocator *model, const UserVideoDataPtr &record)
{
    VideoStreamPtr stream(new VideoStream(currentConnection(model)), &QObject::deleteLater);
    stream->videoData = record;
    // Frames of a played video are read only where the media server's policy allows it.
    stream->setCheckPolicyFile(true);
    wire(stream.data(), record->streamName);
    return stream;
}

void dropStale(DataLocator *model)
{
    rtmp::RtmpConnection *current = currentConnection(model);
    dropStaleIn<SoundStream>(model->audioStreams(), current);
    dropStaleIn<VideoStream>(model->videoStreams(), current);
}

int stopSoundOfUser(BindableList *list, const QString &userId)
{
    return stopOfUser(list, userId, &SoundStream::soundData);
}

int stopVideoOfUser(BindableList *list, const QString &userId)
{
    return stopOfUser(list, userId, &VideoStream::videoData);
}

void playScreen(rtmp::RtmpStream *stream, const QString &streamName)
{
    wire(stream, streamName);
    stream->play(streamName);
}

void pauseStream(rtmp::RtmpStream *stream)
{
    if (codec::StreamPlayback *playback = codec::StreamPlayback::of(stream))
        playback->setPaused(true);
    stream->pause();
}

void resumeStream(rtmp::RtmpStream *stream)
{
    if (codec::StreamPlayback *playback = codec::StreamPlayback::of(stream))
        playback->setPaused(false);
    stream->resume();
}

// A closed stream's media is never shown again.
void closeStream(rtmp::RtmpStream *stream)
{
    if (codec::StreamPlayback *playback = codec::StreamPlayback::of(stream))
        playback->release();
    stream->close();
}

void pauseVideo(const VideoStreamPtr &stream) { pauseStream(stream.data()); }

void resumeVideo(const VideoStreamPtr &stream) { resumeStream(stream.data()); }

VideoStreamPtr findVideoByRecord(BindableList *list, const UserVideoDataPtr &record)
{
    if (!list || !record)
        return {};
    for (int i = 0; i < list->length(); ++i) {
        const VideoStreamPtr stream = list->at<VideoStream>(i);
        if (stream && stream->videoData == record)
            return stream;
    }
    return {};
}

} // namespace playedstreams
