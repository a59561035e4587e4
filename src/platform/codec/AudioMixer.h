#pragma once

#include "codec/WorkerThread.h"

#include <QByteArray>
#include <QIODevice>
#include <QMutex>
#include <QObject>

#include <deque>
#include <memory>
#include <vector>

namespace codec {

// Where the mixed sound goes: the audio device by default; tests count what arrives.
// start() runs on the mixer's thread and pulls OutputFormat bytes from source until stop().
class AudioOutput
{
public:
    virtual ~AudioOutput() = default;
    virtual void start(QIODevice *source) = 0;
    virtual void stop() = 0;
    // Bytes taken from the source and not yet heard (the device's buffer).
    virtual qint64 pendingBytes() const { return 0; }
};

// One played stream's sound in the mixer, written by its decoder and read by the mixer and
// the stream's playback: called on any thread.
class AudioChannel
{
public:
    // Appends OutputFormat samples that start at the stream time `time` (ms).
    void write(qint64 time, const QByteArray &pcm);
    void clear();
    // 0 (silent) to 1 (as decoded).
    void setVolume(float volume);
    // clock() while none of the channel's sound is heard, and while sound that has just come
    // is about to be heard (pictures wait for it rather than start without it).
    static constexpr qint64 kNoClock = -1;
    static constexpr qint64 kStarting = -2;
    // Stream time (ms) of the sound being heard now, never past what the output has taken;
    // kNoClock or kStarting while there is none.
    qint64 clock() const;
    // Sound written and not yet taken by the output (ms); 0 while it is discarded.
    qint64 queuedMs() const;

    // Sound that starts further than this from where the sound before it ends (ms) starts
    // the clock anew there: sound was lost in between, or the stream's times jumped.
    static constexpr double kGapMs = 50;

private:
    friend class AudioMixer;
    // Moves the head by `bytes` of taken (or skipped) sound, through the anchors it passes;
    // bufferMutex is held.
    void advance(qsizetype bytes);

    // Guards the buffer and everything below it.
    mutable QMutex bufferMutex;
    QByteArray buffer;
    qsizetype head = 0;
    double headTime = -1; // stream time (ms) of buffer[head]
    // Where in the buffer the sound's times start anew, and at which time.
    struct Anchor
    {
        qsizetype offset;
        double time;
    };
    std::deque<Anchor> anchors;
    qint64 heardTime = -1;
    qint64 heardAt = 0;      // monotonic ms when heardTime was taken
    double handedTime = -1;  // stream time of the end of what the output has taken
    qint64 pendingSince = 0; // monotonic ms when sound came into an empty buffer
    float volume = 1;
    bool discard = false;
};

// Mixes the sound of every played stream into one output on a thread of its own, where it
// lives; called on any other thread. Each channel holds at most three seconds of sound; older
// sound gives way to newer.
class AudioMixer : public QObject
{
    Q_OBJECT
public:
    static AudioMixer *instance();
    ~AudioMixer() override;

    std::shared_ptr<AudioChannel> openChannel();
    void closeChannel(const std::shared_ptr<AudioChannel> &channel);

    // Replaces the output (nullptr: the default audio device, or none when there is none).
    void setOutput(std::unique_ptr<AudioOutput> output);
    // Whether sound reaches an output; false on a machine without an audio device.
    bool hasOutput() const;

    static constexpr qsizetype kChannelLimit = 48000 * 4 * 3; // three seconds of OutputFormat

private:
    class Source;
    AudioMixer();
    void startOutput();
    qint64 read(char *data, qint64 maxSize);
    qint64 latencyBytes() const;

    WorkerThread m_thread;
    // Touched on the mixer's thread only.
    Source *m_source = nullptr;
    std::unique_ptr<AudioOutput> m_output;
    bool m_started = false;
    // Guards the channels and whether there is a device to hear them.
    mutable QMutex m_channelsMutex;
    std::vector<std::shared_ptr<AudioChannel>> m_channels;
    bool m_noDevice = false;
};

} // namespace codec
