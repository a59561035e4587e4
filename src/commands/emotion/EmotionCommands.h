#pragma once

#include "framework/Command.h"
#include "events/admin/EmotionEvent.h"

// Emotion marks. Routed by MainController with EmotionEvent's two types; the marks come
// back through each participant's record in "users_so".

// "toggleEmotion": raises or lowers the event's emotion ("emotions.ToggleEmotion").
class ToggleEmotionCommand : public TypedCommand<EmotionEvent>
{
public:
    void execute(EmotionEvent &event) override;
};

// "clearEmotions": clears every participant's emotion ("emotions.ClearEmotions").
class ClearEmotionsCommand : public Command
{
public:
    void execute(Event &event) override;
};
