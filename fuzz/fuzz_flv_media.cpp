// The codec layer fed untrusted FLV payloads: video of every codec id (decoder configuration,
// picture headers and their declared sizes, enhanced RTMP headers) and sound of every format,
// through the decoders and through a stream's play queue with its bounds.
#include "codec/FlvAudioDecoder.h"
#include "codec/FlvVideoDecoder.h"
#include "codec/PlayQueue.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>

namespace {

// The input is a run of payloads: one byte whose low bit says sound (1) or video (0), two
// bytes of length, then the payload's bytes.
constexpr int kMaxPayloads = 64;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    codec::FlvVideoDecoder video;
    codec::FlvAudioDecoder audio;
    video.setDeblocking(codec::FlvVideoDecoder::Deblocking(data && size ? data[0] % 3 : 0));
    codec::PlayQueue queue;
    size_t pos = 0;
    quint32 timestamp = 0;
    for (int n = 0; n < kMaxPayloads && pos + 3 <= size; ++n) {
        const bool sound = data[pos] & 1;
        timestamp += data[pos] >> 1;
        const size_t length = qMin<size_t>((size_t(data[pos + 1]) << 8) | data[pos + 2], size - pos - 3);
        const QByteArray payload(reinterpret_cast<const char *>(data + pos + 3), qsizetype(length));
        pos += 3 + length;

        codec::PlayQueue::Entry entry;
        entry.timestamp = timestamp;
        entry.payload = payload;
        entry.key = !payload.isEmpty() && (quint8(payload.at(0)) >> 4) == 1;
        queue.push(sound ? codec::PlayQueue::Audio : codec::PlayQueue::Video, entry);
        if (n % 3 == 2)
            queue.pop(codec::PlayQueue::Video, &entry);

        if (sound) {
            QByteArray pcm;
            static_cast<void>(audio.decode(payload, &pcm));
        } else {
            QList<codec::Picture> pictures;
            codec::FlvVideoDecoder::headerRefusal(payload);
            static_cast<void>(video.decode(timestamp, payload, &pictures));
            for (const codec::Picture &p : pictures) {
                if (p.frame.width() > codec::FlvVideoDecoder::kMaxPictureSide
                    || p.frame.height() > codec::FlvVideoDecoder::kMaxPictureSide)
                    __builtin_trap();
            }
        }
    }
    if (queue.bytes() > codec::PlayQueue::kMaxBytes)
        __builtin_trap();
    return 0;
}
