#include "MainController.h"

#include "commands/drawing/DrawingRightsCommands.h"
#include "commands/emotion/EmotionCommands.h"
#include "commands/screencapture/ScreenCaptureCommands.h"
#include "commands/settings/SaveSettingsCommand.h"
#include "commands/sound/SoundCommands.h"
#include "commands/sound/SoundPublishCommands.h"
#include "commands/uservideo/UserVideoCommands.h"
#include "commands/video/ChangeAllowedBandwidthCommand.h"
#include "commands/view/TogglleFullScreenCommand.h"
#include "events/admin/EmotionEvent.h"
#include "events/drawing/DrawingEvent.h"
#include "events/local/FullScreenEvent.h"
#include "events/local/SettingsEvent.h"
#include "events/media/MediaEvent.h"
#include "events/media/ScreenCaptureApplicationEvent.h"
#include "events/media/ScreenCaptureEvent.h"
#include "events/media/SoundEvent.h"
#include "events/media/UserVideoEvent.h"

MainController::MainController()
{
    addCommand<TogglleFullScreenCommand>(FullScreenEvent::FULL_SCREEN);

    // The lecturers' sound and sound rights
    addCommand<AllowSoundCommand>(SoundEvent::ALLOW);
    addCommand<ForbidSoundCommand>(SoundEvent::FORBID);
    addCommand<PlaySoundCommand>(SoundEvent::PLAY);
    addCommand<StopSoundCommand>(SoundEvent::STOP);

    // The lecturers' cameras and video rights
    addCommand<AllowUserVideoCommand>(UserVideoEvent::ALLOW);
    addCommand<ForbidUserVideoCommand>(UserVideoEvent::FORBID);
    addCommand<PlayUserVideoCommand>(UserVideoEvent::PLAY);
    addCommand<StopUserVideoCommand>(UserVideoEvent::STOP);
    addCommand<PauseUserVideoCommand>(UserVideoEvent::PAUSE);
    addCommand<ResumeUserVideoCommand>(UserVideoEvent::RESUME);

    // The own camera and microphone, and the server's switches of them
    addCommand<PublishUserVideoLocalCommand>(UserVideoEvent::PUBLISH_LOCAL);
    addCommand<PublishUserVideoCommand>(UserVideoEvent::PUBLISH);
    addCommand<StopPublishUserVideoCommand>(UserVideoEvent::STOP_PUBLISHING);
    addCommand<EnableUserVideoCommand>(UserVideoEvent::ENABLE);
    addCommand<DisableUserVideoCommand>(UserVideoEvent::DISABLE);
    addCommand<PublishSoundCommand>(SoundEvent::PUBLISH);
    addCommand<StopPuplishSoundCommand>(SoundEvent::STOP_PUBLISHING);
    addCommand<EnableSoundCommand>(SoundEvent::ENABLE);
    addCommand<DisableSoundCommand>(SoundEvent::DISABLE);

    // Screen capture: the others', the own and the hosting page's program
    addCommand<AllowScreenCaptureCommand>(ScreenCaptureEvent::ALLOW);
    addCommand<ForbidScreenCaptureCommand>(ScreenCaptureEvent::FORBID);
    addCommand<EnableScreenCaptureCommand>(ScreenCaptureEvent::ENABLE);
    addCommand<DisableScreenCaptureCommand>(ScreenCaptureEvent::DISABLE);
    addCommand<PublishScreenCaptureLocalCommand>(ScreenCaptureEvent::PUBLISH_LOCAL);
    addCommand<PublishScreenCaptureCommand>(ScreenCaptureEvent::PUBLISH);
    addCommand<StopPublishScreenCaptureCommand>(ScreenCaptureEvent::STOP_PUBLISHING);
    addCommand<PlayScreenCaptureCommand>(ScreenCaptureEvent::PLAY);
    addCommand<StopScreenCaptureCommand>(ScreenCaptureEvent::STOP);
    addCommand<PauseScreenCaptureCommand>(ScreenCaptureEvent::PAUSE);
    addCommand<ResumeScreenCaptureCommand>(ScreenCaptureEvent::RESUME);
    addCommand<PausePublishScreenCaptureCommand>(ScreenCaptureEvent::PAUSE_PUBLISH);
    addCommand<ResumePublishScreenCaptureCommand>(ScreenCaptureEvent::RESUME_PUBLISH);
    addCommand<UpdateScreenCaptureLocalCommand>(ScreenCaptureEvent::UPDATE_LOCAL);
    addCommand<UpdateScreenCaptureCommand>(ScreenCaptureEvent::UPDATE);
    addCommand<ToggleScreenCaptureApplicationCommand>(ScreenCaptureApplicationEvent::TOGGLE_APPLICATION);
    addCommand<ScreenCaptureApplicationToggledCommand>(ScreenCaptureApplicationEvent::APPLICATION_TOGGLED);

    addCommand<ChangeAllowedBandwidthCommand>(MediaEvent::CHANGE_BANDWIDTH);

    addCommand<SaveSettingsCommand>(SettingsEvent::SAVE);

    // Drawing rights: the manager's requests and the server's notices for the own user
    addCommand<AllowDrawingCommand>(DrawingEvent::ALLOW_DRAWING);
    addCommand<ForbidDrawingCommand>(DrawingEvent::FORBID_DRAWING);
    addCommand<EnableDrawingCommand>(DrawingEvent::ENABLE_DRAWING);
    addCommand<DisableDrawingCommand>(DrawingEvent::DISABLE_DRAWING);

    addCommand<ToggleEmotionCommand>(EmotionEvent::TOGGLE_EMOTION);
    addCommand<ClearEmotionsCommand>(EmotionEvent::CLEAR_EMOTIONS);
}
