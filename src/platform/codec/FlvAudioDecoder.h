#pragma once

#include <QByteArray>
#include <QString>

#include "support/Expected.h"

#include <memory>

namespace codec {

// The one format in which every played stream's sound leaves its decoder and is mixed.
struct OutputFormat
{
    static constexpr int rate = 48000;
    static constexpr int channels = 2;
    static constexpr int bytesPerFrame = channels * 2; // signed 16-bit samples
};

// Decodes FLV audio tag bodies (sound format, rate, size and type byte, then the codec's
// data) and resamples them to OutputFormat. A payload that cannot be decoded costs that
// payload only; its failure says why, and names the kind of reason with a fixed text.
class FlvAudioDecoder
{
public:
    enum Format {
        PcmPlatform = 0,
        Adpcm = 1,
        Mp3 = 2,
        PcmLittleEndian = 3,
        Nellymoser16k = 4,
        Nellymoser8k = 5,
        Nellymoser = 6,
        G711ALaw = 7,
        G711MuLaw = 8,
        ExHeader = 9, // enhanced RTMP: a FourCC names the codec
        Aac = 10,
        Speex = 11,
        Mp3At8k = 14,
    };
    enum class Result { Samples, Pending };

    FlvAudioDecoder();
    ~FlvAudioDecoder();
    FlvAudioDecoder(const FlvAudioDecoder &) = delete;
    FlvAudioDecoder &operator=(const FlvAudioDecoder &) = delete;

    // Appends the resampled sound to *pcm.
    support::Expected<Result> decode(const QByteArray &payload, QByteArray *pcm);

    // The sample rate the stream carries (before resampling); 0 before the first sound.
    int sourceRate() const;
    int format() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace codec
