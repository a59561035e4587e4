#pragma once

#include "vo/VO.h"

// One recorded element. Its field `parent` hides QObject::parent(); use QObject::parent() explicitly.
class RecordItem : public VO
{
    Q_OBJECT
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(int time MEMBER time)
    Q_PROPERTY(double x MEMBER x)
    Q_PROPERTY(double y MEMBER y)
    Q_PROPERTY(double width MEMBER width)
    Q_PROPERTY(double height MEMBER height)
    Q_PROPERTY(double visibleWidth MEMBER visibleWidth)
    Q_PROPERTY(double visibleHeight MEMBER visibleHeight)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(QString action MEMBER action)
    Q_PROPERTY(QString stype MEMBER stype)
    Q_PROPERTY(bool visible MEMBER visible)
    Q_PROPERTY(int zindex MEMBER zindex)
    Q_PROPERTY(QString parent MEMBER parent)

public:
    explicit RecordItem(QObject *parent = nullptr)
        : VO(parent)
    {}

    QString id;
    QString name;
    int time = 0;
    double x = qQNaN();
    double y = qQNaN();
    double width = qQNaN();
    double height = qQNaN();
    double visibleWidth = qQNaN();
    double visibleHeight = qQNaN();
    QString type;
    QString action;
    QString stype;
    bool visible = false;
    int zindex = 0;
    QString parent = QStringLiteral("");
};
