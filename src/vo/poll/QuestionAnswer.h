#pragma once

#include "vo/VO.h"

// One participant's answer.
class QuestionAnswer : public VO
{
    Q_OBJECT
    Q_PROPERTY(QString questionId MEMBER questionId)
    Q_PROPERTY(QString userId MEMBER userId)
    Q_PROPERTY(QString userShortName MEMBER userShortName)
    Q_PROPERTY(QString value MEMBER value)

public:
    explicit QuestionAnswer(QObject *parent = nullptr)
        : VO(parent)
    {}

    QString questionId;
    QString userId;
    QString userShortName;
    QString value = QStringLiteral("");
};
