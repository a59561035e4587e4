/*
 * Plain data record whose public fields double as Qt properties, so other code can read and write
 * them by name through the meta-object system.
 */
#pragma once

#include "vo/VO.h"

// The test assigned to the room.
class Test : public VO
{
    Q_OBJECT
    Q_PROPERTY(QString ID MEMBER ID)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString state MEMBER state)
    Q_PROPERTY(QString start_time MEMBER start_time)
    Q_PROPERTY(int duration MEMBER duration)

public:
    explicit Test(QObject *parent = nullptr)
        : VO(parent)
    {}

    QString ID;
    QString title;
    QString state = QStringLiteral("inactive");
    QString start_time;
    int duration = 0;
};
