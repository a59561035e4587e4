#pragma once

#include "framework/Event.h"
#include "vo/Forward.h"

// A participant's emotion mark.
class EmotionEvent : public Event
{
public:
    static inline const QString TOGGLE_EMOTION = QStringLiteral("toggleEmotion");
    static inline const QString CLEAR_EMOTIONS = QStringLiteral("clearEmotions");

    explicit EmotionEvent(const QString &type, const EmotionDataPtr &emotionData = {})
        : Event(type)
        , emotionData(emotionData)
    {}

    EmotionDataPtr emotionData;
};
