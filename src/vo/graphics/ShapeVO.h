#pragma once

#include "vo/VO.h"

// One whiteboard shape; the base of the shape kinds. A plain ShapeVO is the empty shape.
class ShapeVO : public VO
{
    Q_OBJECT
    Q_PROPERTY(QString ID MEMBER ID)
    Q_PROPERTY(QString roomID MEMBER roomID)
    Q_PROPERTY(QString pageID MEMBER pageID)
    Q_PROPERTY(QString className MEMBER className)
    Q_PROPERTY(QString ownerId MEMBER ownerId)
    Q_PROPERTY(QString ownerName MEMBER ownerName)
    Q_PROPERTY(double x MEMBER x)
    Q_PROPERTY(double y MEMBER y)
    Q_PROPERTY(double width MEMBER width)
    Q_PROPERTY(double height MEMBER height)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(QString shapeClassName MEMBER shapeClassName)
    Q_PROPERTY(double rotation MEMBER rotation)

public:
    explicit ShapeVO(QObject *parent = nullptr)
        : VO(parent)
    {}

    QString ID;
    QString roomID;
    QString pageID;
    QString className;
    QString ownerId = QStringLiteral("");
    QString ownerName = QStringLiteral("");
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    QString type = QStringLiteral("");
    QString shapeClassName;
    double rotation = 0.0;
};
