#pragma once

#include "vo/VO.h"
#include "vo/poll/QuestionEntry.h"

// A poll question.
class Question : public VO
{
    Q_OBJECT
    Q_PROPERTY(QString ID MEMBER ID)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(QList<QSharedPointer<QuestionEntry>> entries MEMBER entries)
    Q_PROPERTY(bool completed MEMBER completed)
    Q_PROPERTY(bool isCurrent MEMBER isCurrent)
    ZV_BINDABLE(QString, answered, Answered, QStringLiteral(""))

public:
    explicit Question(QObject *parent = nullptr)
        : VO(parent)
    {}

    QString ID;
    QString title;
    QString type;
    QList<QSharedPointer<QuestionEntry>> entries;
    bool completed = false;
    bool isCurrent = false;
};
