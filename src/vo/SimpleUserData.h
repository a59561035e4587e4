#pragma once

#include "vo/VO.h"

// A participant in short: typing notices and drawing rights.
class SimpleUserData : public VO
{
    Q_OBJECT
    Q_PROPERTY(QString userId MEMBER userId)
    Q_PROPERTY(QString shortname MEMBER shortname)

public:
    explicit SimpleUserData(QObject *parent = nullptr)
        : VO(parent)
    {}

    QString userId;
    QString shortname;
};
