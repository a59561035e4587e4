#pragma once

#include "vo/VO.h"
#include "vo/graphics/ShapeVO.h"

// One slide; a deleted shape leaves a null entry in shapes.
class Slide : public VO
{
    Q_OBJECT
    Q_PROPERTY(QString ID MEMBER ID)
    Q_PROPERTY(QString presentationId MEMBER presentationId)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(int number MEMBER number)
    Q_PROPERTY(QList<QSharedPointer<ShapeVO>> shapes MEMBER shapes)

public:
    explicit Slide(QObject *parent = nullptr)
        : VO(parent)
    {}

    QString ID;
    QString presentationId;
    QString name;
    int number = 0;
    QList<QSharedPointer<ShapeVO>> shapes;
};
