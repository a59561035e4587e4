#pragma once

#include "vo/MediaData.h"

// A microphone stream.
class SoundData : public MediaData
{
    Q_OBJECT

public:
    explicit SoundData(QObject *parent = nullptr)
        : MediaData(parent)
    {}
};
