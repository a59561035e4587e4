#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVideoFrame>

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
// the decoder stays usable for the next one.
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
        Dropped,  // refused; see error()
    };

    FlvVideoDecoder();
    ~FlvVideoDecoder();
    FlvVideoDecoder(const FlvVideoDecoder &) = delete;
    FlvVideoDecoder &operator=(const FlvVideoDecoder &) = delete;

    Result decode(quint32 timestamp, const QByteArray &payload, QList<Picture> *pictures);

    // Whether the payload starts a picture that decodes without earlier ones (also true for
    // decoder configuration, which must never be skipped).
    static bool isKeyOrConfig(const QByteArray &payload);

    void setDeblocking(Deblocking mode);
    Deblocking deblocking() const;

    int codecId() const;
    QString error() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace codec
