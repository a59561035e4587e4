#pragma once

#include "vo/VO.h"

// One point of a drawn line, in the shape's own coordinates.
class PointVO : public VO
{
    Q_OBJECT
    Q_PROPERTY(double x MEMBER x)
    Q_PROPERTY(double y MEMBER y)

public:
    explicit PointVO(QObject *parent = nullptr)
        : VO(parent)
    {}

    double x = qQNaN();
    double y = qQNaN();
};
