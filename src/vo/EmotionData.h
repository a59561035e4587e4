#pragma once

#include "vo/VO.h"

// A participant's emotion code.
class EmotionData : public VO
{
    Q_OBJECT
    Q_PROPERTY(QString userId MEMBER userId)
    Q_PROPERTY(int emotion MEMBER emotion)

public:
    explicit EmotionData(QObject *parent = nullptr)
        : VO(parent)
    {}

    static constexpr int NONE = 0;
    static constexpr int HAND = 1; // raised hand
    static constexpr int HAPPY = 2;
    static constexpr int UNHAPPY = 3;
    static constexpr int LAUGH = 4;
    static constexpr int GOOD = 5;
    static constexpr int BAD = 6;

    QString userId;
    int emotion = 0;
};
