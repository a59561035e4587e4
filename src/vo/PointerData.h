#pragma once

#include "vo/VO.h"

// The presenter's pointer; received, not acted upon.
class PointerData : public VO
{
    Q_OBJECT
    Q_PROPERTY(double x MEMBER x)
    Q_PROPERTY(double y MEMBER y)
    Q_PROPERTY(bool show MEMBER show)
    Q_PROPERTY(QString ownerId MEMBER ownerId)

public:
    explicit PointerData(QObject *parent = nullptr)
        : VO(parent)
    {}

    double x = qQNaN();
    double y = qQNaN();
    bool show = false;
    QString ownerId = QStringLiteral("");
};
