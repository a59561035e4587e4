#pragma once

#include "vo/graphics/ShapeVO.h"
#include "vo/graphics/PointVO.h"

// A vector shape; colours are 0xRRGGBB.
class SVGVO : public ShapeVO
{
    Q_OBJECT
    Q_PROPERTY(int fillStartColor MEMBER fillStartColor)
    Q_PROPERTY(int fillEndColor MEMBER fillEndColor)
    Q_PROPERTY(double lineWidth MEMBER lineWidth)
    Q_PROPERTY(int lineColor MEMBER lineColor)
    Q_PROPERTY(double opacity MEMBER opacity)
    Q_PROPERTY(QList<QSharedPointer<PointVO>> points MEMBER points)
    Q_PROPERTY(bool useGradient MEMBER useGradient)
    Q_PROPERTY(double scale MEMBER scale)

public:
    explicit SVGVO(QObject *parent = nullptr)
        : ShapeVO(parent)
    {}

    int fillStartColor = 0;
    int fillEndColor = 0;
    double lineWidth = qQNaN();
    int lineColor = 0;
    double opacity = 0.0;
    QList<QSharedPointer<PointVO>> points;
    bool useGradient = false;
    double scale = 1.0;
};
