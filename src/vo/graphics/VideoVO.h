#pragma once

#include "vo/graphics/ShapeVO.h"

// An online-video shape played in step for the room. quality: names joined by ";".
class VideoVO : public ShapeVO
{
    Q_OBJECT
    Q_PROPERTY(QString source MEMBER source)
    Q_PROPERTY(QString resourceID MEMBER resourceID)
    Q_PROPERTY(QString quality MEMBER quality)
    Q_PROPERTY(double position MEMBER position)
    Q_PROPERTY(bool playing MEMBER playing)
    Q_PROPERTY(double lastPlayingTime MEMBER lastPlayingTime)

public:
    explicit VideoVO(QObject *parent = nullptr)
        : ShapeVO(parent)
    {}

    QString source;
    QString resourceID;
    QString quality;
    double position = 0.0;
    bool playing = false;
    double lastPlayingTime = 0.0;
};
