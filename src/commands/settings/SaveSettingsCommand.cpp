#include "commands/settings/SaveSettingsCommand.h"

#include "capture/Capture.h"
#include "commands/application/SettingsStore.h"
#include "events/local/SettingsEvent.h"
#include "events/media/SoundEvent.h"
#include "events/media/UserVideoEvent.h"
#include "log/LogState.h"
#include "model/DataLocator.h"
#include "store/LocalStore.h"
#include "vo/Settings.h"
#include "vo/User.h"

void SaveSettingsCommand::execute(SettingsEvent &event)
{
    auto *save = &event;
    if (!save->settings)
        return;
    DataLocator *model = DataLocator::getInstance();
    const Settings &settings = *save->settings;
    applyToModel(model, settings);
    pickDevices(model);
    writeStore(model, settings);
    restartOwnStreams(model);
}

void SaveSettingsCommand::applyToModel(DataLocator *model, const Settings &s)
{
    model->setCameraBW(s.cameraBW);
    model->setScBW(s.ssBW);
    model->setCameraFPS(s.cameraFPS);
    model->setScFPS(s.ssFPS);
    model->setScreenCodec(s.screenCodec);
    model->setScMaxPublishWidth(s.scMaxPublishWidth);
    model->setEncodeQuality(s.encodeQuality);
    model->setCamName(s.camName);
    model->setMicName(s.micName);
    model->setCamWidth(s.camWidth);
    model->setCamHeight(s.camHeight);
    model->setRecordAppHeight(s.recordAppHeight);
    model->setRecordAppWidth(s.recordAppWidth);
    model->setDefaultCameraMode(s.defaultCameraMode);
    model->setMicMode(s.micMode);
    model->setMicEchoPath(s.micEchoPath);
    model->setThemeFillColor(s.themeFillColor);
    model->setThemeTextColor(s.themeTextColor);
    model->setThemeControlsPanelBgColor(s.themeControlsPanelBgColor);
    model->setThemeControlsPanelButtonsColor(s.themeControlsPanelButtonsColor);
    model->setResourceParseWidth(s.resourceParseWidth);
    model->setResourceParseHeight(s.resourceParseHeight);
    model->setUseDefaultTheme(s.useDefaultTheme);
    // style and maxBandwidth are only stored: the style takes effect at the next start.
}

void SaveSettingsCommand::pickDevices(DataLocator *model)
{
    capture::Devices *devices = capture::Devices::instance();

    // With several devices of that name the last one wins; with none the device stays.
    const int camIndex = devices->cameraNames().lastIndexOf(model->camName());
    if (capture::Camera *camera = camIndex >= 0 ? devices->camera(camIndex) : nullptr)
        model->setCam(camera);

    const int micIndex = model->mics().lastIndexOf(model->micName());
    if (capture::Microphone *microphone = micIndex >= 0 ? devices->enhancedMicrophone(micIndex) : nullptr)
        model->setMic(microphone);
}

void SaveSettingsCommand::writeStore(DataLocator *model, const Settings &s)
{
    store::LocalStorePtr so = model->userSettings_so();
    // Saved before any start opened the store: open it now rather than lose the settings.
    if (!so)
        so = SettingsStore::open(model);
    if (!so) {
        qCWarning(zvStateLog) << "device settings not stored: no local settings store";
        return;
    }
    auto text = [](int v) { return QVariant(QString::number(v)); };
    so->setValue(QStringLiteral("version"), model->version());
    so->setValue(QStringLiteral("cameraBW"), text(s.cameraBW));
    so->setValue(QStringLiteral("ssBW"), text(s.ssBW));
    so->setValue(QStringLiteral("cameraFPS"), text(s.cameraFPS));
    so->setValue(QStringLiteral("screenCodec"), QVariant(s.screenCodec));
    so->setValue(QStringLiteral("scMaxPublishWidth"), s.scMaxPublishWidth);
    so->setValue(QStringLiteral("encodeQuality"), text(s.encodeQuality));
    so->setValue(QStringLiteral("camName"), QVariant(s.camName));
    so->setValue(QStringLiteral("cameraMode"), QVariant(s.defaultCameraMode));
    so->setValue(QStringLiteral("camWidth"), s.camWidth);
    so->setValue(QStringLiteral("camHeight"), s.camHeight);
    so->setValue(QStringLiteral("recordAppWidth"), s.recordAppWidth);
    so->setValue(QStringLiteral("recordAppHeight"), s.recordAppHeight);
    so->setValue(QStringLiteral("style"), QVariant(s.style));
    so->setValue(QStringLiteral("maxBandwidth"), s.maxBandwidth);
    so->setValue(QStringLiteral("micEchoPath"), s.micEchoPath);
    so->setValue(QStringLiteral("micMode"), QVariant(s.micMode));
    so->setValue(QStringLiteral("themeFillColor"), s.themeFillColor);
    so->setValue(QStringLiteral("themeTextColor"), s.themeTextColor);
    so->setValue(QStringLiteral("themeControlsPanelBgColor"), s.themeControlsPanelBgColor);
    so->setValue(QStringLiteral("themeControlsPanelButtonsColor"), s.themeControlsPanelButtonsColor);
    so->setValue(QStringLiteral("useDefaultTheme"), s.useDefaultTheme);
    so->setValue(QStringLiteral("resourceParseWidth"), s.resourceParseWidth);
    so->setValue(QStringLiteral("resourceParseHeight"), s.resourceParseHeight);
    static_cast<void>(so->flush()); // the store warns of a failed write
}

void SaveSettingsCommand::restartOwnStreams(DataLocator *model)
{
    const UserPtr user = model->user();
    if (!user)
        return;
    // Microphone first; each dispatch has run its command when it returns.
    if (user->translatingAudio()) {
        SoundEvent stop(SoundEvent::STOP_PUBLISHING);
        stop.dispatch();
        SoundEvent publish(SoundEvent::PUBLISH);
        publish.dispatch();
    }
    if (user->translatingVideo()) {
        UserVideoEvent stop(UserVideoEvent::STOP_PUBLISHING);
        stop.dispatch();
        UserVideoEvent publish(UserVideoEvent::PUBLISH_LOCAL);
        publish.dispatch();
    }
}
