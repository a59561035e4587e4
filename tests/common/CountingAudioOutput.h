/*
 * Each tick of a 20 ms timer pulls a fiftieth of a second of audio from the source, so the thread
 * that calls start() must run an event loop. The totals sit in a Counts shared with the creator,
 * who can still read them after the output is destroyed.
 */
#pragma once

// An audio output that takes the mix at its real pace and counts what it took.

#include "codec/AudioMixer.h"
#include "codec/FlvAudioDecoder.h"

#include <QTimer>

#include <atomic>
#include <memory>

class CountingAudioOutput : public codec::AudioOutput
{
public:
    struct Counts
    {
        std::atomic<qint64> bytes{0};
        std::atomic<qint64> soundSamples{0}; // samples other than silence
    };

    explicit CountingAudioOutput(std::shared_ptr<Counts> counts)
        : m_counts(std::move(counts))
    {}

    void start(QIODevice *source) override
    {
        m_timer = std::make_unique<QTimer>();
        m_timer->setInterval(20);
        // The source is captured as a raw pointer and must stay valid until stop(). A short read
        // adds just the bytes it returned.
        QObject::connect(m_timer.get(), &QTimer::timeout, [this, source] {
            const qint64 bytes = qint64(codec::OutputFormat::rate) * codec::OutputFormat::bytesPerFrame / 50;
            const QByteArray data = source->read(bytes);
            m_counts->bytes += data.size();
            const auto *s = reinterpret_cast<const qint16 *>(data.constData());
            qint64 sound = 0;
            for (qsizetype i = 0; i < data.size() / 2; ++i)
                sound += s[i] != 0;
            m_counts->soundSamples += sound;
        });
        m_timer->start();
    }
    void stop() override { m_timer.reset(); }

private:
    std::shared_ptr<Counts> m_counts;
    std::unique_ptr<QTimer> m_timer;
};
