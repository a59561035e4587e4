#include "capture/EchoCanceller.h"

#include "capture/Capture.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <QMutex>
#include <QString>

#include <atomic>
#include <deque>

namespace capture {

namespace {

// What was played, at 16 kHz mono, waiting for the cancellers. At most one second is kept.
struct FarEnd
{
    QMutex mutex;
    std::deque<qint16> samples;
    std::atomic<int> listeners{0};
    double phase = 0; // resampling position between calls
    qint16 last = 0;
};

FarEnd &farEnd()
{
    static FarEnd f;
    return f;
}

} // namespace

struct EchoCanceller::Private
{
    std::unique_ptr<webrtc::AudioProcessing> apm;
    int delayMs = 0;
    bool cancelling = false;
};

EchoCanceller::EchoCanceller(const QString &m, int echoPathMs, bool nonLinearProcessing, bool autoGain,
                             bool echoSuppression)
    : d(std::make_unique<Private>())
{
    d->apm.reset(webrtc::AudioProcessing::Create());
    if (!d->apm)
        return;
    d->cancelling = echoSuppression && m != mode::Off && m != mode::Headset;
    d->delayMs = qBound(0, echoPathMs / 2, 500);
    webrtc::EchoCancellation *aec = d->apm->echo_cancellation();
    aec->enable_drift_compensation(false);
    aec->set_suppression_level(nonLinearProcessing ? webrtc::EchoCancellation::kHighSuppression
                                                   : webrtc::EchoCancellation::kLowSuppression);
    aec->Enable(d->cancelling);
    d->apm->high_pass_filter()->Enable(true);
    if (autoGain) {
        d->apm->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital);
        d->apm->gain_control()->Enable(true);
    }
    if (d->cancelling)
        ++farEnd().listeners;
}

EchoCanceller::EchoCanceller(const Microphone &settings)
    : EchoCanceller(settings.mode(), settings.echoPath(), settings.nonLinearProcessing(), settings.autoGain(),
                    settings.useEchoSuppression())
{}

EchoCanceller::~EchoCanceller()
{
    if (d->apm && d->cancelling && --farEnd().listeners == 0) {
        QMutexLocker lock(&farEnd().mutex);
        farEnd().samples.clear();
    }
}

bool EchoCanceller::isValid() const { return d->apm != nullptr; }

void EchoCanceller::process(qint16 *frame)
{
    if (!d->apm)
        return;
    if (d->cancelling) {
        qint16 reverse[FrameSamples] = {};
        {
            FarEnd &f = farEnd();
            QMutexLocker lock(&f.mutex);
            const size_t n = std::min<size_t>(FrameSamples, f.samples.size());
            std::copy_n(f.samples.begin(), n, reverse);
            f.samples.erase(f.samples.begin(), f.samples.begin() + qsizetype(n));
        }
        webrtc::AudioFrame far;
        far.UpdateFrame(0, 0, reverse, FrameSamples, SampleRate, webrtc::AudioFrame::kNormalSpeech,
                        webrtc::AudioFrame::kVadUnknown, 1);
        d->apm->AnalyzeReverseStream(&far);
        d->apm->set_stream_delay_ms(d->delayMs);
    }
    webrtc::AudioFrame near;
    near.UpdateFrame(0, 0, frame, FrameSamples, SampleRate, webrtc::AudioFrame::kNormalSpeech,
                     webrtc::AudioFrame::kVadUnknown, 1);
    if (d->apm->ProcessStream(&near) == webrtc::AudioProcessing::kNoError)
        std::copy_n(near.data_, FrameSamples, frame);
}

void EchoCanceller::playedAudio(const qint16 *samples, qsizetype frames, int channels, int sampleRate)
{
    FarEnd &f = farEnd();
    if (f.listeners.load() == 0 || !samples || frames <= 0 || channels <= 0 || sampleRate <= 0)
        return;
    QMutexLocker lock(&f.mutex);
    // Down-mixed and brought to 16 kHz by linear interpolation.
    const double step = double(sampleRate) / SampleRate;
    double pos = f.phase;
    auto mono = [&](qsizetype i) {
        int sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += samples[i * channels + c];
        return sum / channels;
    };
    while (pos < double(frames)) {
        const qsizetype i = qsizetype(pos);
        const double frac = pos - double(i);
        const int a = i == 0 && frac < 0 ? f.last : mono(i);
        const int b = i + 1 < frames ? mono(i + 1) : a;
        f.samples.push_back(qint16(a + (b - a) * frac));
        pos += step;
    }
    f.phase = pos - double(frames);
    f.last = qint16(mono(frames - 1));
    const size_t limit = SampleRate;
    if (f.samples.size() > limit)
        f.samples.erase(f.samples.begin(), f.samples.begin() + qsizetype(f.samples.size() - limit));
}

} // namespace capture
