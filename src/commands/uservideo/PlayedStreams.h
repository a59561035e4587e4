#pragma once

#include "vo/Forward.h"

#include <QString>

class BindableList;
class DataLocator;
namespace rtmp {
class RtmpStream;
}

// The lecturers' streams that this client plays: entries of the model's audioStreams
// (SoundStreamPtr) and videoStreams (VideoStreamPtr), held in the lists as
// QVariant::fromValue(ptr) and read back with BindableList::at<SoundStream>() or
// at<VideoStream>().
namespace playedstreams {

// A new played stream on the model's connection: CallbackAdapter is its client object,
// its errors are ignored, its status is only logged. Its pictures and sound are decoded by
// a codec::StreamPlayback that the stream owns: codec::StreamPlayback::of(stream) gives it
// to whoever shows the stream (addVideoSink), until the entry is stopped.
SoundStreamPtr openSound(DataLocator *model, const SoundDataPtr &record);
VideoStreamPtr openVideo(DataLocator *model, const UserVideoDataPtr &record);

// A lecturer's screen-capture stream, played as a camera stream is: `stream` gets the same
// client, error handling, log and codec::StreamPlayback. Paused, resumed and closed with
// pauseStream, resumeStream and closeStream.
void playScreen(rtmp::RtmpStream *stream, const QString &streamName);
void pauseStream(rtmp::RtmpStream *stream);
void resumeStream(rtmp::RtmpStream *stream);
// Frees the decoders, then closes the stream.
void closeStream(rtmp::RtmpStream *stream);

// Entries opened on a connection other than the model's current one can never play
// again (a reconnect brings a new connection and room entry plays every stream anew):
// each is removed (one removal notice) and closed, in both lists.
void dropStale(DataLocator *model);

// Removes and then closes every entry of the user, one removal notice per entry at its
// position at that moment. Returns how many were removed.
int stopSoundOfUser(BindableList *list, const QString &userId);
int stopVideoOfUser(BindableList *list, const QString &userId);

// Stops (and restarts) both the server's sending and what the stream shows.
void pauseVideo(const VideoStreamPtr &stream);
void resumeVideo(const VideoStreamPtr &stream);

// The first entry whose record is that very object (not an equal one); null when none.
VideoStreamPtr findVideoByRecord(BindableList *list, const UserVideoDataPtr &record);

} // namespace playedstreams
