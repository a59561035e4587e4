#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVideoFrame>

#include "support/Expected.h"

#include <memory>

namespace codec {

// A decoded picture and its presentation time (ms, the stream's timestamps).
struct Picture
{
    QVideoFrame frame;
    qint64 time = 0;
};

// Decodes FLV video tag bodies (frame type and codec id byte, then the codec's data) with
// the decoder the codec id names. A payload that cannot be decoded costs that payload only:
// the decoder stays usable for the next one. A refused payload's failure says why, and names
// the kind of reason with a fixed text, for telling each kind once.
class FlvVideoDecoder
{
public:
    enum CodecId {
        SorensonH263 = 2,
        ScreenVideo = 3,
        Vp6 = 4,
        Vp6Alpha = 5,
        ScreenVideo2 = 6,
        Avc = 7,
    };
    // Whether Sorenson H.263 pictures go through the deblocking filter: as each picture's
    // header asks, never, or always.
    enum class Deblocking { ByStream = 0, Never = 1, Always = 2 };
    enum class Result {
        Pictures, // one or more pictures in the list
        Pending,  // accepted: decoder configuration, a command frame or a decoder delay
    };

    FlvVideoDecoder();
    ~FlvVideoDecoder();
    FlvVideoDecoder(const FlvVideoDecoder &) = delete;
    FlvVideoDecoder &operator=(const FlvVideoDecoder &) = delete;

    // Pictures larger than this on a side, or in all, are refused before a decoder allocates
    // them: 4096 x 2160 (a 4K camera or screen) is the largest picture of a participant.
#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    static constexpr int kMaxPictureSide = 4096;
    static constexpr qint64 kMaxPicturePixels = qint64(4096) * 2160;
#else
    // A fuzzer's time goes to the headers rather than to painting large pictures of junk.
    static constexpr int kMaxPictureSide = 1024;
    static constexpr qint64 kMaxPicturePixels = qint64(1024) * 540;
#endif

    support::Expected<Result> decode(quint32 timestamp, const QByteArray &payload, QList<Picture> *pictures);

    // Why a payload's first byte names no decoder here (none, an unknown codec id, or the
    // extended header of enhanced RTMP); empty when it names one.
    static QString headerRefusal(const QByteArray &payload);

    // Whether the payload starts a picture that decodes without earlier ones (also true for
    // decoder configuration, which must never be skipped).
    static bool isKeyOrConfig(const QByteArray &payload);

    void setDeblocking(Deblocking mode);
    Deblocking deblocking() const;

    int codecId() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace codec
