/*
 * Carries one question as public fields exposed as MEMBER properties without NOTIFY signals, so
 * assigning a field emits nothing that would tell an observer.
 */
#pragma once

#include "vo/VO.h"

// A test question.
class TestQuestion : public VO
{
    Q_OBJECT
    Q_PROPERTY(QString ID MEMBER ID)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(QVariantList entries MEMBER entries)
    Q_PROPERTY(QString answered MEMBER answered)

public:
    explicit TestQuestion(QObject *parent = nullptr)
        : VO(parent)
    {}

    QString ID;
    QString title;
    QString type;
    QVariantList entries;
    QString answered = QStringLiteral("");
};
