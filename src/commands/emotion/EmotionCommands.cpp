/*
 * Passes emotion requests on through CallAdapter without changing anything locally; a toggle
 * without emotion data is dropped.
 */
#include "commands/emotion/EmotionCommands.h"

#include "adapters/CallAdapter.h"
#include "events/admin/EmotionEvent.h"

void ToggleEmotionCommand::execute(EmotionEvent &event)
{
    auto *emotion = &event;
    if (!emotion->emotionData)
        return;
    CallAdapter::ToggleEmotion(emotion->emotionData);
}

void ClearEmotionsCommand::execute(Event &) { CallAdapter::ClearEmotions(); }
