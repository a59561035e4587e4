#pragma once

#include "vo/VO.h"

// One answer option of a poll question.
class QuestionEntry : public VO
{
    Q_OBJECT
    Q_PROPERTY(QString ID MEMBER ID)
    ZV_BINDABLE(QString, value, Value, {})
    Q_PROPERTY(int answeredNum MEMBER answeredNum)

public:
    explicit QuestionEntry(QObject *parent = nullptr)
        : VO(parent)
    {}

    QString ID;
    int answeredNum = 0;
};
