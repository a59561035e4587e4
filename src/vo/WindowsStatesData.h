#pragma once

#include "vo/VO.h"

// The room's window layout; received, not acted upon.
class WindowsStatesData : public VO
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap states MEMBER states)
    Q_PROPERTY(QString mode MEMBER mode)
    Q_PROPERTY(double windowsDividerPosition MEMBER windowsDividerPosition)

public:
    explicit WindowsStatesData(QObject *parent = nullptr)
        : VO(parent)
    {}

    QVariantMap states;
    QString mode = QStringLiteral("");
    double windowsDividerPosition = qQNaN();
};
