#pragma once

#include "vo/MediaData.h"

// A camera stream.
class UserVideoData : public MediaData
{
    Q_OBJECT

public:
    explicit UserVideoData(QObject *parent = nullptr)
        : MediaData(parent)
    {}
};
