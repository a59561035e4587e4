#include "commands/emotion/EmotionCommands.h"

#include "adapters/CallAdapter.h"
#include "events/admin/EmotionEvent.h"

void ToggleEmotionCommand::execute(Event &event)
{
    auto *emotion = dynamic_cast<EmotionEvent *>(&event);
    if (!emotion || !emotion->emotionData)
        return;
    CallAdapter::ToggleEmotion(emotion->emotionData);
}

void ClearEmotionsCommand::execute(Event &) { CallAdapter::ClearEmotions(); }
