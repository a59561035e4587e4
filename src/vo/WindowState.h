#pragma once

#include "vo/VO.h"

// One window of the room's layout.
class WindowState : public VO
{
    Q_OBJECT
    Q_PROPERTY(QString windowType MEMBER windowType)
    Q_PROPERTY(int state MEMBER state)
    Q_PROPERTY(bool pinned MEMBER pinned)
    Q_PROPERTY(bool hidden MEMBER hidden)
    Q_PROPERTY(double x MEMBER x)
    Q_PROPERTY(double y MEMBER y)
    Q_PROPERTY(int positionIndex MEMBER positionIndex)
    Q_PROPERTY(QString region MEMBER region)

public:
    explicit WindowState(QObject *parent = nullptr)
        : VO(parent)
    {}

    QString windowType;
    int state = 0;
    bool pinned = true;
    bool hidden = false;
    double x = qQNaN();
    double y = qQNaN();
    int positionIndex = 0;
    QString region;
};
