#pragma once

#include <QtGlobal>

#include <memory>

namespace capture {

class Microphone;

// Echo cancellation of the echo-cancelling microphone, on 16 kHz mono 16-bit sound in
// frames of 10 ms. What the client plays is the far end: whoever plays sound hands it to
// playedAudio() as it goes to the speakers, and every running canceller takes it out of
// what the microphone hears.
class EchoCanceller
{
public:
    static constexpr int SampleRate = 16000;
    static constexpr int FrameSamples = SampleRate / 100;

    // mode: capture::mode::* ("off" and "headset" cancel nothing); echoPathMs: the delay
    // between playing and hearing a sound (128 or 256).
    EchoCanceller(const QString &mode, int echoPathMs, bool nonLinearProcessing, bool autoGain,
                  bool echoSuppression = true);
    // With the microphone's settings: its enhanced options, and its echo suppression (off:
    // the echo is not cancelled, whatever the mode).
    explicit EchoCanceller(const Microphone &settings);
    ~EchoCanceller();
    EchoCanceller(const EchoCanceller &) = delete;
    EchoCanceller &operator=(const EchoCanceller &) = delete;

    // False when the processing could not be set up; process() then leaves the sound as is.
    bool isValid() const;
    // Cancels the echo in one frame of FrameSamples samples, in place.
    void process(qint16 *frame);

    // The far end: interleaved 16-bit samples as they are played, any rate and channel
    // count; thread-safe. Does nothing while no canceller runs.
    static void playedAudio(const qint16 *samples, qsizetype frames, int channels, int sampleRate);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace capture
