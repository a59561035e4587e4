#include "commands/sound/SoundPublishCommands.h"

#include "adapters/CallbackAdapter.h"
#include "capture/Capture.h"
#include "codec/AudioEncoder.h"
#include "commands/uservideo/PublishingRule.h"
#include "events/media/SoundEvent.h"
#include "log/LogMedia.h"
#include "model/DataLocator.h"
#include "utils/Utils.h"
#include "vo/SoundStream.h"
#include "vo/User.h"

#include <QPointer>

void PublishSoundCommand::execute(Event &)
{
    DataLocator *model = DataLocator::getInstance();
    if (model->user()->translatingAudio() || model->soundStream())
        SoundEvent(SoundEvent::STOP_PUBLISHING).dispatch();
    capture::Devices *devices = capture::Devices::instance();
    if (!devices->microphoneSupported())
        return;
    capture::Microphone *microphone = devices->enhancedMicrophone();
    if (!microphone)
        return;
    if (devices->permission(capture::Devices::Kind::Microphone) == capture::Permission::Granted) {
        publishSound(microphone);
        return;
    }
    auto self = std::static_pointer_cast<PublishSoundCommand>(shared_from_this());
    const QPointer<capture::Microphone> guard(microphone);
    devices->requestPermission(capture::Devices::Kind::Microphone, [self, guard](bool granted) {
        if (!granted)
            qCInfo(zvMediaLog) << "microphone permission refused, nothing is published";
        else if (guard)
            self->publishSound(guard);
    });
}

void PublishSoundCommand::publishSound(capture::Microphone *microphone)
{
    DataLocator *model = DataLocator::getInstance();
    const ConnectionPtr connection = model->connection();
    if (!connection)
        return;
    const UserPtr user = model->user();
    model->setMic(microphone);
    user->setSoundEnabled(true);

    const bool recording = publishing::isRecording(model);
    microphone->setGain(50);
    microphone->setUseEchoSuppression(true);
    microphone->setLoopBack(false);
    microphone->setFramesPerPacket(1);
    microphone->setEncodeQuality(model->encodeQuality());
    microphone->setSilenceLevel(0, recording ? 1000000 : 2000);
    microphone->setMode(capture::mode::FullDuplex);
    microphone->setAutoGain(false);
    microphone->setEchoPath(128);
    microphone->setNonLinearProcessing(true);
    microphone->setCodec(capture::codec::Speex);
    // Activity notices go to the adapter, which ignores them.
    QObject::connect(microphone, &capture::Microphone::activity, CallbackAdapter::getInstance(),
                     &CallbackAdapter::onMicrophoneActivity, Qt::UniqueConnection);

    SoundStreamPtr stream(new SoundStream(connection.data()), &QObject::deleteLater);
    model->setSoundStream(stream);
    auto record = SoundDataPtr::create();
    record->userId = user->ID;
    record->streamName = publishing::withLiveSuffix(model,
                                                    QStringLiteral("s") + user->ID + '-'
                                                        + QString::number(model->encodeQuality()) + '-'
                                                        + Utils::GetShortTimestamp());
    stream->soundData = record;
    stream->setBufferTime(0);
    publishing::attachSound(stream.data(), codec::AudioEncoder::of(microphone));
    SoundStream *raw = stream.data();
    publishing::publishWhenStarted(
        raw, microphone, QStringLiteral("microphone"), record->streamName, publishing::mode(model),
        [raw] {
            DataLocator *m = DataLocator::getInstance();
            if (m->soundStream().data() == raw)
                m->user()->setTranslatingAudio(true);
        },
        {},
        [raw] {
            if (DataLocator::getInstance()->soundStream().data() == raw)
                SoundEvent(SoundEvent::STOP_PUBLISHING).dispatch();
        });
}

void StopPuplishSoundCommand::execute(Event &)
{
    DataLocator *model = DataLocator::getInstance();
    if (const SoundStreamPtr stream = model->soundStream()) {
        publishing::attachSound(stream.data(), nullptr);
        stream->close();
        model->setSoundStream({});
    }
    model->user()->setTranslatingAudio(false);
}

void EnableSoundCommand::execute(Event &)
{
    DataLocator::getInstance()->user()->setSoundEnabled(true);
    SoundEvent(SoundEvent::PUBLISH).dispatch();
}

void DisableSoundCommand::execute(Event &)
{
    DataLocator::getInstance()->user()->setSoundEnabled(false);
    SoundEvent(SoundEvent::STOP_PUBLISHING).dispatch();
}
