#pragma once

#include "vo/VO.h"

// A poll; received, not acted upon.
class Poll : public VO
{
    Q_OBJECT
    Q_PROPERTY(QString ID MEMBER ID)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(bool completed MEMBER completed)
    Q_PROPERTY(QVariantList questions MEMBER questions)

public:
    explicit Poll(QObject *parent = nullptr)
        : VO(parent)
    {}

    QString ID;
    QString name;
    bool completed = false;
    QVariantList questions;
};
